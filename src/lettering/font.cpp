/*
 * Loads an outline font through FreeType and answers layout questions about it. Loading reads a
 * fixed set of tables once into Impl: the em size, cap height, Unicode character map, per-glyph
 * advances and either GPOS or legacy kerning. After that most queries are plain lookups. Glyph
 * outlines are decomposed only on first request and cached per glyph under a mutex, which also
 * guards the face during legacy kerning. findFontFile picks a font file from an explicit path or a
 * list of candidate places, and loadLetteringFont chains it with Font::load.
 */
#include "lettering/font.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "lettering/gpos.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef KANTHOLZ_BUILD_RESOURCE_PARENT
// An empty parent means findFontFile adds no build-tree candidate.
#define KANTHOLZ_BUILD_RESOURCE_PARENT ""
#endif

namespace kantholz::lettering {

// The face is made from `bytes` in memory, so `bytes` must stay alive and unmoved for as long as
// `face` exists.
struct Font::Impl {
  std::vector<unsigned char> bytes;  // FreeType reads the face from these
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  // Both in font units; capHeight stays 0 when the OS/2 table does not provide it.
  int unitsPerEm = 0;
  int capHeight = 0;
  std::unordered_map<char32_t, GlyphId> cmap;
  // Indexed by glyph id, one entry per glyph in the face; numGlyphs and the range checks of
  // advanceWidth rely on this size.
  std::vector<double> advances;
  std::optional<GposKerning> gpos;
  // Set only when no GPOS table was parsed and the face has a kern table.
  bool legacyKerning = false;

  // Guards the face (outline loading, legacy kerning) and the outline cache.
  mutable std::mutex mutex;
  // One slot per glyph, null until first requested; each Path lives on the heap, so references
  // handed out by glyphOutline stay valid.
  mutable std::vector<std::unique_ptr<Path>> outlines;

  // The face belongs to the library, so it is freed first.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// Returned for glyph ids out of range, so callers always get a reference.
const Path kNoOutline;

// `open` records that a contour has been started, so the next moveTo and the end of decomposition
// know to close it.
struct DecomposeState {
  Path* path = nullptr;
  bool open = false;
};

// Returning 0 lets FreeType continue decomposing.
int onMove(const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  if (s->open) s->path->push_back(PathCommand::close());
  s->path->push_back(PathCommand::moveTo(to->x, to->y));
  s->open = true;
  return 0;
}

int onLine(const FT_Vector* to, void* user) {
  static_cast<DecomposeState*>(user)->path->push_back(PathCommand::lineTo(to->x, to->y));
  return 0;
}

// FreeType's conic segments are quadratic Béziers.
int onConic(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<DecomposeState*>(user)->path->push_back(PathCommand::quadTo(c->x, c->y, to->x, to->y));
  return 0;
}

int onCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<DecomposeState*>(user)->path->push_back(PathCommand::cubicTo(c1->x, c1->y, c2->x, c2->y, to->x, to->y));
  return 0;
}

std::string pathText(const std::filesystem::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The Windows branch grows the buffer while the name fills it exactly, which marks truncation; a
// 300-character path first returns 260 with MAX_PATH, then 300 with 520. It returns an empty path
// on failure.
std::filesystem::path executableDir() {
#ifdef _WIN32
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  return std::filesystem::path(buf).parent_path();
#else
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : exe.parent_path();
#endif
}

}  // namespace

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

// Copies the bytes. On each failure it nulls the handle that FreeType did not set, so the Impl
// destructor frees only what exists.
std::unique_ptr<Font> Font::fromBytes(const std::vector<unsigned char>& bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = bytes;
  if (FT_Init_FreeType(&impl->library) != 0) {
    impl->library = nullptr;
    throw FontError("Die Schriftbibliothek konnte nicht gestartet werden.");
  }
  if (impl->bytes.empty() || FT_New_Memory_Face(impl->library, impl->bytes.data(),
                                                static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face) != 0) {
    impl->face = nullptr;
    throw FontError("Die Schriftdatei ist beschädigt oder keine Schrift.");
  }
  FT_Face face = impl->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || face->num_glyphs <= 0) {
    throw FontError("Die Schriftdatei enthält keine Umrissschrift.");
  }
  impl->unitsPerEm = face->units_per_EM;

