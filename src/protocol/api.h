// The API as both sides spell it: the paths below the service address and
// the machine-readable `error` codes of refused requests. The wire format
// keeps its historical "projects" for the library's items.
#pragma once

#include <string>
#include <string_view>

namespace kantholz::protocol {

namespace path {
inline constexpr char kRegister[] = "/api/auth/register";
inline constexpr char kResend[] = "/api/auth/resend";
inline constexpr char kLogin[] = "/api/auth/login";
inline constexpr char kLogout[] = "/api/auth/logout";
inline constexpr char kMe[] = "/api/me";
inline constexpr char kPassword[] = "/api/me/password";
inline constexpr char kLogoutAll[] = "/api/me/logout-all";
inline constexpr char kSessions[] = "/api/me/sessions";  // + "/<session id>"
inline constexpr char kItems[] = "/api/projects";        // + "/<item id>", "?since=<cursor>"
inline constexpr char kUpdates[] = "/api/updates";       // + "/<target>-<arch>/<version>"
inline constexpr char kHealth[] = "/healthz";
}  // namespace path

// The path of one item or session below its collection.
inline std::string below(std::string_view collection, std::string_view id) {
  return std::string(collection) + '/' + std::string(id);
}

namespace error {
inline constexpr char kBadRequest[] = "bad_request";
inline constexpr char kUnauthorized[] = "unauthorized";
inline constexpr char kForbidden[] = "forbidden";
inline constexpr char kNotFound[] = "not_found";
inline constexpr char kTooLarge[] = "too_large";
inline constexpr char kUnsupportedMedia[] = "unsupported_media_type";
inline constexpr char kRateLimited[] = "rate_limited";
inline constexpr char kInvalidEmail[] = "invalid_email";
inline constexpr char kInvalidName[] = "invalid_name";
inline constexpr char kInvalidItem[] = "invalid_item";
inline constexpr char kInvalidParent[] = "invalid_parent";
inline constexpr char kWeakPassword[] = "weak_password";
inline constexpr char kWrongCredentials[] = "wrong_credentials";
inline constexpr char kNotVerified[] = "not_verified";
inline constexpr char kQuotaExceeded[] = "quota_exceeded";
}  // namespace error

}  // namespace kantholz::protocol
