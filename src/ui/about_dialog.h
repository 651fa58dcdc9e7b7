// "Info & Updates": the program icon, its name and version, and the credits.
#pragma once

#include <QWidget>

#include "ui/dialog_stack.h"

namespace kantholz::ui {

class AboutDialog : public QWidget {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  static DialogStack::Dialog open(DialogStack& dialogs);
};

}  // namespace kantholz::ui
