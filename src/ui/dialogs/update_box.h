// The update part of "Info & Updates" and the check both it and the quiet
// check after start use.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kantholz::ui {

class HostBridge;

struct UpdateStatus {
  enum Kind { Available, None, Off, Error, PackageManaged };
  Kind kind = None;
  QString version;               // Available
  std::optional<QString> notes;  // Available, when the host sent some
  QString message;               // Error: the host's text
};

// check_update as the interface reads it: none → None, an offer →
// Available, a failure whose text holds "not_configured" → Off, one that
// holds "package_managed" → PackageManaged (a system package, updated by the
// package manager), any other failure → Error. Without a host: Off.
QCoro::Task<UpdateStatus> checkForUpdate(HostBridge* host);

// The bullet lines of release notes: split at line breaks, a leading "-" or
// "*" with the white space around it removed, trimmed, empty lines dropped,
// at most six.
QStringList noteLines(const QString& notes);

class UpdateBox : public QFrame {
  Q_OBJECT
 public:
  // `beforeInstall` runs before the download starts (pending autosave).
  UpdateBox(HostBridge* host, std::function<QCoro::Task<>()> beforeInstall, QWidget* parent = nullptr);

  // Runs the check and shows its outcome (the box may be gone by then).
  QCoro::Task<> check();

  QString text() const;
  QPushButton* installButton() const { return button_; }
  QStringList shownNotes() const;

 private:
  void present(const UpdateStatus& status);
  QCoro::Task<> install();

  HostBridge* host_;
  std::function<QCoro::Task<>()> beforeInstall_;
  QLabel* text_;
  QLabel* notes_;
  QPushButton* button_;
  bool installing_ = false;
};

}  // namespace kantholz::ui
