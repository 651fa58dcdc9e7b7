// The writers over plain mesh arrays: STL bytes, the 3MF text and package,
// number format and escaping. Outside programs (unzip, zipinfo, lib3mf) check
// what we write.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>

#include "export/writers.h"
#include "export/zip.h"
#include "lib3mf_reader.h"
#include "test_support.h"
#include "zip_reader.h"

namespace kantholz {
namespace {

using testing::readZip;
using testing::TempDir;

// Assembles four bytes lowest first and reinterprets the bits as a float, which is how STL stores
// its values.
float f32At(const Bytes& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return std::bit_cast<float>(u);
}

// The same little-endian assembly without reinterpretation, used for the triangle count.
std::uint32_t u32At(const Bytes& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return u;
}

// A closed tetrahedron, counter-clockwise seen from outside.
MeshArrays tetrahedron() { return {{0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}}; }

// --- STL ------------------------------------------------------------------

TEST(Stl, LayoutHeaderCountAndRecords) {
  MeshArrays sliver{{0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2}};  // collinear corners
  const Bytes b = writeStl({tetrahedron(), sliver});

  // Four tetrahedron faces plus one sliver give 84 + 50·5 = 334 bytes.
  ASSERT_EQ(b.size(), 84u + 50u * 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 8), "Kantholz");
  // After the name, the header is zero up to byte 80.
  for (std::size_t i = 8; i < 80; ++i) ASSERT_EQ(b[i], 0) << "header byte " << i;
  // The triangle count sits right after the 80-byte header.
  EXPECT_EQ(u32At(b, 80), 5u);

  // Record 0: triangle (0, 2, 1) of the tetrahedron lies in z = 0 and faces down.
  const std::size_t r0 = 84;
  EXPECT_EQ(f32At(b, r0 + 0), 0.0f);
  EXPECT_EQ(f32At(b, r0 + 4), 0.0f);
  // With corners a=(0,0,0), b=(0,10,0) and c=(10,0,0), (b−a)×(c−a) = (0,0,−100), which normalises
  // to (0,0,−1). The normal follows the stored winding.
  EXPECT_EQ(f32At(b, r0 + 8), -1.0f);
  // Each record holds the normal at 0, the corners at 12, 24 and 36, and the attribute bytes at
  // 48.
  const float corners0[9] = {0, 0, 0, 0, 10, 0, 10, 0, 0};  // stored order a, b, c
  for (int k = 0; k < 9; ++k) EXPECT_EQ(f32At(b, r0 + 12 + 4 * k), corners0[k]) << k;
  EXPECT_EQ(b[r0 + 48], 0);
  EXPECT_EQ(b[r0 + 49], 0);

  // Record 3: the slanted face (1, 2, 3) has the unit normal (1, 1, 1)/√3.
  const std::size_t r3 = 84 + 3 * 50;
  // (−10,10,0)×(−10,0,10) = (100,100,100). Dividing by its length 100√3 gives 1/√3 ≈ 0.57735 per
  // component.
  const float s = static_cast<float>(1 / std::sqrt(3.0));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(f32At(b, r3 + 4 * k), s, 1e-7f);

