// What the server refuses from the request head alone, before a body is read
// or a route runs: compressed bodies (their inflated size is unknown), a
// declared length beyond the limit, floods of header lines and requests for
// many ranges at once.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <optional>

#include "request_bodies.h"

namespace kantholz::server {

struct HeadLimits {
  std::size_t maxBodyBytes = 0;
  // A body up to this size beyond the limit is read and dropped before the
  // 413, so that a client still sending it sees the answer and not a reset
  // connection; a longer one is refused at once and the connection closed.
  std::size_t maxDrainedBytes = 16 * 1024 * 1024;
  std::size_t maxHeaders = 64;
  std::size_t maxHeaderBytes = 32 * 1024;  // names and values together
  std::size_t maxRanges = 4;
};

// Nothing when the head may pass on to the routes (the library then answers
// a body over the limit with 413 after reading it).
std::optional<Refusal> checkRequestHead(const httplib::Request& req, const HeadLimits& limits);

// API requests that carry a body carry JSON and say so: a form or text/plain
// body, which a foreign web page can send without asking, is refused (415).
std::optional<Refusal> checkApiMediaType(const httplib::Request& req);

// The byte ranges of a "Range: bytes=…" value for a body of `size` bytes,
// each as [first, last]; none when the value is not a byte range list or a
// range lies wholly past the end (416).
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> parseByteRanges(std::string_view value,
                                                                                std::size_t size);

}  // namespace kantholz::server
