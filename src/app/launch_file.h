// The project file given at launch (`OpenFile`): the first argument after
// the program whose text ends with ".kantholz" in any letter case, kept
// until the interface takes it, once, under a lock.
#pragma once

#include <mutex>
#include <optional>

#include <QString>
#include <QStringList>

#include "ui/window/host_bridge.h"

namespace kantholz::app {

// `arguments` as the process got them, the program first. Later arguments
// and those with other endings are ignored; the argument is kept unchanged.
std::optional<QString> launchFileArgument(const QStringList& arguments);

class OpenFile {
 public:
  explicit OpenFile(std::optional<QString> path = std::nullopt) : path_(std::move(path)) {}

  // take_open_file: the path goes whatever follows. None when there was no
  // path (or it was taken); a file that cannot be read, is larger than any
  // project or is not valid UTF-8 comes with the reason in `refused`.
  std::optional<ui::LaunchFile> take();
  // The path while it was not taken.
  std::optional<QString> waiting() const;

 private:
  mutable std::mutex mutex_;
  std::optional<QString> path_;
};

// A file this large is no project; it is not read into memory.
inline constexpr qint64 kMaxLaunchFileBytes = qint64(64) << 20;

}  // namespace kantholz::app
