/*
 * Turns item kinds and sync states into their lowercase texts and reads a kind back from its text.
 */
#include "library/library_item.h"

namespace kantholz::library {

const char* kindText(ItemKind kind) { return kind == ItemKind::Folder ? "folder" : "file"; }

std::optional<ItemKind> kindFromText(std::string_view text) {
  if (text == "folder") return ItemKind::Folder;
  if (text == "file") return ItemKind::File;
  return std::nullopt;
}

const char* stateText(SyncState state) {
  switch (state) {
    case SyncState::Idle:
      return "idle";
    case SyncState::Syncing:
      return "syncing";
    case SyncState::Offline:
      return "offline";
    case SyncState::Error:
      return "error";
  }
  // Reached only for a value outside the four listed states; it reads as idle.
  return "idle";
}

}  // namespace kantholz::library
