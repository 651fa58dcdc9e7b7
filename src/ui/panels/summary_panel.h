// The summary at the foot of the inspector: the statistics of the last
// build in two columns and the export buttons.
#pragma once

#include <QFrame>

#include "editor/ports.h"

class QGridLayout;
class QPushButton;

namespace kantholz::ui {

class SummaryPanel : public QFrame {
  Q_OBJECT
 public:
  explicit SummaryPanel(QWidget* parent = nullptr);
  void setSummary(const editor::Summary& summary);
  QPushButton* export3mfButton() const { return export3mf_; }
  QPushButton* exportStlButton() const { return exportStl_; }
  QPushButton* openInSlicerButton() const { return openInSlicer_; }

 signals:
  void export3mfClicked();
  void exportStlClicked();

 private:
  QWidget* stats_;
  QGridLayout* grid_;
  QPushButton* export3mf_;
  QPushButton* exportStl_;
  QPushButton* openInSlicer_;
};

}  // namespace kantholz::ui
