// Passwords, tokens and ids, all through libsodium.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kantholz::server {

// Must run once before any other function here.
void initCrypto();

// Argon2id in libsodium's string form (salt and limits inside).
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// Spends the same effort as a real verification, for unknown addresses.
void verifyDummyPassword(std::string_view password);

// 256 random bits as URL-safe Base64 without padding (43 characters).
std::string newToken();
// BLAKE2b-256 of a token, hex; the only form in which tokens are stored.
std::string tokenHash(std::string_view token);
// HMAC-SHA-256 of `text` under `key`, hex: what the server stores where a
// plain hash could be reversed by trying every likely input (addresses).
std::string keyedHash(std::string_view key, std::string_view text);
// The server's secret key (32 random bytes) from `file`; made on the first
// start, readable by the server's user only. Several servers on one database
// share the file. Throws std::runtime_error (German) when it cannot be read
// or written.
std::string loadOrCreateSecret(const std::filesystem::path& file);

// Random UUID, version 4, lower-case text form.
std::string newUuid();

bool constantTimeEqual(std::string_view a, std::string_view b);
std::string base64(std::string_view bytes);

}  // namespace kantholz::server
