/*
 * Holds a plate element as an ordered list of key and value pairs, builds the starting records and
 * list captions for the panel, and converts records to and from JSON. Every lookup scans the
 * member vector by key, so `set` keeps a member where it is, and the typed getters fall back when
 * a key is missing or holds a different alternative. Reading parses the text with a depth limit,
 * turns each JSON member into an ElementValue and drops records that fail isUsableElement. Writing
 * skips the excluded members and writes whole numbers as integers. Values that are not numbers,
 * flags or texts travel as their compact JSON dump.
 */
#include "plate/element.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "lettering/symbols.h"
#include "plate/element_json.h"
#include "protocol/bounded_json.h"

namespace kantholz {

// --- the record -------------------------------------------------------------

const ElementValue* PlateElement::find(std::string_view key) const {
  // Scans in member order, and the first match wins; the getters below all read through this
  // lookup.
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

void PlateElement::set(std::string_view key, ElementValue value) {
  for (auto& [k, v] : members) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  // A new key goes to the end, so the written JSON lists members in the order they were first set.
  members.emplace_back(std::string(key), std::move(value));
}

void PlateElement::setParam(std::string_view key, const ParamValue& value) {
  // The visit passes each alternative of the form value to ElementValue's constructor, so every
  // ParamValue alternative must convert into an ElementValue for this to compile.
  std::visit([&](const auto& v) { set(key, ElementValue(v)); }, value);
}

void PlateElement::erase(std::string_view key) {
  // Removes every member with this key, not only the first one.
  std::erase_if(members, [&](const Member& m) { return m.first == key; });
}

double PlateElement::number(std::string_view key, double fallback) const {
  const ElementValue* v = find(key);
  if (v == nullptr) return fallback;
  // A member of another type, for example a size stored as the text "5", gives the fallback; it is
  // never converted.
  if (const double* d = std::get_if<double>(v)) return *d;
  return fallback;
}

std::string PlateElement::str(std::string_view key, std::string_view fallback) const {
  const ElementValue* v = find(key);
  if (v != nullptr)
    if (const std::string* s = std::get_if<std::string>(v)) return *s;
  return std::string(fallback);
}

bool PlateElement::flag(std::string_view key, bool fallback) const {
  const ElementValue* v = find(key);
  if (v != nullptr)
    if (const bool* b = std::get_if<bool>(v)) return *b;
  return fallback;
}

// --- ids, new elements, captions ----------------------------------------------

std::string newElementId() {
  // Each thread has its own engine, seeded once from random_device, so concurrent callers share no
  // generator state.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id;
  // A double's fraction is exact in base 2, so multiplying by 36 only loses
  // digits past the 53rd bit; seven digits are far within that.
  for (int i = 0; i < 7 && fraction > 0; ++i) {
    // Each step moves the next base-36 digit in front of the point. For example, 0.5 × 36 gives
    // digit 18 ('i') and leaves 0, which ends the loop, so an id can have fewer than seven digits.
    // The min keeps the index within the 36 digits.
    fraction *= 36;
    int digit = std::min(35, static_cast<int>(std::floor(fraction)));
    id.push_back(kDigits[digit]);
    fraction -= digit;
  }
  return id;
}

PlateElement newElement(std::string_view kind) {
  // The id and placement members come first, so every new record starts with the same member
  // order; the empty kind only reserves the second place and is overwritten below.
  PlateElement e{{"id", newElementId()}, {"kind", std::string()}, {"x", 0.0}, {"y", 0.0}, {"rot", 0.0}};
  if (kind == "qr") {
    e.set("kind", "qr");
    e.set("size", 30.0);
    e.set("qrMode", "text");
    e.set("qrText", "https://");
    e.set("ssid", "");
    e.set("password", "");
    e.set("security", "WPA");
  } else if (kind == "symbol") {
    e.set("kind", "symbol");
    e.set("size", 12.0);
    e.set("symbol", "star");
  } else {
    // Any kind other than "qr" or "symbol", including an empty one, becomes a text element.
    e.set("kind", "text");
    e.set("size", 5.0);
    e.set("text", "Neuer Text");
  }
  return e;
}

namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  // Plain ASCII white space and the no-break space (U+00A0) around the line.
  for (;;) {
    // The no-break space is matched as its two UTF-8 bytes. Each pass removes either one ASCII
    // space or one such pair, so mixed runs are peeled off both ends.
    if (b < e && isSpace(static_cast<unsigned char>(s[b]))) {
      ++b;
    } else if (e - b >= 2 && static_cast<unsigned char>(s[b]) == 0xC2 && static_cast<unsigned char>(s[b + 1]) == 0xA0) {
      b += 2;
    } else {
      break;
    }
  }
  for (;;) {
    if (e > b && isSpace(static_cast<unsigned char>(s[e - 1]))) {
      --e;
    } else if (e - b >= 2 && static_cast<unsigned char>(s[e - 2]) == 0xC2 &&
               static_cast<unsigned char>(s[e - 1]) == 0xA0) {
      e -= 2;
    } else {
      break;
    }
  }
  return std::string(s.substr(b, e - b));
}

}  // namespace

