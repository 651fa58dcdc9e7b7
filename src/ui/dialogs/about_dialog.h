// "Info & Updates": the program icon, its name and version, the update box,
// the links to the service's pages, and the credits.
#pragma once

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/common/dialog_stack.h"

namespace kantholz::ui {

class HostBridge;
class UpdateBox;

class AboutDialog : public QWidget {
  Q_OBJECT
 public:
  // `host`: the update check and the pages (none: updates are "off");
  // `beforeInstall` runs before an update is downloaded (the autosave).
  explicit AboutDialog(HostBridge* host = nullptr, std::function<QCoro::Task<>()> beforeInstall = {},
                       QWidget* parent = nullptr);
  // Opens the dialog and starts the update check.
  static DialogStack::Dialog open(DialogStack& dialogs, HostBridge* host = nullptr,
                                  std::function<QCoro::Task<>()> beforeInstall = {});

  UpdateBox* updateBox() const { return updateBox_; }

 private:
  UpdateBox* updateBox_;
};

}  // namespace kantholz::ui
