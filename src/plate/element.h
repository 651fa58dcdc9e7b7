// A freely placed plate element (text, QR code or symbol) and its stored
// form.
//
// An element is an ordered record of members, exactly as the element panel
// edits it (key -> value, like the parameter form) and as a project file
// stores it: members keep their order, and members this program does not
// know are kept as they are. Typed accessors read the known fields with the
// defaults of missing fields.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "templates/model.h"

namespace kantholz {

// Any stored value that is not a number, a flag or a text (null, a list, a
// record), kept as its compact JSON text so that it is written back as read.
struct JsonText {
  std::string text;
  bool operator==(const JsonText&) const = default;
};

using ElementValue = std::variant<double, bool, std::string, JsonText>;

struct PlateElement {
  using Member = std::pair<std::string, ElementValue>;
  std::vector<Member> members;  // in member order

  PlateElement() = default;
  PlateElement(std::initializer_list<Member> list) : members(list) {}

  const ElementValue* find(std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // Sets the member; an existing member keeps its position, a new one is
  // appended.
  void set(std::string_view key, ElementValue value);
  void set(std::string_view key, const char* value) { set(key, ElementValue(std::string(value))); }
  // Whole numbers are stored as numbers (a literal 0 would otherwise pick
  // the text overload as a null pointer).
  template <std::integral I>
  requires(!std::same_as<I, bool>) void set(std::string_view key, I value) {
    set(key, ElementValue(static_cast<double>(value)));
  }
  // A value from the element form.
  void setParam(std::string_view key, const ParamValue& value);
  void erase(std::string_view key);

  // A number member, or `fallback` when missing or not a number.
  double number(std::string_view key, double fallback = 0) const;
  // A text member, or `fallback` when missing or not a text.
  std::string str(std::string_view key, std::string_view fallback = {}) const;
  // A flag member, or `fallback` when missing or not a flag.
  bool flag(std::string_view key, bool fallback = false) const;

  // The known fields, with the defaults of missing fields.
  std::string id() const { return str("id"); }
  std::string kind() const { return str("kind"); }  // "text", "qr" or "symbol"
  double x() const { return number("x"); }
  double y() const { return number("y"); }
  double rot() const { return number("rot"); }
  double size() const { return number("size"); }
  std::string text() const { return str("text"); }
  bool autoWrap() const { return flag("autoWrap"); }
  double wrapW() const { return number("wrapW"); }
  std::string align() const { return str("align", "center"); }
  double lineGap() const { return number("lineGap", 45); }
  std::string qrMode() const { return str("qrMode", "text"); }
  std::string ssid() const { return str("ssid"); }
  std::string password() const { return str("password"); }
  std::string security() const { return str("security", "WPA"); }
  std::string qrText() const { return str("qrText"); }
  std::string symbol() const { return str("symbol"); }
  std::string frame() const { return str("frame", "none"); }

  bool operator==(const PlateElement&) const = default;
};

// ElementList (templates/model.h) is std::vector<PlateElement>.

// Seven base-36 digits of a random fraction: an element id within its plate.
std::string newElementId();

// The starting values of an element added in the panel: kind "text", "qr"
// or "symbol" (anything else is treated as "text").
PlateElement newElement(std::string_view kind);

// The one-line caption of the element list and the clipping note.
std::string elementCaption(const PlateElement& element);
// A Wi-Fi code of a protected network without its password: it does not
// let anyone in yet.
bool wifiPasswordMissing(const PlateElement& element);

// The members that are never written anywhere (the Wi-Fi password).
inline const std::vector<std::string>& excludedElementMembers() {
  static const std::vector<std::string> keys{"password"};
  return keys;
}

// A copy without the members that are never written.
PlateElement withoutSecrets(const PlateElement& element);

// Whether a stored element is usable: a text `id`, a kind of the three, and
// finite numbers `x`, `y`, `rot` and `size`.
bool isUsableElement(const PlateElement& element);

// The stored form as JSON text. Reading a list keeps its usable records in
// order with all their members as they are; anything that is not a list
// gives an empty list, unreadable JSON too, and so does JSON nested deeper
// than 256 levels. Writing leaves out `password`;
// numbers are written in their shortest exact form (integers without ".0").
ElementList readStoredElements(std::string_view json);
std::string writeStoredElements(const ElementList& elements);
// One record; nothing when the text is not a usable element.
std::optional<PlateElement> readStoredElement(std::string_view json);
std::string writeStoredElement(const PlateElement& element);

}  // namespace kantholz
