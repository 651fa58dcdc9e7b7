// The library's readers of server answers. The first byte picks the reader,
// the rest is the answer body as the client receives it (read as an object
// the way ApiClient does) or, for the pictures, a data URL.
//
// Checked: a reader either refuses with BadAnswer or returns a record the
// store can rely on (ids usable in request paths and file names, revisions
// and cursors not negative, the requested id and nothing else, a file with a
// project record, a picture that is a bounded WebP or JPEG or none), and
// whatever it returns can be written out again as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QByteArray>

#include "library/answers.h"
#include "library/thumbnail.h"

namespace {

using namespace kantholz::library;

constexpr std::string_view kExpectedId = "4f0c2a7e-9d1b-4c55-8e2a-0b7d3c1e9f60";

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

void checkSummary(const ProjectSummary& s) {
  check(isItemId(s.id), "summary id is an item id");
  check(s.revision >= 0, "summary revision not negative");
}

void checkThumbnail(const QByteArray& url) {
  if (url.isEmpty()) return;
  auto image = readThumbnail(url);
  check(image.has_value(), "a kept picture reads as one");
  check(url.size() <= kMaxThumbnailUrlBytes, "picture within its size");
}

void checkUser(const AccountUser& u) {
  // Written back into the settings store.
  check(userFromJson(userToJson(u)) == u, "user survives the cache");
}

void readers(unsigned char which, std::string_view body) {
  const Json data = parseJsonObject(body);
  check(data.is_object(), "an answer is always an object");
  try {
    switch (which % 7) {
      case 0: {
        ChangeList list = readChangeList(data);
        check(list.now >= 0, "cursor not negative");
        for (const auto& s : list.projects) checkSummary(s);
        break;
      }
      case 1: {
        LibraryItem it = readServerProject(data, kExpectedId);
        check(it.id == kExpectedId, "the requested item and no other");
        check(it.revision >= 0, "revision not negative");
        check(it.name.find_first_not_of(" \t\r\n\f\v") != std::string::npos, "a name");
        check(!it.parent || isItemId(*it.parent), "parent is an item id");
        if (it.isFolder()) {
          check(!it.parent && !it.data && it.thumb.isEmpty(), "a folder has no parent, record or picture");
        } else {
          check(it.data && it.data->is_object(), "a file has a project record");
          (void)it.data->dump();
        }
        check(!it.dirty && !it.deleted && !it.thumbDirty, "a downloaded item is clean");
        checkThumbnail(it.thumb);
        break;
      }
      case 2:
        check(readRevision(data) >= 0, "revision not negative");
        break;
      case 3:
        checkSummary(readSummary(data));
        break;
      case 4: {
        SignInAnswer a = readSignIn(data);
        check(!a.token.empty(), "a token");
        checkUser(a.user);
        break;
      }
      case 5: {
        AccountAnswer a = readAccount(data);
        checkUser(a.user);
        for (const auto& s : a.sessions) check(isItemId(s.id), "session id usable in a path");
        break;
      }
      case 6:
        if (auto u = userFromJson(std::string(body))) checkUser(*u);
        break;
    }
  } catch (const BadAnswer&) {
  }
}

void pictures(unsigned char which, std::string_view rest) {
  QByteArray url;
  if (which & 1) {
    // The bytes as the image of a data URL, to reach the header readers.
    url = QByteArray((which & 2) ? "data:image/jpeg;base64," : "data:image/webp;base64,") +
          QByteArray(rest.data(), static_cast<qsizetype>(rest.size())).toBase64();
  } else {
    url = QByteArray(rest.data(), static_cast<qsizetype>(rest.size()));
  }
  auto image = readThumbnail(url);
  if (!image) return;
  check(image->format == "webp" || image->format == "jpeg", "only WebP and JPEG");
  check(image->width >= 1 && image->width <= kMaxThumbnailSide, "width within bounds");
  check(image->height >= 1 && image->height <= kMaxThumbnailSide, "height within bounds");
  check(!image->bytes.isEmpty(), "image bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] >= 0xf0)
    pictures(data[0], rest);
  else
    readers(data[0], rest);
  return 0;
}
