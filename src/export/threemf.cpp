/*
 * Builds the three XML texts of a 3MF package and zips them. modelXml3mf writes one basematerials
 * group with id 1 that holds a base per part, then one object per part with id k + 2 that refers
 * to base k, then one build item per object. The xml helpers append vertices, triangles,
 * coordinates and escaped text straight into one growing string.
 */
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "export/writers.h"
#include "export/xml_text.h"
#include "export/zip.h"

namespace kantholz {
namespace xml {

void appendUInt(std::string& out, std::uint64_t v) {
  // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room
  // and its error is not checked.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void appendCoord(std::string& out, double v) {
  if (!std::isfinite(v)) throw std::domain_error("vertex coordinate is not a finite number");
  // Rounding to five places goes through a whole count of 0.00001 steps, with halves going up:
  // 1.234567 gives 123456.7, floor 123456, remainder 0.7, so 123457 and text 1.23457; -2.5e-6
  // gives -0.25, floor -1, remainder 0.75, so r = 0.
  const double scaled = v * 1e5;
  double r = std::floor(scaled);
  if (scaled - r >= 0.5) r += 1;
  // A rounded zero is written as a bare "0", which keeps a tiny negative value from printing as
  // "-0".
  if (r == 0) {
    out.push_back('0');
    return;
  }
  char buf[400];
  // Fixed format without a precision prints the shortest text that reads back as r / 1e5, so no
  // exponent and no trailing zeros appear.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r / 1e5, std::chars_format::fixed);
  if (ec != std::errc()) throw std::domain_error("vertex coordinate out of range");
  out.append(buf, end);
}

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string upperColor(std::string_view color) {
  std::string s(color);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void appendVertices(std::string& s, const MeshArrays& m) {
  const std::size_t nv = m.numVert();
  for (std::size_t v = 0; v < nv; ++v) {
    s += R"(<vertex x=")";
    appendCoord(s, m.pos[3 * v]);
    s += R"(" y=")";
    appendCoord(s, m.pos[3 * v + 1]);
    s += R"(" z=")";
    appendCoord(s, m.pos[3 * v + 2]);
    s += R"("/>)";
  }
}

void appendTriangles(std::string& s, const MeshArrays& m, std::uint64_t offset, long property) {
  const std::size_t nv = m.numVert();
  // Indices are read in groups of three; one or two trailing indices that make no whole triangle
  // are skipped.
  for (std::size_t t = 0; t + 2 < m.tri.size(); t += 3) {
    if (m.tri[t] >= nv || m.tri[t + 1] >= nv || m.tri[t + 2] >= nv)
      throw std::out_of_range("triangle refers to a missing vertex");
    s += R"(<triangle v1=")";
    appendUInt(s, offset + m.tri[t]);
    s += R"(" v2=")";
    appendUInt(s, offset + m.tri[t + 1]);
    s += R"(" v3=")";
    appendUInt(s, offset + m.tri[t + 2]);
    // A negative property leaves out pid and p1, so the triangle carries no property of its own.
    if (property >= 0) {
      s += R"(" pid="1" p1=")";
      appendUInt(s, static_cast<std::uint64_t>(property));
    }
    s += R"("/>)";
  }
}

}  // namespace xml

using xml::appendCoord;
using xml::appendEscaped;
using xml::appendUInt;
using xml::upperColor;
constexpr std::string_view kXmlDeclaration = xml::kDeclaration;

std::string formatCoord3mf(double value) {
  std::string out;
  appendCoord(out, value);
  return out;
}

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

std::string contentTypesXml3mf() {
  std::string s(kXmlDeclaration);
  s += R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)";
  s += R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
  s += R"(<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>)";
  s += "</Types>";
  return s;
}

std::string relsXml3mf() {
  std::string s(kXmlDeclaration);
  s += R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  s +=
      R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)";
  s += "</Relationships>";
  return s;
}

std::string modelXml3mf(const std::vector<MeshPart>& parts, std::string_view title) {
  // The reserve assumes about 48 characters per vertex and 44 per triangle; a low guess only costs
  // a reallocation.
  std::size_t estimate = 1024;
  for (const MeshPart& p : parts) estimate += 200 + p.mesh.numVert() * 48 + p.mesh.numTri() * 44;

  std::string s;
  s.reserve(estimate);
  s += kXmlDeclaration;
  s +=
      R"(<model unit="millimeter" xml:lang="de-DE" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">)";
  s += R"(<metadata name="Title">)";
  appendEscaped(s, title);
  s += "</metadata>";
  s += R"(<metadata name="Application">Kantholz</metadata>)";
  s += R"(<resources><basematerials id="1">)";
  for (const MeshPart& p : parts) {
    s += R"(<base name=")";
    appendEscaped(s, p.name);
    s += R"(" displaycolor=")";
    // The colour is upper-cased and given an FF alpha, so "#1e1f22" becomes displaycolor
    // "#1E1F22FF".
    appendEscaped(s, upperColor(p.color));
    s += R"(FF"/>)";
  }
  s += "</basematerials>";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const MeshPart& p = parts[k];
    const MeshArrays& m = p.mesh;
    s += R"(<object id=")";
    // Ids start at 2 because id 1 is the basematerials group; pindex k picks the base written for
    // the same part above, so both loops must keep the parts' order.
    appendUInt(s, k + 2);
    s += R"(" name=")";
    appendEscaped(s, p.name);
    s += R"(" type="model" pid="1" pindex=")";
    appendUInt(s, k);
    s += R"(">)";
    s += "<mesh><vertices>";
    xml::appendVertices(s, m);
    s += "</vertices><triangles>";
    // Each object has its own vertex list, so its triangle indices need no offset.
    xml::appendTriangles(s, m, 0);
    s += "</triangles></mesh></object>";
  }
  s += "</resources><build>";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    s += R"(<item objectid=")";
    // Each object gets one build item with the same id k + 2.
    appendUInt(s, k + 2);
    s += R"("/>)";
  }
  s += "</build></model>";
  return s;
}

Bytes write3mf(const std::vector<MeshPart>& parts, std::string_view title, const std::tm& when) {
  // The texts stay in locals because the zip entries only hold string views onto them.
  const std::string types = contentTypesXml3mf();
  const std::string rels = relsXml3mf();
  const std::string model = modelXml3mf(parts, title);
  return writeZip({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"3D/3dmodel.model", model}}, when, 6);
}

Bytes write3mf(const std::vector<MeshPart>& parts, std::string_view title) {
  return write3mf(parts, title, localTimeNow());
}

std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct rather than a shared static one, so concurrent calls do
  // not overwrite each other's result.
  localtime_r(&now, &local);
  return local;
}

}  // namespace kantholz
