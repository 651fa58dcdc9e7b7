// Unpacking an update package (.tar.gz) into a fresh folder. Every entry
// must stay inside that folder: only files, folders and symbolic links;
// no absolute names, no "..", links only relative and without "..".
#pragma once

#include <string_view>

#include <QString>

namespace kantholz::update {

enum class EntryKind { File, Folder, Link, Other };

// Whether an entry of that name, kind and (for links) target may be
// unpacked.
bool isSafeEntry(std::string_view name, EntryKind kind, std::string_view linkTarget = {});

// Unpacks `archive` into the existing, empty folder `into`; throws
// UpdateError (the folder may then hold part of the package).
void unpackPackage(const QString& archive, const QString& into);

}  // namespace kantholz::update
