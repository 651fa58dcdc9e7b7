/*
 * Reads minisign public keys and .minisig texts into fixed byte arrays and checks signatures with
 * libsodium's Ed25519. Both verify functions parse the signature, compare key ids first, and hash
 * the content with BLAKE2b-512 when the signature is prehashed. They then call checkSignatures,
 * which checks the main signature and then the global one over signature plus trusted comment. The
 * key parser and both verify functions call initSodium first.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace kantholz::update {
namespace {

// Both are compared as line prefixes; the trusted one includes its trailing space, so the comment
// text starts right after it.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// 64 bytes; the same size is used for the one-shot hash and for init and final in the streamed
// one.
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

const char* const kUnreadableKey = "Der öffentliche Schlüssel für Updates ist unlesbar.";
const char* const kUnreadableSignature = "Die Signatur des Update-Pakets ist unlesbar.";
const char* const kOtherKey = "Das Update-Paket ist mit einem anderen Schlüssel signiert.";
const char* const kBadSignature =
    "Die Signatur des Update-Pakets stimmt nicht: Das Paket ist beschädigt oder verändert.";
const char* const kBadComment = "Der signierte Kommentar des Update-Pakets stimmt nicht.";

void initSodium() {
  // sodium_init returns 1 when already initialised, which is not an error, so it can be called on
  // every entry.
  if (sodium_init() < 0) throw SignatureError("Die Signaturprüfung lässt sich nicht starten (libsodium).");
}

// Splits on newline and drops one trailing carriage return per line, so CRLF text parses too. A
// final newline adds no empty last line. Example: "a\r\nb\n" gives a and b.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Strips spaces, tabs and line ends at both ends, so a key pasted with surrounding whitespace
// still decodes.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

template <std::size_t N>
void copyBytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  // Copies exactly N bytes without checking from's size; every caller slices from a buffer whose
  // length it has already checked.
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, to.begin());
}

std::optional<MinisignPublicKey> keyFromLine(std::string_view line) {
  const auto bytes = decodeBase64(trim(line));
  // A key line decodes to 42 bytes: the tag Ed, an 8-byte key id at offset 2 and the 32-byte key
  // at offset 10.
  if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignPublicKey key;
  copyBytes(key.keyId, std::string_view(*bytes).substr(2, 8));
  copyBytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

std::optional<MinisignPublicKey> keyFromFile(std::string_view text) {
  const auto l = lines(text);
  // The first line must be the untrusted comment and the second the key; any further lines are
  // ignored.
  if (l.size() < 2 || l[0].substr(0, kUntrusted.size()) != kUntrusted) return std::nullopt;
  return keyFromLine(l[1]);
}

bool verifies(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message, std::size_t size,
              const MinisignPublicKey& key) {
  // Detached verification returns 0 only when signature, message and public key belong together.
  return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

// Before anything else: a release signed with another key gets its own
// message.
void checkKeyId(const MinisignPublicKey& key, const MinisignSignature& sig) {
  // Arrays compare bytewise, so all 8 id bytes must match.
  if (sig.keyId != key.keyId) throw SignatureError(kOtherKey);
}

// The signature over the file (or its hash), then the global signature over
// signature and trusted comment.
std::string checkSignatures(const MinisignPublicKey& key, const MinisignSignature& sig, const std::uint8_t* message,
                            std::size_t size) {
  // The global signature covers the 64 raw signature bytes followed directly by the comment text,
  // with no separator; this binds the comment to this very signature.
  if (!verifies(sig.signature, message, size, key)) throw SignatureError(kBadSignature);
  std::string signedText(sig.signature.begin(), sig.signature.end());
  signedText += sig.trustedComment;
  if (!verifies(sig.globalSignature, reinterpret_cast<const std::uint8_t*>(signedText.data()), signedText.size(), key))
    throw SignatureError(kBadComment);
  // The comment reaches the caller only after both checks pass.
  return sig.trustedComment;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  // Each 4 characters give at most 3 bytes, plus 3 to spare; the final length comes back from
  // libsodium. Example: 56 characters reserve 45 bytes and a key line yields 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // libsodium stops at the first character it cannot use and reports that position in end. The end
  // check turns a shortened decode with trailing junk into none.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

MinisignPublicKey parseMinisignPublicKey(std::string_view text) {
  initSodium();
  text = trim(text);
  // Tried in order: the two-line key file, a bare key line, then the key file as Base64; the first
  // that parses wins.
  if (auto key = keyFromFile(text)) return *key;
  if (auto key = keyFromLine(text)) return *key;
  if (auto file = decodeBase64(text))
    if (auto key = keyFromFile(*file)) return *key;
  throw SignatureError(kUnreadableKey);
}

MinisignSignature parseMinisignSignature(std::string_view text) {
  const auto l = lines(text);
  // Needs four lines: untrusted comment, signature, trusted comment and global signature; further
  // lines are ignored.
  if (l.size() < 4 || l[0].substr(0, kUntrusted.size()) != kUntrusted || l[2].substr(0, kTrusted.size()) != kTrusted)
    throw SignatureError(kUnreadableSignature);
  const auto main = decodeBase64(trim(l[1]));
  const auto global = decodeBase64(trim(l[3]));
  // The main part is 74 bytes: a 2-byte algorithm tag, an 8-byte key id and the 64-byte signature;
  // the global part is the 64 bytes alone.
  if (!main || main->size() != 74 || !global || global->size() != 64) throw SignatureError(kUnreadableSignature);
  MinisignSignature sig;
  if (main->compare(0, 2, "ED") == 0)
    sig.prehashed = true;
  else if (main->compare(0, 2, "Ed") != 0)
    throw SignatureError("Das Signaturverfahren des Update-Pakets ist unbekannt.");
  copyBytes(sig.keyId, std::string_view(*main).substr(2, 8));
  copyBytes(sig.signature, std::string_view(*main).substr(10, 64));
  // Taken untrimmed after the prefix, because the global signature covers exactly these bytes; a
  // trailing carriage return was already removed by lines.
  sig.trustedComment = std::string(l[2].substr(kTrusted.size()));
  copyBytes(sig.globalSignature, *global);
  return sig;
}

std::string verifyMinisign(const MinisignPublicKey& key, std::string_view data, std::string_view signatureText) {
  initSodium();
  const MinisignSignature sig = parseMinisignSignature(signatureText);
  checkKeyId(key, sig);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  // The prehashed form signs the 64-byte hash, not the data, so the hash is what checkSignatures
  // verifies.
  if (sig.prehashed) {
    std::array<std::uint8_t, kHashBytes> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes, data.size(), nullptr, 0);
    return checkSignatures(key, sig, hash.data(), hash.size());
  }
  return checkSignatures(key, sig, bytes, data.size());
}

std::string verifyMinisignFile(const MinisignPublicKey& key, const std::filesystem::path& file,
                               std::string_view signatureText) {
  initSodium();
  const MinisignSignature sig = parseMinisignSignature(signatureText);
  checkKeyId(key, sig);
  // The signature is parsed and the key id checked before the file is opened, so a wrong key is
  // reported even when the file cannot be read.
  std::ifstream in(file, std::ios::binary);
  const auto unreadable = [] { return SignatureError("Das heruntergeladene Update-Paket lässt sich nicht lesen."); };
  if (!in) throw unreadable();
  if (!sig.prehashed) {
    // The legacy form signs the file's own bytes, so the whole file is read into memory here.
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw unreadable();
    return checkSignatures(key, sig, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  // Streamed: the package need not fit into memory.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kHashBytes);
  std::vector<char> buffer(1 << 16);
  // The last read may fill the buffer only partly and sets the fail state; gcount still counts
  // those bytes, so they are hashed and then the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  // Only bad marks a read error; the fail state alone is expected at end of file.
  if (in.bad()) throw unreadable();
  std::array<std::uint8_t, kHashBytes> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return checkSignatures(key, sig, hash.data(), hash.size());
}

}  // namespace kantholz::update
