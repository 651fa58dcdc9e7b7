/*
 * Shows the summary: a two-column grid of statistic cells above the export buttons. setSummary
 * throws away every cell and builds the grid anew from the given stats. The two export buttons
 * pass their clicks on as the panel's own signals, and all three buttons can be reached through
 * getters.
 */
#include "ui/panels/summary_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/plain_text.h"

namespace kantholz::ui {

SummaryPanel::SummaryPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("summary"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 16);
  layout->setSpacing(12);

  stats_ = new QWidget(this);
  grid_ = new QGridLayout(stats_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(8);
  // Equal stretch on both columns gives half-width cells the same width.
  grid_->setColumnStretch(0, 1);
  grid_->setColumnStretch(1, 1);
  stats_->hide();
  layout->addWidget(stats_);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  export3mf_ = new QPushButton(QStringLiteral("Als 3MF speichern"), this);
  export3mf_->setObjectName(QStringLiteral("export3mfButton"));
  export3mf_->setProperty("class", QStringLiteral("accent"));
  exportStl_ = new QPushButton(QStringLiteral("STL"), this);
  exportStl_->setObjectName(QStringLiteral("exportStlButton"));
  actions->addWidget(export3mf_, 1);
  actions->addWidget(exportStl_);
  layout->addLayout(actions);
  openInSlicer_ = new QPushButton(QStringLiteral("Im Slicer öffnen"), this);
  openInSlicer_->setObjectName(QStringLiteral("openInSlicerButton"));
  layout->addWidget(openInSlicer_);
  connect(export3mf_, &QPushButton::clicked, this, &SummaryPanel::export3mfClicked);
  connect(exportStl_, &QPushButton::clicked, this, &SummaryPanel::exportStlClicked);
}

void SummaryPanel::setSummary(const editor::Summary& summary) {
  // Each item is taken from the layout and deleted together with its widget, so old cells leave no
  // space or widget behind.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  int row = 0;
  int column = 0;
  for (const editor::SummaryStat& stat : summary.stats) {
    auto* cell = new QFrame(stats_);
    cell->setObjectName(QStringLiteral("stat"));
    cell->setProperty("highlight", stat.highlight);
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(10, 7, 10, 8);
    v->setSpacing(2);
    v->addWidget(plainLabel(QString::fromStdString(stat.label), "statLabel", cell));
    QLabel* value = plainLabel(QString::fromStdString(stat.value), "statValue", cell);
    value->setWordWrap(true);
    v->addWidget(value);
    // A wide cell spans both columns. If a half row is open, it moves down and leaves the right
    // cell empty. For narrow, wide, narrow the cells land at (0,0), row 1 across both columns, and
    // (2,0).
    if (stat.wide) {
      if (column != 0) ++row;
      grid_->addWidget(cell, row++, 0, 1, 2);
      column = 0;
    } else {
      grid_->addWidget(cell, row, column);
      if (++column == 2) {
        column = 0;
        ++row;
      }
    }
  }
  // An empty stats list hides the grid, so no blank space stays above the buttons.
  stats_->setVisible(!summary.stats.empty());
}

}  // namespace kantholz::ui
