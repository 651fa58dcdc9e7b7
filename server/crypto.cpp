/*
 * Wraps libsodium for password hashes, tokens, keyed hashes, UUIDs and the server's key file.
 * Hashing and verifying a password both hold a slot of one process-wide counting semaphore for the
 * whole Argon2id run, so the number of concurrent runs is bounded. initCrypto has to succeed
 * before any other function here, since each of them calls into libsodium. loadOrCreateSecret
 * shares one key file between processes through a private temporary file and a hard link.
 */
#include "crypto.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace kantholz::server {
namespace {

// Each Argon2id run takes 64 MiB and a core for a moment: at most as many at
// once as there are cores, so a burst of sign-ins cannot exhaust the memory.
std::counting_semaphore<1024>& hashingSlots() {
  // A function-local static, built once on first use. hardware_concurrency returns 0 when the
  // count is unknown, and the clamp then gives 2 slots; no more than 1024 slots are ever given,
  // the semaphore's maximum.
  static std::counting_semaphore<1024> slots(
      static_cast<std::ptrdiff_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 1024u)));
  return slots;
}

// RAII guard: the slot is released on every exit, including the exception hashPassword throws when
// Argon2id runs short of memory.
struct HashingSlot {
  HashingSlot() { hashingSlots().acquire(); }
  ~HashingSlot() { hashingSlots().release(); }
};

}  // namespace

void initCrypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium lässt sich nicht initialisieren");
}

std::string hashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  HashingSlot slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("Passwort-Hash fehlgeschlagen (zu wenig Speicher)");
  return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
  HashingSlot slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verifyDummyPassword(std::string_view password) {
  // Hashed on the first call only, which itself takes a slot. Later calls cost one verification,
  // as a real sign-in does, and their result is discarded.
  static const std::string dummy = hashPassword("kein echtes Passwort, nur für gleiche Antwortzeiten");
  (void)verifyPassword(dummy, password);
}

std::string newToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // The macro counts the terminating zero, so 32 bytes fill 43 characters plus that zero.
  char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

std::string tokenHash(std::string_view token) {
  unsigned char h[32];
  // Unkeyed BLAKE2b with a 32-byte output. Its 64 hex digits plus the terminator fill hex[65].
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

std::string keyedHash(std::string_view key, std::string_view text) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  crypto_auth_hmacsha256_final(&state, mac);
  char hex[2 * sizeof mac + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

std::string loadOrCreateSecret(const std::filesystem::path& file) {
  constexpr std::size_t kBytes = 32;
  auto readSecret = [&]() -> std::optional<std::string> {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (secret.size() != kBytes)
      throw std::runtime_error("Schlüsseldatei " + file.string() + " ist beschädigt (erwartet " +
                               std::to_string(kBytes) + " Byte)");
    return secret;
  };
  // An existing file is used as it is. A file of the wrong length throws instead of being
  // replaced, so a damaged key is never swapped for a new one.
  if (auto secret = readSecret()) return *secret;
  // Written whole to a private file beside it, then linked in place: of
  // several servers starting at once, one makes the key and all read it.
  std::string secret(kBytes, '\0');
  randombytes_buf(secret.data(), secret.size());
  // The process id keeps the temporary names of servers starting on one host apart. O_EXCL fails
  // rather than reuse a leftover file of the same name.
  const std::filesystem::path temp = file.string() + ".new-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Schlüsseldatei " + file.string() + " lässt sich nicht anlegen");
  const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  // link never overwrites an existing file. If another process linked its key first, EEXIST counts
  // as success, and the read below returns that process's key rather than ours.
  const bool linked = written && (::link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST);
  ::unlink(temp.c_str());
  if (!linked) throw std::runtime_error("Schlüsseldatei " + file.string() + " lässt sich nicht schreiben");
  if (auto stored = readSecret()) return *stored;
  throw std::runtime_error("Schlüsseldatei " + file.string() + " lässt sich nicht lesen");
}

std::string newUuid() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // Sets the version nibble to 4 and the variant bits to 10, as RFC 4122 requires for random
  // UUIDs.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, b, sizeof b);
  std::string h(hex);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Two empty views never reach sodium_memcmp, since their data pointers may be null.
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64(std::string_view bytes) {
  // ENCODED_LEN includes the terminating zero, so the buffer is one longer than the text. For
  // example, 3 bytes give 4 characters plus the zero.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

}  // namespace kantholz::server
