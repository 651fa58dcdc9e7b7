#include "catalogue/catalogue.h"

#include <utf8proc.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "catalogue/label.h"
#include "plate/plate.h"
#include "templates/templates.h"

namespace kantholz {

namespace {

// The catalogue order: by category, and within a category in menu order.
// A new template is one line at its place here.
using TemplateFactory = TemplateDef (*)();
constexpr TemplateFactory kCatalogueOrder[] = {
    // Platten & Schilder: plate
    plateTemplate,
    // Halterungen: device-holder, pipe-clamp, angle-bracket, edge-clip
    deviceHolderTemplate,
    pipeClampTemplate,
    angleBracketTemplate,
    edgeClipTemplate,
    // Boxen & Deckel: lid-box, sorter, gridfinity-bin, gridfinity-base
    lidBoxTemplate,
    sorterTemplate,
    gridfinityBinTemplate,
    gridfinityBaseTemplate,
    // Haken & Clips: wall-hook, hook-rail, adhesive-hook, peg-hook,
    //                cable-clip, cable-comb, bag-clip, spring-clamp
    wallHookTemplate,
    hookRailTemplate,
    adhesiveHookTemplate,
    pegHookTemplate,
    cableClipTemplate,
    cableCombTemplate,
    bagClipTemplate,
    springClampTemplate,
    // Werkstatt: bit-holder, drill-stand, tool-rack
    bitHolderTemplate,
    drillStandTemplate,
    toolRackTemplate,
    // Elektronik: pcb-case, fan-grill, grommet
    pcbCaseTemplate,
    fanGrillTemplate,
    grommetTemplate,
    // Mechanik: gear, spacer, knob, foot
    gearTemplate,
    spacerTemplate,
    knobTemplate,
    footTemplate,
    // Haushalt: phone-stand, coaster, cable-winder
    phoneStandTemplate,
    coasterTemplate,
    cableWinderTemplate,
};

std::vector<TemplateDef> makeCatalogue() {
  std::vector<TemplateDef> list;
  for (TemplateFactory make : kCatalogueOrder) list.push_back(withLabel(make()));
  return list;
}

// Separators of search words: the white space of a typed query, including
// the Unicode spaces a paste may bring along.
bool isSpace(std::int32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes UTF-8 into code points; malformed bytes are skipped.
std::vector<std::int32_t> codePoints(std::string_view text) {
  std::vector<std::int32_t> out;
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {
      ++p;
      --left;
      continue;
    }
    out.push_back(c);
    p += n;
    left -= n;
  }
  return out;
}

void appendUtf8(std::string& out, std::int32_t c) {
  utf8proc_uint8_t buffer[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(c, buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::vector<std::string> searchWords(std::string_view query) {
  std::vector<std::string> words;
  std::string word;
  for (std::int32_t c : codePoints(normalizeSearch(query))) {
    if (isSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      appendUtf8(word, c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool containsAll(const std::string& haystack, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return haystack.find(word) != std::string::npos; });
}

}  // namespace

const std::vector<TemplateDef>& catalogue() {
  static const std::vector<TemplateDef> list = makeCatalogue();
  return list;
}

const std::vector<std::string>& categories() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& def : catalogue()) {
      if (std::find(out.begin(), out.end(), def.category) == out.end()) out.push_back(def.category);
    }
    return out;
  }();
  return names;
}

const TemplateDef* findTemplate(std::string_view id) {
  for (const auto& def : catalogue()) {
    if (def.id == id) return &def;
  }
  return nullptr;
}

std::string normalizeSearch(std::string_view text) {
  std::string lowered;
  for (std::int32_t c : codePoints(text)) appendUtf8(lowered, utf8proc_tolower(c));

  utf8proc_uint8_t* decomposed = nullptr;
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(lowered.data()),
                                          static_cast<utf8proc_ssize_t>(lowered.size()), &decomposed,
                                          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
  std::string nfd;
  if (n >= 0 && decomposed) nfd.assign(reinterpret_cast<const char*>(decomposed), static_cast<std::size_t>(n));
  std::free(decomposed);
  if (n < 0) nfd = lowered;

  std::string out;
  for (std::int32_t c : codePoints(nfd)) {
    if (c >= 0x300 && c <= 0x36F) continue;  // combining diacritical marks
    if (c == 0xDF) {
      out += "ss";
      continue;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::vector<const TemplateDef*> searchTemplates(std::string_view query, const std::vector<TemplateDef>& among) {
  const std::vector<std::string> words = searchWords(query);
  std::vector<const TemplateDef*> hits;
  if (words.empty()) {
    for (const auto& def : among) hits.push_back(&def);
    return hits;
  }

  // First by name, description and keywords; only when nothing matches there
  // is the category taken into account as well.
  std::vector<std::string> haystacks;
  for (const auto& def : among) {
    haystacks.push_back(normalizeSearch(def.name + " " + def.description + " " + def.keywords));
  }
  for (std::size_t k = 0; k < among.size(); ++k) {
    if (containsAll(haystacks[k], words)) hits.push_back(&among[k]);
  }
  if (!hits.empty()) return hits;
  for (std::size_t k = 0; k < among.size(); ++k) {
    if (containsAll(haystacks[k] + " " + normalizeSearch(among[k].category), words)) {
      hits.push_back(&among[k]);
    }
  }
  return hits;
}

std::vector<const TemplateDef*> searchTemplates(std::string_view query) { return searchTemplates(query, catalogue()); }

}  // namespace kantholz
