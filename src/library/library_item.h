// One folder or file of the synchronised library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>

#include "library/json.h"

namespace kantholz::library {

enum class ItemKind { Folder, File };

const char* kindText(ItemKind kind);  // "folder" or "file"
std::optional<ItemKind> kindFromText(std::string_view text);

struct LibraryItem {
  std::string id;  // random UUID made by the creating device
  ItemKind kind = ItemKind::File;
  std::optional<std::string> parent;  // files: the folder, or none; folders: none
  std::string name;                   // trimmed, never empty
  std::string templateId;             // files: the project record's template; folders: ""
  // Files: the project record; folders: none. Shared and never changed in
  // place, so copies of an item stay cheap.
  std::shared_ptr<const Json> data;
  QByteArray thumb;  // the preview as a data URL; empty when there is none
  bool thumbDirty = false;
  std::int64_t revision = 0;   // the server's revision as last known here; 0: never stored there
  std::int64_t updatedAt = 0;  // milliseconds since 1970 (UTC)
  bool dirty = false;          // local changes the server has not accepted yet
  bool deleted = false;        // a deletion still to be sent (never shown)

  bool isFolder() const { return kind == ItemKind::Folder; }
  bool isFile() const { return kind == ItemKind::File; }
};

// The synchronisation state the home screen shows.
enum class SyncState { Idle, Syncing, Offline, Error };

const char* stateText(SyncState state);  // "idle", "syncing", "offline", "error"

}  // namespace kantholz::library
