/*
 * Shows each build note as a framed box with a "!" badge beside the wrapped note text, stacked in
 * one column. setNotes replaces every box, and the panel stays hidden while there are no notes.
 */
#include "ui/panels/notes_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kantholz::ui {

NotesPanel::NotesPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("notes"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(14, 14, 14, 4);
  layout_->setSpacing(8);
  hide();
}

void NotesPanel::setNotes(const std::vector<std::string>& notes) {
  QStringList texts;
  for (const std::string& n : notes) texts.append(QString::fromStdString(n));
  // The rebuild is skipped only when the texts are unchanged and the visibility already matches
  // them.
  if (texts == notes_ && isVisible() == !texts.isEmpty()) return;
  notes_ = texts;
  while (QLayoutItem* item = layout_->takeAt(0)) {
    // Deleting the box also deletes its badge and label, which are its children.
    delete item->widget();
    delete item;
  }
  for (const QString& text : notes_) {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("note"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 9, 12, 9);
    row->setSpacing(10);
    auto* badge = new QLabel(QStringLiteral("!"), box);
    badge->setObjectName(QStringLiteral("noteBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(18, 18);
    auto* label = new QLabel(box);
    label->setObjectName(QStringLiteral("noteText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    // Top alignment keeps the badge beside the first line of a wrapped note.
    row->addWidget(badge, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    layout_->addWidget(box);
  }
  setVisible(!notes_.isEmpty());
}

}  // namespace kantholz::ui