  // A version of 0xFFFF marks an OS/2 table that is absent; sCapHeight only exists from version 2.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sCapHeight > 0) {
    impl->capHeight = os2->sCapHeight;
  }

  // Character map: every mapping of the Unicode cmap, read once.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    FT_UInt gid = 0;
    FT_ULong cp = FT_Get_First_Char(face, &gid);
    while (gid != 0) {
      impl->cmap.emplace(static_cast<char32_t>(cp), gid);
      cp = FT_Get_Next_Char(face, cp, &gid);
    }
  }

  const auto n = static_cast<std::size_t>(face->num_glyphs);
  impl->advances.assign(n, 0.0);
  std::vector<FT_Fixed> adv(n, 0);
  // With FT_LOAD_NO_SCALE the advances are in font units, like unitsPerEm.
  if (FT_Get_Advances(face, 0, static_cast<FT_UInt>(n), FT_LOAD_NO_SCALE, adv.data()) == 0) {
    for (std::size_t i = 0; i < n; ++i) impl->advances[i] = static_cast<double>(adv[i]);
  } else {
    // Without an hmtx the advances are unknown: half an em each.
    impl->advances.assign(n, 0.5 * impl->unitsPerEm);
  }
  impl->outlines.resize(n);

  // The first call only asks for the table's length, and the second reads it.
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_GPOS, 0, nullptr, &length) == 0 && length > 0) {
    std::vector<unsigned char> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_GPOS, 0, table.data(), &length) == 0) {
      impl->gpos = GposKerning::parse(std::move(table));
    }
  }
  impl->legacyKerning = !impl->gpos && FT_HAS_KERNING(face);

  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

// A stream that is neither good nor at its end failed while reading. Errors from fromBytes are
// rethrown with the path added.
std::unique_ptr<Font> Font::load(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw FontError("Die Schriftdatei wurde nicht gefunden: " + pathText(file));
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    throw FontError("Die Schriftdatei konnte nicht gelesen werden: " + pathText(file));
  }
  try {
    return fromBytes(bytes);
  } catch (const FontError& e) {
    throw FontError(std::string(e.what()) + " (" + pathText(file) + ")");
  }
}

int Font::unitsPerEm() const { return impl_->unitsPerEm; }
int Font::capHeight() const { return impl_->capHeight; }
std::size_t Font::numGlyphs() const { return impl_->advances.size(); }

// Unmapped code points give glyph 0, the missing-glyph glyph.
GlyphId Font::glyphIndex(char32_t codePoint) const {
  const auto it = impl_->cmap.find(codePoint);
  return it == impl_->cmap.end() ? 0 : it->second;
}

std::optional<double> Font::advanceWidth(GlyphId glyph) const {
  if (glyph >= impl_->advances.size()) return std::nullopt;
  return impl_->advances[glyph];
}

// Result in font units. GPOS wins when present; otherwise the shared face is queried under the
// lock, and 0 is returned on any error.
double Font::kerning(GlyphId left, GlyphId right) const {
  if (impl_->gpos) return impl_->gpos->pairAdjustment(left, right);
  if (!impl_->legacyKerning) return 0;
  std::lock_guard lock(impl_->mutex);
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(impl_->face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
  return static_cast<double>(k.x);
}

bool Font::hasGposKerning() const { return impl_->gpos.has_value(); }

// Each slot is filled once. A failed decomposition caches an empty path, so that glyph is not
// retried.
const Path& Font::glyphOutline(GlyphId glyph) const {
  if (glyph >= impl_->outlines.size()) return kNoOutline;
  std::lock_guard lock(impl_->mutex);
  auto& slot = impl_->outlines[glyph];
  if (slot) return *slot;
  auto path = std::make_unique<Path>();
  FT_Face face = impl_->face;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = onMove;
    funcs.line_to = onLine;
    funcs.conic_to = onConic;
    funcs.cubic_to = onCubic;
    DecomposeState state{path.get(), false};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &state) == 0) {
      if (state.open) path->push_back(PathCommand::close());
    } else {
      path->clear();
    }
  }
  slot = std::move(path);
  return *slot;
}

// Installed as a system package, PREFIX/bin/kantholz finds the font below PREFIX.
constexpr const char* kInstalledFontPath = "share/kantholz/fonts/Inter-Bold.woff2";

// An explicit path is used as given or is an error, with no fallback. Otherwise the candidates are
// tried in order (next to the executable, its parent, the installed share folder, the build tree),
// and the error lists every path tried.
std::filesystem::path findFontFile(const std::filesystem::path& explicitPath) {
  std::error_code ec;
  if (!explicitPath.empty()) {
    if (std::filesystem::is_regular_file(explicitPath, ec)) return explicitPath;
    throw FontError("Die Schriftdatei wurde nicht gefunden: " + pathText(explicitPath));
  }
  std::vector<std::filesystem::path> candidates;
  if (const auto dir = executableDir(); !dir.empty()) {
    candidates.push_back(dir / kFontRelativePath);
    candidates.push_back(dir.parent_path() / kFontRelativePath);
    candidates.push_back(dir.parent_path() / kInstalledFontPath);
  }
  if (const std::filesystem::path build = KANTHOLZ_BUILD_RESOURCE_PARENT; !build.empty()) {
    candidates.push_back(build / kFontRelativePath);
  }
  std::string looked;
  for (const auto& c : candidates) {
    if (std::filesystem::is_regular_file(c, ec)) return c;
    looked += (looked.empty() ? "" : ", ") + pathText(c);
  }
  throw FontError("Die Schriftdatei wurde nicht gefunden (gesucht: " + looked + ").");
}

std::unique_ptr<Font> loadLetteringFont(const std::filesystem::path& explicitPath) {
  return Font::load(findFontFile(explicitPath));
}

}  // namespace kantholz::lettering
