/*
 * Extracts a gzip-compressed tar with libarchive into a given folder, asking isSafeEntry for each
 * entry whether it may be written. unpackPackage classifies each header as file, folder, link or
 * other, treating hard links as other. It rewrites the path under the target folder, masks
 * permissions and adds up the declared sizes, then streams file data block by block to the disk
 * writer. A refused entry or libarchive error throws UpdateError at once, leaving earlier entries
 * on disk.
 */
#include "update/package_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <QFile>

#include <memory>

#include "update/updater.h"

namespace kantholz::update {
namespace {

// Largest unpacked package: the program is a few tens of megabytes.
constexpr la_int64_t kMaxUnpackedBytes = la_int64_t(4) << 30;

// True when any slash-separated component is exactly two dots; names like a..b pass. Example:
// a/../b gives true, a/..b gives false.
bool hasParentStep(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

// Deleters for unique_ptr, so both archive handles are freed on every throw.
struct ReadCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Uses libarchive's message for the failing handle, or a fixed text when it has none.
UpdateError broken(archive* a) {
  const char* why = archive_error_string(a);
  return UpdateError(std::string("Das Update-Paket lässt sich nicht entpacken: ") + (why ? why : "unbekannter Fehler"));
}

}  // namespace

bool isSafeEntry(std::string_view name, EntryKind kind, std::string_view linkTarget) {
  while (name.substr(0, 2) == "./") name.remove_prefix(2);
  // After stripping leading ./, empty names, absolute names, any .. component and embedded NUL
  // bytes are refused; ./bin passes, ./../x does not.
  if (name.empty() || name.front() == '/' || hasParentStep(name) || name.find('\0') != std::string_view::npos)
    return false;
  switch (kind) {
    case EntryKind::File:
    case EntryKind::Folder:
      return true;
    case EntryKind::Link:
      // A link that only ever points further down stays inside, through
      // whatever other links it passes.
      return !linkTarget.empty() && linkTarget.front() != '/' && !hasParentStep(linkTarget);
    // Devices, fifos, sockets and hard links arrive here as Other.
    case EntryKind::Other:
      return false;
  }
  // Reached only for a value outside the enum.
  return false;
}

void unpackPackage(const QString& archivePath, const QString& into) {
  std::unique_ptr<archive, ReadCloser> in(archive_read_new());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // The last argument is the read block size in bytes.
  if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
    throw broken(in.get());
  std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
  // Ownership and extended attributes are not extracted. SECURE_NODOTDOT has libarchive refuse ..
  // paths as a second check behind isSafeEntry.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  // Every entry is renamed below this prefix, so the writer places it inside into.
  const std::string base = QFile::encodeName(into).toStdString() + "/";
  la_int64_t total = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) throw broken(in.get());
    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    EntryKind kind = EntryKind::Other;
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
        kind = EntryKind::File;
        break;
      case AE_IFDIR:
        kind = EntryKind::Folder;
        break;
      case AE_IFLNK:
        kind = EntryKind::Link;
        break;
      default:
        break;
    }
    // A hard-link entry can report a regular file type, so this check overrides the switch above.
    if (archive_entry_hardlink(entry)) kind = EntryKind::Other;
    while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    if (kind == EntryKind::Folder && (name.empty() || name == ".")) continue;  // the archive's own top
    const char* target = archive_entry_symlink(entry);
    if (!isSafeEntry(name, kind, target ? target : ""))
      throw UpdateError("Das Update-Paket enthält einen unzulässigen Eintrag: " + name);
    // Sizes are summed from the headers before data is written; with the 4 GiB cap, the entry
    // whose size crosses it stops the unpacking.
    total += archive_entry_size(entry);
    if (total > kMaxUnpackedBytes) throw UpdateError("Das Update-Paket ist entpackt zu groß.");

    archive_entry_set_pathname(entry, (base + name).c_str());
    // Masks off setuid, setgid, sticky and group or other write bits; 0777 becomes 0755, 0644
    // stays.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) throw broken(out.get());
    // Only regular files carry data; folders and links consist of their header alone.
    if (kind == EntryKind::File) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int d = archive_read_data_block(in.get(), &block, &size, &offset);
        if (d == ARCHIVE_EOF) break;
        if (d != ARCHIVE_OK) throw broken(in.get());
        // The offset is passed through, so the writer places each block where the archive says.
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) throw broken(out.get());
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) throw broken(out.get());
  }
  // Closing finishes deferred work of the disk writer, and its failure fails the unpacking too.
  if (archive_write_close(out.get()) != ARCHIVE_OK) throw broken(out.get());
}

}  // namespace kantholz::update
