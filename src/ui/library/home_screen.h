// The home screen: the user's library over the whole window. "Alle Dateien"
// and the folders in the side column with the synchronisation line, the
// files of the shown scope as cards, and every way to create, import, open,
// rename, move, duplicate, export and delete items. The library's work is
// the store's; opening and creating files is the editor's (HomeHost).
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "library/library_item.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kantholz::library {
class LibraryStore;
}

namespace kantholz::ui {

class SteppedAnimation;

class DialogStack;
class FileCardDelegate;
class FileCardModel;
class FolderDelegate;
class FolderModel;
class SyncLine;

// What the home screen asks of the editor.
class HomeHost {
 public:
  virtual ~HomeHost() = default;
  virtual void openItem(const library::LibraryItem& item) = 0;
  virtual void newFile(const std::string& templateId, const std::optional<std::string>& folder) = 0;
  virtual void importFile(const std::optional<std::string>& folder) = 0;
  virtual void exportItem(const library::LibraryItem& item) = 0;
  // The open library document, or none for a draft.
  virtual std::optional<std::string> currentId() const = 0;
  // The sidebar's account area and foot line, which move into the side
  // column while the home screen is shown, and back.
  virtual std::vector<QWidget*> chrome() = 0;
  virtual void restoreChrome() = 0;
};

class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  HomeScreen(HomeHost& host, library::LibraryStore& store, DialogStack& dialogs, QWidget* window);
  // Gives the account area and the foot line back when shown.
  ~HomeScreen() override;

  void show();
  // Only while a library document is open.
  void hide();
  bool shown() const { return shown_; }
  void render();

  // "all" (empty) or the folder shown.
  const std::optional<std::string>& scope() const { return scope_; }
  void showFolder(const std::optional<std::string>& folder);

  // The parts as a person sees them (tests, screenshots).
  QLabel* title() const { return title_; }
  QLabel* subtitle() const { return subtitle_; }
  QPushButton* allFilesButton() const { return allFiles_; }
  QLabel* allFilesCount() const { return allCount_; }
  QToolButton* newFolderButton() const { return newFolder_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* newFileButton() const { return newFile_; }
  QToolButton* closeButton() const { return close_; }
  QListView* cardView() const { return cards_; }
  QListView* folderView() const { return folders_; }
  QLabel* folderHint() const { return folderHint_; }
  SyncLine* syncLine() const { return syncLine_; }
  FileCardModel& cardModel() const { return *cardModel_; }
  FolderModel& folderModel() const { return *folderModel_; }
  FileCardDelegate& cardDelegate() const { return *cardDelegate_; }
  // The state shown instead of cards: "" (cards), "loading", "notLoaded", "empty".
  QString emptyState() const;
  QWidget* emptyPanel() const { return empty_; }

  // The menus, as the "more" buttons open them.
  void openFileMenu(const std::string& id, const QRect& anchor);
  void openFolderMenu(const std::string& id, const QRect& anchor);
  // "Neues Projekt", "Neue Datei", "Datei importieren".
  void newFolder();
  void newFileFromPicker();
  void importIntoScope();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The construction's steps.
  QWidget* buildSide();
  QWidget* buildMain();
  QWidget* buildCards();
  QWidget* buildEmptyState();
  void onStoreChanged();
  void onStateChanged();
  void layoutCards();
  void takeChrome();
  void giveChromeBack();
  void setEmptyState(const QString& state);

  HomeHost& host_;
  library::LibraryStore& store_;
  DialogStack& dialogs_;
  QWidget* window_;
  std::optional<std::string> scope_;
  bool shown_ = false;
  bool chromeTaken_ = false;

  QPushButton* allFiles_;
  QLabel* allCount_;
  QToolButton* newFolder_;
  QListView* folders_;
  QLabel* folderHint_;
  SyncLine* syncLine_;
  QVBoxLayout* chromeSlot_;
  QLabel* title_;
  QLabel* subtitle_;
  QPushButton* import_;
  QPushButton* newFile_;
  QToolButton* close_;
  QStackedWidget* stack_;
  QListView* cards_;
  QWidget* empty_;
  QLabel* emptyIcon_;
  QLabel* emptyHeading_;
  QLabel* emptyText_;
  QPushButton* emptyButton_;
  QString emptyState_;
  FileCardModel* cardModel_;
  FileCardDelegate* cardDelegate_;
  FolderModel* folderModel_;
  FolderDelegate* folderDelegate_;
  SteppedAnimation* shimmer_;
};

// The synchronisation line of the side column: its icon, text and the link
// "Erneut versuchen" by the store's state and pending changes.
class SyncLine : public QWidget {
  Q_OBJECT
 public:
  explicit SyncLine(QWidget* parent = nullptr);
  void setState(library::SyncState state, int pending);
  QString text() const;
  QString iconName() const { return icon_; }
  QString tone() const { return tone_; }  // "text2", "warning", "danger", "success"
  QPushButton* retryButton() const { return retry_; }

 signals:
  void retry();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_;
  QPushButton* retry_;
  QString icon_;
  QString tone_;
  SteppedAnimation* spin_;
};

// "Offline · 2 Änderungen warten" and the other three texts.
QString syncLineText(library::SyncState state, int pending);

}  // namespace kantholz::ui
