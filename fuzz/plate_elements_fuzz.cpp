// Stored plate elements (the `elements` of a project record or library item)
// through the element reader, the captions, the element shapes with the real
// lettering font, and the automatic layout on the default plate.
//
// Checked: only usable records are kept, and writing them out and reading
// them back gives the same list without the Wi-Fi password; every element
// has a caption; an element's shape, its size and the layout either come
// out finite or fail with the kernel's or the QR encoder's German message;
// the layout keeps every element, its id and kind, places all of them at
// finite offsets and never enlarges any but the QR code it sizes itself
// (beyond rounding to a tenth and the 1.5 mm minimum).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "geometry/kernel.h"
#include "lettering/font.h"
#include "lettering/qr.h"
#include "plate/element.h"
#include "plate/plate.h"

namespace {

using namespace kantholz;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

const BuildContext& context() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

const ParamValues& plateDefaults() {
  static const ParamValues values = defaultValues(plateTemplate());
  return values;
}

bool finite(const geo::Rect& r) {
  return r.isEmpty() ||
         (std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y));
}

// The failures a build reports to the user instead of a model.
template <typename F>
void orGermanFailure(F&& f) {
  try {
    f();
  } catch (const geo::KernelError& e) {
    check(e.what()[0] != '\0', "kernel failure with a message");
  } catch (const lettering::QrTooLong& e) {
    check(e.what()[0] != '\0', "QR failure with a message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ElementList elements = readStoredElements(text);

  ElementList expected;
  for (const PlateElement& e : elements) {
    check(isUsableElement(e), "only usable records are kept");
    expected.push_back(withoutSecrets(e));
  }
  check(readStoredElements(writeStoredElements(elements)) == expected, "written elements read back alike");

  const BuildContext& ctx = context();
  for (const PlateElement& e : elements) {
    check(!elementCaption(e).empty(), "every element has a caption");
    orGermanFailure([&] {
      if (const auto shape = elementShape(ctx, e)) {
        check(!shape->cs.isEmpty() && finite(shape->cs.bounds()), "a shape is finite");
        for (const std::string& note : shape->notes) check(!note.empty(), "notes say something");
      }
      const Size2 s = elementSize(ctx, e);
      check(std::isfinite(s.w) && std::isfinite(s.h) && s.w >= 0 && s.h >= 0, "element size");
    });
  }

  // The layout measures every element again: only for short lists.
  if (elements.size() > 4) return 0;
  orGermanFailure([&] {
    const ElementList placed = layoutElements(ctx, plateDefaults(), elements);
    check(placed.size() == elements.size(), "layout keeps every element");
    bool firstQr = true;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const PlateElement& before = elements[i];
      const PlateElement& after = placed[i];
      check(after.id() == before.id() && after.kind() == before.kind(), "layout keeps ids and kinds");
      check(isUsableElement(after), "placed elements are usable");
      const bool sizedByLayout = firstQr && before.kind() == "qr";
      if (sizedByLayout) firstQr = false;
      if (!sizedByLayout) check(after.size() <= std::max(before.size() + 0.05 + 1e-9, 1.5), "layout never enlarges");
    }
  });
  return 0;
}
