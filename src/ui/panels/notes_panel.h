// The notes of the last build at the top of the inspector: one warning box
// per note; hidden when there are none.
#pragma once

#include <QFrame>
#include <QStringList>

#include <string>
#include <vector>

class QVBoxLayout;

namespace kantholz::ui {

class NotesPanel : public QFrame {
  Q_OBJECT
 public:
  explicit NotesPanel(QWidget* parent = nullptr);
  void setNotes(const std::vector<std::string>& notes);
  QStringList notes() const { return notes_; }

 private:
  QVBoxLayout* layout_;
  QStringList notes_;
};

}  // namespace kantholz::ui
