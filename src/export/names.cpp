/*
 * Text helpers for export names and numbers. They round halves up, print whole numbers without
 * "-0", write German numbers with at most one decimal, turn UTF-8 text into file slugs through
 * utf8proc, and build today's UTC date and the export base name.
 */
#include <utf8proc.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "export/export_files.h"

namespace kantholz {

double roundHalfUp(double x) {
  double r = std::floor(x);
  if (x - r >= 0.5) r += 1;
  return r;
}

std::string integerText(double r) {
  char buf[400];
  // -0.0 compares equal to 0, so it is replaced by +0.0 and prints as "0". The buffer fits every
  // finite double printed with no decimals.
  std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
  return buf;
}

std::string_view formatExtension(ExportFormat format) { return format == ExportFormat::Stl ? "stl" : "3mf"; }
std::string_view formatLabel(ExportFormat format) { return format == ExportFormat::Stl ? "STL" : "3MF"; }

std::string fileSlug(std::string_view text) {
  std::string out;
  bool pendingDash = false;
  // A pending "-" is written only in front of the next kept piece and only when something was
  // already written. Runs of other characters before the first kept piece are therefore dropped.
  auto emit = [&](std::string_view piece) {
    if (pendingDash && !out.empty()) out.push_back('-');
    pendingDash = false;
    out += piece;
  };
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t i = 0;
  const auto n = static_cast<utf8proc_ssize_t>(text.size());
  while (i < n) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t len = utf8proc_iterate(bytes + i, n - i, &cp);
    // An invalid byte is consumed alone with cp -1, so it acts as a separator.
    if (len <= 0) {  // not UTF-8: one byte that is no letter
      len = 1;
      cp = -1;
    }
    i += len;
    // Lowercasing comes before the tests, so "P" becomes "p" and upper-case forms reach the four
    // spelt-out code points below.
    if (cp >= 0) cp = utf8proc_tolower(cp);
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
      // cp is ASCII at this point, so narrowing it to char is exact.
      char c = static_cast<char>(cp);
      emit(std::string_view(&c, 1));
    } else if (cp == 0xe4) {
      emit("ae");
    } else if (cp == 0xf6) {
      emit("oe");
    } else if (cp == 0xfc) {
      emit("ue");
    } else if (cp == 0xdf) {
      emit("ss");
    } else {
      pendingDash = true;
    }
  }
  // A run at the start or the end never became a "-".
  return out;
}

// 2.75 gives 28 tenths, whose whole 2 and decimal 8 make "2,8". A value of 3.04 gives 30 tenths, a
// multiple of ten, so it prints as "3". The sign is taken off first: -2.75 gives -27 tenths, which
// prints as "-2,7".
std::string formatGermanOneDecimal(double x) {
  const double tenths = roundHalfUp(x * 10);
  if (std::fmod(tenths, 10) == 0) return integerText(tenths / 10);
  const bool negative = tenths < 0;
  const double a = std::fabs(tenths);
  const double whole = std::floor(a / 10);
  const int decimal = static_cast<int>(a - whole * 10);
  return (negative ? "-" : "") + integerText(whole) + "," + std::to_string(decimal);
}

std::string utcDateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the caller's struct, so no shared static result is involved. The ten date
  // characters plus the terminator fit in the buffer.
  gmtime_r(&now, &utc);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
  return buf;
}

std::string exportBaseName(std::string_view templateId, std::string_view date) {
  return "kantholz-" + std::string(templateId) + "-" + std::string(date);
}

}  // namespace kantholz
