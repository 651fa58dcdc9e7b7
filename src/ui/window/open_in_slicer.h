// "Im Slicer öffnen": the current model as 3MF, laid out for a slicer that is
// installed on this computer, handed to the host, which starts the slicer.
#pragma once

#include <QPointer>
#include <QStringList>

class QPushButton;

namespace kantholz::editor {
class EditorApp;
}

namespace kantholz::ui {

class DialogStack;
class HostBridge;
class Toast;

struct SlicerLaunch {
  QPushButton* button;  // the menu opens under it
  HostBridge* host;     // none: no slicer can be found
  QPointer<editor::EditorApp> editor;
  QPointer<Toast> toast;
  DialogStack* dialogs;
};

// With one slicer installed it opens at once; with several a menu under the
// button offers them, the print panel's slicer first; with none a dialog
// says so and offers the 3MF export. The outcome is a toast. Returns the
// installed slicers (print-setting values) it found.
QStringList openInSlicer(const SlicerLaunch& launch);

}  // namespace kantholz::ui
