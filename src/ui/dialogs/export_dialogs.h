// The dialogs an export asks through: the parts dialog (which part groups,
// one file or one per group) over the window's dialog stack, and the save
// and folder dialogs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "editor/export_port.h"

class QFileDialog;
class QWidget;

namespace kantholz::ui {

class DialogStack;

class ExportDialogs : public QObject, public editor::ExportPort {
  Q_OBJECT
 public:
  ExportDialogs(DialogStack& dialogs, QWidget* window);

  QCoro::Task<std::optional<editor::ExportChoice>> chooseParts(std::vector<editor::ExportGroupRow> rows,
                                                               std::string formatLabel) override;
  QCoro::Task<std::optional<std::string>> chooseSavePath(std::string defaultName, editor::SaveFilter filter) override;
  QCoro::Task<std::optional<std::string>> chooseFolder(std::string title) override;

  // The system's own file dialogs where the platform has them (default);
  // off, Qt draws them, which lets a test answer them.
  void setNativeDialogs(bool native) { native_ = native; }

 signals:
  // A save or folder dialog has opened; answer it with accept() or reject().
  void fileDialogOpened(QFileDialog* dialog);

 private:
  QCoro::Task<std::optional<std::string>> runFileDialog(QFileDialog* dialog, QString suggestedName);

  DialogStack& dialogs_;
  QPointer<QWidget> window_;
  bool native_ = true;
  QString lastFolder_;  // where the last file went, for the next dialog
};

}  // namespace kantholz::ui
