// The library's small dialogs and the pop-up item menus: "Datei speichern",
// "Verschieben" with their folder choice, and the menus of files, folders
// and the account.
#pragma once

#include <QCoro/QCoroTask>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/document_store.h"

class QWidget;

namespace kantholz::library {
class LibraryStore;
}

namespace kantholz::ui {

class DialogStack;

struct MenuItem {
  QString label;
  QString icon;  // an icon name of the interface icons
  bool danger = false;
  std::function<void()> run;
};

// Opens a pop-up menu under (or, where it does not fit, over) `anchor`, a
// rectangle in `anchorWidget`'s coordinates; any other pop-up menu is closed
// first. Its right edge lines up with the anchor's, at least 8 pixels inside
// the window. A click on an item closes the menu and runs the item; a press
// outside or Escape closes it.
QWidget* popMenu(QWidget* anchorWidget, const QRect& anchor, std::vector<MenuItem> items);
// The pop-up menu that is open, or none.
QWidget* openPopMenu();

// "Datei speichern": name and folder, or none when cancelled.
QCoro::Task<std::optional<editor::SaveAsChoice>> saveAsDialog(DialogStack& dialogs, library::LibraryStore& store,
                                                              QString name, std::optional<std::string> folder);

// "Verschieben": the folder chosen (none: "Ohne Projekt"), or no answer
// when cancelled.
QCoro::Task<std::optional<std::optional<std::string>>> moveDialog(DialogStack& dialogs, library::LibraryStore& store,
                                                                  std::optional<std::string> current);

}  // namespace kantholz::ui
