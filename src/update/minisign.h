// Verifying minisign signatures with libsodium: the legacy form (Ed25519
// over the file itself) and the prehashed one (Ed25519 over the file's
// BLAKE2b-512 hash), each with the global signature over the trusted
// comment. Nothing of a signed file may be used before verify… returns.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kantholz::update {

// A key or signature that cannot be read, or a signature that does not hold.
// The text is German and meant for the user.
class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the file's BLAKE2b-512 hash was signed
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> globalSignature{};
};

// The key file of `minisign -G` (two lines), that file as Base64 (the form
// the build setting holds), or its key line alone. Throws SignatureError.
MinisignPublicKey parseMinisignPublicKey(std::string_view text);

// The text of a .minisig file. Throws SignatureError.
MinisignSignature parseMinisignSignature(std::string_view text);

// Checks the signature (the .minisig text) of the data or of the file and
// returns the trusted comment; throws SignatureError when the key id
// differs, either signature fails or the file cannot be read.
std::string verifyMinisign(const MinisignPublicKey& key, std::string_view data, std::string_view signatureText);
std::string verifyMinisignFile(const MinisignPublicKey& key, const std::filesystem::path& file,
                               std::string_view signatureText);

// Base64 (standard alphabet, with padding) to bytes; none when it is not.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace kantholz::update
