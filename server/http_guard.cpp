/*
 * Judges a request from its head alone: header count and size, body encodings, declared length and
 * range count. Each failure becomes a Refusal carrying a status, a German text and a protocol
 * error code. checkRequestHead tests in a fixed order, so a request breaking several limits gets
 * the first refusal. parseByteRanges turns a Range value into inclusive pairs clamped to the body.
 */
#include "http_guard.h"

#include <charconv>

#include "protocol/api.h"

namespace kantholz::server {
namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Accepts only a whole run of decimal digits. Signs, blanks, trailing text and values beyond
// size_t (result_out_of_range) all give nothing.
std::optional<std::size_t> number(std::string_view s) {
  std::size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<Refusal> checkRequestHead(const httplib::Request& req, const HeadLimits& limits) {
  namespace error = protocol::error;
  std::size_t headerBytes = 0;
  for (const auto& [name, value] : req.headers) headerBytes += name.size() + value.size();
  if (req.headers.size() > limits.maxHeaders || headerBytes > limits.maxHeaderBytes)
    return Refusal{431, "Die Anfrage hat zu viele oder zu lange Kopfzeilen.", error::kBadRequest};
  // Bodies are taken as sent: an inflated body's size is not known before
  // all of it is inflated.
  for (const char* header : {"Content-Encoding", "Transfer-Encoding"}) {
    if (!req.has_header(header)) continue;
    const std::string value = lower(req.get_header_value(header));
    // identity passes for both headers, chunked only for Transfer-Encoding. A list such as "gzip,
    // chunked" fails the whole-value comparison and is refused.
    const bool plain = value == "identity" || (std::string_view(header) == "Transfer-Encoding" && value == "chunked");
    if (!plain) return Refusal{415, "Komprimierte Anfragen nimmt der Server nicht an.", error::kUnsupportedMedia};
  }
  if (req.has_header("Content-Length")) {
    const auto length = number(req.get_header_value("Content-Length"));
    if (!length) return Refusal{400, "Ungültige Längenangabe.", error::kBadRequest};
    // With maxBodyBytes at 1 MiB and the default drain allowance, a declared 10 MiB passes here to
    // be drained, while 20 MiB is refused at once.
    if (*length > limits.maxBodyBytes + limits.maxDrainedBytes) return Refusal{413, "", error::kTooLarge};
  }
  if (req.has_header("Range")) {
    const std::string range = req.get_header_value("Range");
    // Counts commas plus one without parsing, so "bytes=0-1,2-3" counts 2. Empty entries count
    // too.
    std::size_t ranges = 1;
    for (char c : range) ranges += c == ',';
    if (ranges > limits.maxRanges) return Refusal{416, "Zu viele Bereiche in einer Anfrage.", error::kBadRequest};
  }
  return std::nullopt;
}

std::optional<Refusal> checkApiMediaType(const httplib::Request& req) {
  // Any Content-Length other than the literal "0" counts as a body, so "00" does too.
  const bool hasBody = req.has_header("Transfer-Encoding") ||
                       (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
  if (!hasBody) return std::nullopt;
  std::string type = lower(req.get_header_value("Content-Type"));
  // Parameters after ';' and surrounding blanks are dropped, so "Application/JSON; charset=utf-8"
  // matches. A missing header gives an empty type, which is refused.
  type = std::string(trimmed(std::string_view(type).substr(0, type.find(';'))));
  if (type == "application/json") return std::nullopt;
  return Refusal{415, "Die Anfrage muss JSON sein (Content-Type: application/json).",
                 protocol::error::kUnsupportedMedia};
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> parseByteRanges(std::string_view value,
                                                                                std::size_t size) {
  value = trimmed(value);
  if (value.substr(0, 6) != "bytes=") return std::nullopt;
  value.remove_prefix(6);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    std::string_view range = trimmed(value.substr(0, comma));
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view a = range.substr(0, dash), b = range.substr(dash + 1);
    if (a.empty()) {  // the last b bytes
      const auto n = number(b);
      // Size 100 with "-30" gives [70, 99], and "-500" is clamped to [0, 99]. A zero suffix or an
      // empty body rejects the whole list.
      if (!n || *n == 0 || size == 0) return std::nullopt;
      out.emplace_back(size - std::min(*n, size), size - 1);
      continue;
    }
    const auto first = number(a);
    // A start at or past the end rejects the whole list, even if other ranges fit. An end past the
    // body is clamped, so "90-200" of 100 bytes gives [90, 99].
    if (!first || *first >= size) return std::nullopt;
    std::size_t last = size - 1;
    if (!b.empty()) {
      const auto l = number(b);
      if (!l || *l < *first) return std::nullopt;
      last = std::min(*l, size - 1);
    }
    out.emplace_back(*first, last);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace kantholz::server