  // Record 4 (second mesh follows the first): the collinear triangle is
  // written, with the normal (0, 0, 0).
  const std::size_t r4 = 84 + 4 * 50;
  // Collinear edges give a zero cross product, and the expected zeros rule out a NaN from dividing
  // by a zero length.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f32At(b, r4 + 4 * k), 0.0f);
  // Offset 12 + 4·3 is the second corner's x, and 12 + 4·8 is the third corner's z.
  EXPECT_EQ(f32At(b, r4 + 12 + 4 * 3), 1.0f);  // second corner x
  EXPECT_EQ(f32At(b, r4 + 12 + 4 * 8), 2.0f);  // third corner z
}

TEST(Stl, HeaderNameIsCutTo79AsciiCharacters) {
  const std::string longName(100, 'x');
  // With no meshes, only the header and a zero count are written.
  const Bytes b = writeStl(std::vector<MeshArrays>{}, longName);
  ASSERT_EQ(b.size(), 84u);
  // The name is cut to 79 bytes, so byte 79 stays zero and the header text stays terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 79), std::string(79, 'x'));
  EXPECT_EQ(b[79], 0);
  EXPECT_EQ(u32At(b, 80), 0u);

  const Bytes g = writeStl(std::vector<MeshArrays>{}, "Fuß");
  // The two UTF-8 bytes of ß become a single '?', so replacement works per character, not per
  // byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.data())), "Fu?");
}

// admesh on our STL: a closed cube passes, the same cube without its top is
// reported (so the check in the solid tests can fail).
TEST(Stl, AdmeshTellsClosedFromOpen) {
  // Eight corners of a unit cube and twelve outward triangles, two per face; the last two
  // triangles form the top at z = 1.
  MeshArrays cube{
      {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
      {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7, 4, 5, 6, 4, 6, 7}};
  TempDir dir;
  const testing::AdmeshReport closed = testing::admesh(dir.write("zu.stl", writeStl({cube})));
  EXPECT_TRUE(closed.closedAndClean()) << closed.output;
  EXPECT_EQ(closed.facets, 12);
  EXPECT_EQ(closed.parts, 1);
  EXPECT_NEAR(closed.volume, 1.0, 1e-6);

  // Keeping 30 indices drops the two top triangles. Each of the four side triangles that shared a
  // top edge is left with a free edge, hence 4 disconnected facets.
  cube.tri.resize(30);
  const testing::AdmeshReport open = testing::admesh(dir.write("offen.stl", writeStl({cube})));
  // admesh still exits with 0 on an open mesh, so the failure shows only in its counts.
  EXPECT_TRUE(open.ran) << open.output;
  EXPECT_FALSE(open.closedAndClean()) << open.output;
  EXPECT_EQ(open.disconnectedFacets, 4) << open.output;
}

TEST(Stl, RejectsTriangleWithMissingVertex) {
  // The triangle uses index 2 but only two vertices exist, and the writer throws
  // std::out_of_range.
  MeshArrays broken{{0, 0, 0, 1, 0, 0}, {0, 1, 2}};
  EXPECT_THROW(writeStl({broken}), std::out_of_range);
}

TEST(Model3mf, RejectsTriangleWithMissingVertex) {
  // A package that names a vertex it does not hold is refused by every
  // reader; the writer refuses it as the STL writer does.
  const MeshArrays whole{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  MeshArrays broken = whole;
  // Index 3 names a fourth vertex that the three positions don't hold. It sits in the second part,
  // so the check covers every part, not just the first.
  broken.tri.insert(broken.tri.end(), {2, 1, 3});
  EXPECT_THROW(write3mf({{"Teil", "#F2F1EC", whole}, {"Kaputt", "#F2F1EC", broken}}), std::out_of_range);
}

TEST(MeshArrays, KeepsXyzOfEachVertexAndDropsFurtherProperties) {
  geo::Solid::Mesh mesh;
  // Each vertex has five properties: x, y, z and two extras (90 to 95) that must not reach pos.
  mesh.numProp = 5;
  mesh.vertProperties = {1, 2, 3, 90, 91, 4, 5, 6, 92, 93, 7, 8, 9, 94, 95};
  mesh.triVerts = {0, 1, 2};
  const MeshArrays m = meshArrays(mesh);
  EXPECT_EQ(m.pos, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(m.tri, (std::vector<std::uint32_t>{0, 1, 2}));
}

// --- number format and escaping ---------------------------------------------

TEST(Format3mf, Coordinates) {
  struct Case {
    double in;
    const char* out;
  };
  // The cases expect at most five decimals, with trailing zeros and a bare point trimmed, and no
  // minus sign when the rounded value is zero. For example, 123456.789f is 123456.7890625 as a
  // float, which rounds to 123456.78906.
  const Case cases[] = {
      {12.5, "12.5"},
      {3.0, "3"},
      {0.1f, "0.1"},  // stored as a 32-bit float: 0.100000001490116…
      {-7.25f, "-7.25"},
      {0.0, "0"},
      {-0.0, "0"},
      {-0.000004, "0"},
      {-0.0000049, "0"},
      {-0.0000049f, "0"},
      {0.00001, "0.00001"},
      {0.00001f, "0.00001"},  // 9.99999974e-06
      {0.00002, "0.00002"},
      {123456.789f, "123456.78906"},
      {-1000000.0, "-1000000"},
      {16777216.0f, "16777216"},
      // exact halves round towards +infinity
      {0.000005, "0.00001"},
      {-0.000005, "0"},
      {0.000015, "0.00002"},
      {-0.000015, "-0.00001"},
      {0.000025, "0.00003"},
      {-0.000025, "-0.00002"},
      {12.345675, "12.34568"},
      {-0.001505, "-0.0015"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatCoord3mf(c.in), c.out) << "value " << c.in;
  // Huge values stay plain decimals that read back exactly.
  for (double big : {3e38, -1.5e30, double(3e38f)}) {
    const std::string text = formatCoord3mf(big);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), big) << text;
  }
  // NaN and infinity have no decimal form, so they throw std::domain_error.
  EXPECT_THROW(formatCoord3mf(std::nan("")), std::domain_error);
  EXPECT_THROW(formatCoord3mf(INFINITY), std::domain_error);
}

TEST(Format3mf, EscapesOnlyTheFourMarkupCharacters) {
  // The ampersand, double quotes and angle brackets are escaped; the apostrophe and the UTF-8
  // umlauts pass through.
  EXPECT_EQ(xmlEscape(R"(Platte & "Deckel" <1> 'x' Größe)"), "Platte &amp; &quot;Deckel&quot; &lt;1&gt; 'x' Größe");
  // Existing entities are not recognised, so their & is escaped again.
  EXPECT_EQ(xmlEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(xmlEscape(""), "");
}

// --- 3MF text -------------------------------------------------------------

std::vector<MeshPart> twoParts() {
  // The lower-case colour comes out upper-case with FF alpha in the expected text, and 0.1f prints
  // as 0.1.
  MeshPart plate{"Platte", "#f2f1ec", {{0, 0, 0, 12.5f, 0, 0, 0, 3, 0.1f}, {0, 1, 2}}};
  // A z of −0.0000049f rounds to zero at five decimals and appears as "0".
  MeshPart content{"Inhalt", "#2E9E4F", {{1, 1, 1, 2, 1, 1, 1, 2, -0.0000049f, 1, 1, 2}, {0, 2, 1, 1, 2, 3}}};
  return {plate, content};
}

TEST(Model3mf, ExactTextOfTwoParts) {
  const std::string expected =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<model unit="millimeter" xml:lang="de-DE" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">)"
      R"(<metadata name="Title">Platte / Schild</metadata>)"
      R"(<metadata name="Application">Kantholz</metadata>)"
      R"(<resources><basematerials id="1">)"
      R"(<base name="Platte" displaycolor="#F2F1ECFF"/>)"
      R"(<base name="Inhalt" displaycolor="#2E9E4FFF"/>)"
      R"(</basematerials>)"
      R"(<object id="2" name="Platte" type="model" pid="1" pindex="0"><mesh><vertices>)"
      R"(<vertex x="0" y="0" z="0"/><vertex x="12.5" y="0" z="0"/><vertex x="0" y="3" z="0.1"/>)"
      R"(</vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>)"
      R"(<object id="3" name="Inhalt" type="model" pid="1" pindex="1"><mesh><vertices>)"
      R"(<vertex x="1" y="1" z="1"/><vertex x="2" y="1" z="1"/><vertex x="1" y="2" z="0"/><vertex x="1" y="1" z="2"/>)"
      R"(</vertices><triangles><triangle v1="0" v2="2" v3="1"/><triangle v1="1" v2="2" v3="3"/></triangles></mesh></object>)"
      R"(</resources><build><item objectid="2"/><item objectid="3"/></build></model>)";
  // Materials take id 1, and the objects take 2 and 3 with pindex 0 and 1 in part order. The build
  // lists the items in that same order.
  EXPECT_EQ(modelXml3mf(twoParts(), "Platte / Schild"), expected);
}

TEST(Model3mf, EscapesTitleAndPartNamesEverywhere) {
  std::vector<MeshPart> parts{{R"(Fach <"A">)", "#1e1f22", tetrahedron()}};
  const std::string xml = modelXml3mf(parts, R"(Kiste & "Deckel")");
  EXPECT_NE(xml.find(R"(<metadata name="Title">Kiste &amp; &quot;Deckel&quot;</metadata>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<base name="Fach &lt;&quot;A&quot;&gt;" displaycolor="#1E1F22FF"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<object id="2" name="Fach &lt;&quot;A&quot;&gt;" type="model")"), std::string::npos);
}

TEST(Model3mf, PackageTextsHaveNoWhitespaceBetweenTags) {
  // Each text opens with the XML declaration and contains no newline, no whitespace between tags
  // and no space before "/>".
  for (const std::string& text : {contentTypesXml3mf(), relsXml3mf(), modelXml3mf(twoParts(), "T")}) {
    EXPECT_EQ(text.rfind(R"(<?xml version="1.0" encoding="UTF-8"?>)", 0), 0u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_FALSE(std::regex_search(text, std::regex(">\\s+<"))) << text;
    EXPECT_EQ(text.find(" />"), std::string::npos);
  }
  EXPECT_EQ(
      contentTypesXml3mf(),
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>)");
  EXPECT_EQ(
      relsXml3mf(),
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
      R"(</Relationships>)");
}

// --- 3MF package ------------------------------------------------------------

std::tm someLocalTime() {
  // std::tm counts years from 1900 and months from 0.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;  // December
  t.tm_mday = 13;
  t.tm_hour = 17;
  t.tm_min = 42;
  t.tm_sec = 31;
  return t;
}

TEST(Package3mf, ThreeDeflatedEntriesInOrderWithoutExtrasOrComments) {
  const auto parts = twoParts();
  const Bytes bytes = write3mf(parts, "Platte / Schild", someLocalTime());
  const testing::ZipArchive zip = readZip(bytes);

  EXPECT_EQ(zip.totalEntries, 3);
  EXPECT_EQ(zip.commentLength, 0);
  ASSERT_EQ(zip.entries.size(), 3u);
  const char* names[] = {"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"};
  const std::string texts[] = {contentTypesXml3mf(), relsXml3mf(), modelXml3mf(parts, "Platte / Schild")};
  // DOS time keeps the hour in bits 11–15, the minute in 5–10 and halved seconds in 0–4. So 31
  // seconds are packed as 15, and the odd second is lost.
  const std::uint16_t dosTime = (17 << 11) | (42 << 5) | (31 / 2);
  // DOS date keeps the years since 1980 in bits 9–15, the month counted from 1 in bits 5–8 and the
  // day in 0–4, so tm_mon 11 becomes month 12.
  const std::uint16_t dosDate = ((2026 - 1980) << 9) | (12 << 5) | 13;
  for (int i = 0; i < 3; ++i) {
    const testing::ZipRecord& e = zip.entries[i];
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(e.name, names[i]);
    EXPECT_EQ(e.centralName, names[i]);
    // Method 8 is deflate, the same in both headers.
    EXPECT_EQ(e.local.method, 8);
    EXPECT_EQ(e.central.method, 8);
    EXPECT_EQ(e.local.flags, 0);  // no encryption, no data descriptor
    EXPECT_EQ(e.local.extraLength, 0);
    EXPECT_EQ(e.central.extraLength, 0);
    EXPECT_EQ(e.centralCommentLength, 0);
    EXPECT_EQ(e.local.time, dosTime);
    EXPECT_EQ(e.local.date, dosDate);
    EXPECT_EQ(e.central.time, dosTime);
    EXPECT_EQ(e.central.date, dosDate);
    EXPECT_EQ(e.data, texts[i]);
    // The CRC covers the uncompressed text.
    EXPECT_EQ(e.local.crc, zipCrc32(texts[i]));
    EXPECT_EQ(e.central.crc, e.local.crc);
    EXPECT_EQ(e.central.packedSize, e.local.packedSize);
    EXPECT_EQ(e.central.size, e.local.size);
  }
  // The first local header starts at byte 0, with nothing before it.
  EXPECT_EQ(zip.entries[0].localOffset, 0u);
}

TEST(Package3mf, StampsEntriesWithTheLocalTimeOfWriting) {
  const std::time_t before = std::time(nullptr);
  const Bytes bytes = write3mf(twoParts());
  const std::time_t after = std::time(nullptr);
  const testing::ZipRecord& e = readZip(bytes).entries.at(2);
  std::tm t{};
  // This reverses the packing: +80 moves from years since 1980 to years since 1900, the month
  // becomes 0-based again and the seconds are doubled.
  t.tm_year = (e.local.date >> 9) + 80;
  t.tm_mon = ((e.local.date >> 5) & 15) - 1;
  t.tm_mday = e.local.date & 31;
  t.tm_hour = e.local.time >> 11;
  t.tm_min = (e.local.time >> 5) & 63;
  t.tm_sec = (e.local.time & 31) * 2;
  // A tm_isdst of −1 lets mktime decide whether daylight saving applies.
  t.tm_isdst = -1;
  const std::time_t stamped = std::mktime(&t);  // read as local time
  // Halving drops an odd second, so the stamp can read a second early; the lower bound allows two
  // seconds.
  EXPECT_GE(stamped, before - 2);
  EXPECT_LE(stamped, after);
}

TEST(Package3mf, WholeMeshesCompress) {
  MeshArrays big;
  // 2000 vertices form a strip in which each triangle joins three consecutive vertices, giving
  // 1998 triangles of very repetitive text.
  for (int i = 0; i < 2000; ++i) {
    big.pos.insert(big.pos.end(), {float(i), float(i % 7) * 0.25f, 1.5f});
    if (i >= 2) big.tri.insert(big.tri.end(), {std::uint32_t(i - 2), std::uint32_t(i - 1), std::uint32_t(i)});
  }
  const testing::ZipArchive zip = readZip(write3mf({{"Teil", "#8D9096", big}}, "Kantholz-Modell", someLocalTime()));
  const testing::ZipRecord& model = zip.entries.at(2);
  EXPECT_LT(model.local.packedSize * 3, model.local.size);
}

TEST(Package3mf, OutsideToolsFindAValidArchiveWithoutExtraFields) {
  TempDir dir;
  const auto file = dir.write("modell.3mf", write3mf(twoParts(), "Platte / Schild"));

  // unzip -t inflates every entry and checks its CRC; both exit 0 and the summary line are
  // required.
  const testing::CommandResult test = testing::runCommand("unzip -t " + testing::quoted(file));
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

  const testing::CommandResult info = testing::runCommand("zipinfo -v " + testing::quoted(file));
  ASSERT_EQ(info.status, 0) << info.output;
  const std::string& out = info.output;
  // Entries in order.
  const auto a = out.find("Central directory entry #1:");
  const auto pos1 = out.find("[Content_Types].xml", a);
  const auto pos2 = out.find("_rels/.rels", pos1);
  const auto pos3 = out.find("3D/3dmodel.model", pos2);
  EXPECT_NE(a, std::string::npos);
  EXPECT_NE(pos3, std::string::npos) << out;
  EXPECT_EQ(out.find("Central directory entry #4:"), std::string::npos);

  auto count = [&](const std::regex& re) {
    // Counts non-overlapping matches over the whole zipinfo output.
    return std::distance(std::sregex_iterator(out.begin(), out.end(), re), std::sregex_iterator());
  };
  EXPECT_EQ(count(std::regex("length of extra field:\\s+0 bytes")), 3) << out;
  EXPECT_EQ(count(std::regex("length of extra field:\\s+[1-9]")), 0) << out;
  EXPECT_EQ(count(std::regex("compression method:\\s+deflated")), 3) << out;
  EXPECT_EQ(count(std::regex("compression sub-type \\(deflation\\):\\s+normal")), 3) << out;
  EXPECT_EQ(count(std::regex("file security status:\\s+not encrypted")), 3) << out;
  EXPECT_EQ(count(std::regex("There is no file comment\\.")), 3) << out;
  EXPECT_EQ(count(std::regex("extended local header:\\s+no")), 3) << out;
  EXPECT_NE(out.find("There is no zipfile comment."), std::string::npos) << out;
}

TEST(Package3mf, Lib3mfReadsObjectsMaterialsAndBuild) {
  auto parts = twoParts();
  // A third part whose name holds markup characters checks that lib3mf returns the escaped
  // attribute decoded.
  parts.push_back({R"(Deckel & "Boden")", "#7b4fd6", tetrahedron()});
  // lib3mf 1.8 hands metadata text out without decoding entities, so the
  // title here has none; names are attributes and come back decoded.
  const testing::Read3mf model = testing::read3mf(write3mf(parts, "Box mit Deckel"));

  ASSERT_EQ(model.objects.size(), 3u);
  const char* names[] = {"Platte", "Inhalt", R"(Deckel & "Boden")"};
  // Platte has 3 vertices and 1 triangle, Inhalt has 4 and 2, and the tetrahedron has 4 and 4.
  const std::uint32_t verts[] = {3, 4, 4};
  const std::uint32_t tris[] = {1, 2, 4};
  for (std::uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(model.objects[k].id, k + 2);
    EXPECT_EQ(model.objects[k].name, names[k]);
    EXPECT_EQ(model.objects[k].vertices, verts[k]);
    EXPECT_EQ(model.objects[k].triangles, tris[k]);
    // Every object refers to the base-materials group with id 1.
    EXPECT_EQ(model.objects[k].materialGroup, 1u);
    EXPECT_EQ(model.objects[k].materialIndex, k);
  }
  EXPECT_EQ(model.objects[0].vertexList[1].m_fPosition[0], 12.5f);
  // Inhalt's first triangle is (0, 2, 1), so its second index is 2.
  EXPECT_EQ(model.objects[1].triangleList[0].m_nIndices[1], 2u);

  ASSERT_EQ(model.materials.size(), 3u);
  EXPECT_EQ(model.materials[0].name, "Platte");
  EXPECT_EQ(model.materials[2].name, R"(Deckel & "Boden")");
  EXPECT_EQ(
      (std::array<int, 4>{model.materials[0].r, model.materials[0].g, model.materials[0].b, model.materials[0].a}),
      (std::array<int, 4>{0xF2, 0xF1, 0xEC, 0xFF}));
  EXPECT_EQ(
      (std::array<int, 4>{model.materials[2].r, model.materials[2].g, model.materials[2].b, model.materials[2].a}),
      (std::array<int, 4>{0x7B, 0x4F, 0xD6, 0xFF}));
  EXPECT_EQ(model.buildItems, (std::vector<std::uint32_t>{2, 3, 4}));

  // Metadata arrive as pairs, and the map lets the lookups below ignore their order.
  std::map<std::string, std::string> meta(model.metadata.begin(), model.metadata.end());
  EXPECT_EQ(meta["Title"], "Box mit Deckel");
  EXPECT_EQ(meta["Application"], "Kantholz");
}

// --- zip writer edge cases ----------------------------------------------------

TEST(Zip, EmptyEntryAndTimesBefore1980) {
  std::tm old{};
  old.tm_year = 70;
  old.tm_mday = 1;
  const testing::ZipArchive zip = readZip(writeZip({{"leer.txt", ""}}, old));
  ASSERT_EQ(zip.entries.size(), 1u);
  EXPECT_EQ(zip.entries[0].data, "");
  // (1 << 5) | 1 means year offset 0, month 1 and day 1, the earliest DOS date, so the older time
  // is clamped to it.
  EXPECT_EQ(zip.entries[0].local.date, (1 << 5) | 1);  // 1980-01-01
  EXPECT_EQ(zip.entries[0].local.time, 0);
  // The CRC-32 of no bytes is 0.
  EXPECT_EQ(zip.entries[0].local.crc, 0u);
}

}  // namespace
}  // namespace kantholz
