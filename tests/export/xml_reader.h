// A small element tree read with expat, for the tests that check the XML
// files of the 3MF packages: a file that does not parse throws.
#pragma once

#include <expat.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kantholz::testing {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<std::unique_ptr<XmlElement>> children;

  std::string attr(const std::string& key) const {
    const auto it = attributes.find(key);
    if (it == attributes.end()) throw std::runtime_error("<" + name + "> has no attribute " + key);
    return it->second;
  }
  // The children named `child`, in order.
  std::vector<const XmlElement*> all(const std::string& child) const {
    std::vector<const XmlElement*> out;
    for (const auto& c : children)
      if (c->name == child) out.push_back(c.get());
    return out;
  }
  // The value of the child <metadata key="…" value="…"/> with that key.
  std::string setting(const std::string& key) const {
    for (const XmlElement* m : all("metadata"))
      if (m->attributes.count("key") && m->attr("key") == key) return m->attr("value");
    throw std::runtime_error("<" + name + "> has no setting " + key);
  }
};

inline std::unique_ptr<XmlElement> parseXml(const std::string& text) {
  struct State {
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** atts) {
        auto* st = static_cast<State*>(data);
        auto element = std::make_unique<XmlElement>();
        element->name = name;
        for (int i = 0; atts[i]; i += 2) element->attributes[atts[i]] = atts[i + 1];
        XmlElement* raw = element.get();
        if (st->open.empty())
          st->root = std::move(element);
        else
          st->open.back()->children.push_back(std::move(element));
        st->open.push_back(raw);
      },
      [](void* data, const XML_Char*) { static_cast<State*>(data)->open.pop_back(); });
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  const std::string error = ok ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  if (!ok) throw std::runtime_error("XML does not parse: " + error);
  return std::move(state.root);
}

}  // namespace kantholz::testing
