/*
 * Replaces a file whole by writing the content to a hidden temporary file in the same folder,
 * forcing it to disk and renaming it over the target, then syncing the folder so that the rename
 * also lasts. The TemporaryFile guard owns the descriptor and the temporary path until each is
 * handed off. fd becomes -1 once closed and path is cleared once renamed, so a throw from any step
 * closes and unlinks whatever is left over.
 */
#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kantholz::server {
namespace {

// Call it straight after the failing system call, because the message takes its text from errno.
[[noreturn]] void fail(const std::filesystem::path& target, const char* step) {
  throw std::runtime_error(target.filename().string() + " lässt sich nicht schreiben (" + step +
                           "): " + std::strerror(errno));
}

// Closes the descriptor and removes the temporary file unless released.
struct TemporaryFile {
  int fd = -1;
  std::string path;
  ~TemporaryFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  TemporaryFile tmp;
  // mkstemp replaces the trailing XXXXXX in pattern in place, for example data/.users.json.a1B2c3
  // for data/users.json. The same folder keeps the rename within one filesystem.
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  tmp.fd = ::mkstemp(pattern.data());
  if (tmp.fd < 0) fail(target, "anlegen");
  tmp.path = pattern;
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(tmp.fd, content.data() + done, content.size() - done);
    // An interrupted write is retried. A zero return counts as failure so that the loop cannot
    // spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(target, "schreiben");
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable only by its owner.
  if (::fchmod(tmp.fd, 0644) != 0) fail(target, "Rechte");
  if (::fsync(tmp.fd) != 0) fail(target, "sichern");
  if (::close(tmp.fd) != 0) {
    // The descriptor is gone even when close fails, so it is dropped before throwing. The
    // destructor then only unlinks the temporary file.
    tmp.fd = -1;
    fail(target, "schließen");
  }
  tmp.fd = -1;
  if (::rename(tmp.path.c_str(), target.c_str()) != 0) fail(target, "umbenennen");
  // The temporary name no longer exists, so the destructor must not unlink it.
  tmp.path.clear();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) fail(target, "Ordner öffnen");
  // The folder's descriptor is closed before the result is checked, so a throw cannot leak it.
  const int synced = ::fsync(dir);
  ::close(dir);
  if (synced != 0) fail(target, "Ordner sichern");
}

}  // namespace kantholz::server