bool wifiPasswordMissing(const PlateElement& element) {
  // For example, a Wi-Fi code with security WEP and an empty password counts as missing; one with
  // "nopass" never does, and text-mode codes never do.
  return element.kind() == "qr" && element.qrMode() == "wifi" && element.security() != "nopass" &&
         element.password().empty();
}

std::string elementCaption(const PlateElement& element) {
  const std::string kind = element.kind();
  if (kind == "text") {
    const std::string text = element.text();
    // Only the first line counts. Without a newline, find returns npos and substr takes the whole
    // text; a first line of nothing but spaces gives the placeholder.
    std::string first = trim(std::string_view(text).substr(0, text.find('\n')));
    return first.empty() ? "Leerer Text" : first;
  }
  if (kind == "qr") {
    if (element.qrMode() == "wifi") {
      const std::string ssid = element.ssid();
      return "WLAN: " + (ssid.empty() ? std::string("ohne Namen") : ssid);
    }
    const std::string text = element.qrText();
    return text.empty() ? "QR-Code" : text;
  }
  // Every kind other than text and qr is captioned as a symbol, and an unknown symbol name falls
  // back to the generic word.
  const lettering::Symbol* symbol = lettering::findSymbol(element.symbol());
  std::string label = symbol != nullptr ? std::string(symbol->label) : "Symbol";
  const std::string frame = element.frame();
  if (!frame.empty() && frame != "none") {
    for (const auto& f : lettering::symbolFrames()) {
      if (f.value == frame) {
        // The frame label is cut at its first space, so a label of several words contributes only
        // its first word before the colon.
        std::string_view first = f.label.substr(0, f.label.find(' '));
        return std::string(first) + ": " + label;
      }
    }
  }
  return label;
}

// --- stored form ------------------------------------------------------------

PlateElement withoutSecrets(const PlateElement& element) {
  PlateElement copy = element;
  // Erasing from a copy leaves the caller's element untouched and keeps the remaining members in
  // their order.
  for (const auto& key : excludedElementMembers()) copy.erase(key);
  return copy;
}

bool isUsableElement(const PlateElement& e) {
  const ElementValue* id = e.find("id");
  // The id and kind must be texts: a numeric id, for example, rejects the whole record instead of
  // being converted.
  if (id == nullptr || !std::holds_alternative<std::string>(*id)) return false;
  const ElementValue* kind = e.find("kind");
  if (kind == nullptr || !std::holds_alternative<std::string>(*kind)) return false;
  const std::string& k = std::get<std::string>(*kind);
  if (k != "text" && k != "qr" && k != "symbol") return false;
  for (const char* key : {"x", "y", "rot", "size"}) {
    const ElementValue* v = e.find(key);
    // NaN and infinities are refused because numberJson writes them as null, which would read back
    // as JsonText and fail this check.
    if (v == nullptr || !std::holds_alternative<double>(*v) || !std::isfinite(std::get<double>(*v))) return false;
  }
  return true;
}

namespace {

using nlohmann::ordered_json;

ordered_json numberJson(double d) {
  // Integral values as integers so that 5 is written "5", not "5.0".
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.007199254740992e15)
    return ordered_json(static_cast<std::int64_t>(d));
  // JSON has no form for NaN or infinity, so these are written as null.
  if (!std::isfinite(d)) return ordered_json(nullptr);
  return ordered_json(d);
}

ordered_json valueJson(const ElementValue& v) {
  if (const double* d = std::get_if<double>(&v)) return numberJson(*d);
  if (const bool* b = std::get_if<bool>(&v)) return ordered_json(*b);
  if (const std::string* s = std::get_if<std::string>(&v)) return ordered_json(*s);
  const JsonText& raw = std::get<JsonText>(v);
  // Parsing with exceptions off gives a discarded value instead of throwing, and such text is
  // written as null.
  ordered_json parsed = ordered_json::parse(raw.text, nullptr, false);
  return parsed.is_discarded() ? ordered_json(nullptr) : parsed;
}

ElementValue elementValue(const ordered_json& j) {
  // Every JSON number, integral or not, becomes a double; a stored 5 comes back out as 5 through
  // numberJson.
  if (j.is_number()) return j.get<double>();
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_string()) return j.get<std::string>();
  // Null, arrays and objects are kept as their compact dump and parsed again by valueJson when
  // written.
  return JsonText{j.dump()};
}

}  // namespace

std::optional<PlateElement> elementFromJson(const ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  PlateElement e;
  e.members.reserve(value.size());
  // A JSON object holds each key once, and ordered_json gives the items in stored order, so the
  // record has the file's member order.
  for (const auto& [key, member] : value.items()) e.members.emplace_back(key, elementValue(member));
  if (!isUsableElement(e)) return std::nullopt;
  return e;
}

ElementList elementsFromJson(const ordered_json& value) {
  ElementList list;
  if (!value.is_array()) return list;
  // Unusable entries are skipped one by one; they do not void the list.
  for (const auto& entry : value)
    if (auto e = elementFromJson(entry)) list.push_back(std::move(*e));
  return list;
}

ordered_json elementToJson(const PlateElement& element) {
  ordered_json out = ordered_json::object();
  const auto& excluded = excludedElementMembers();
  for (const auto& [key, value] : element.members) {
    // The excluded members are also dropped here, so a password set in the panel never reaches the
    // written text, even without withoutSecrets.
    if (std::find(excluded.begin(), excluded.end(), key) != excluded.end()) continue;
    // Assigning a new key on an ordered_json appends it, so the record's member order carries
    // over.
    out[key] = valueJson(value);
  }
  return out;
}

ordered_json elementsToJson(const ElementList& elements) {
  ordered_json out = ordered_json::array();
  for (const auto& e : elements) out.push_back(elementToJson(e));
  return out;
}

// Records nest a few levels; deeper text is refused before its depth can
// exhaust the stack of the recursive JSON writer that keeps unknown members.
constexpr int kMaxStoredDepth = 256;

ElementList readStoredElements(std::string_view json) {
  // Anything the bounded parser refuses comes back discarded and gives an empty list.
  ordered_json parsed = protocol::parseBoundedJson<ordered_json>(json, kMaxStoredDepth);
  if (parsed.is_discarded()) return {};
  return elementsFromJson(parsed);
}

// dump() without an indent writes compact text on a single line.
std::string writeStoredElements(const ElementList& elements) { return elementsToJson(elements).dump(); }

std::optional<PlateElement> readStoredElement(std::string_view json) {
  ordered_json parsed = protocol::parseBoundedJson<ordered_json>(json, kMaxStoredDepth);
  if (parsed.is_discarded()) return std::nullopt;
  return elementFromJson(parsed);
}

std::string writeStoredElement(const PlateElement& element) { return elementToJson(element).dump(); }

}  // namespace kantholz
