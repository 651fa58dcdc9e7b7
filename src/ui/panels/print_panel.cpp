/*
 * Builds the "Drucken" panel: drop-down lists for printer mode, slicer and the two layer heights,
 * and below them a guide rebuilt from the editor's data on each render. A user's choice in a list
 * goes through changeSettings, which copies the editor's current print settings, applies the one
 * change and hands the result back only when it differs. render runs the other way, from the
 * editor's settings to the lists, with their signals blocked. The panel stays hidden until render
 * gets a panel value, and hides again when it gets none.
 */
#include "ui/panels/print_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "editor/editor_app.h"
#include "ui/common/plain_text.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {
// A plain label with word wrap on, so long warnings, steps and tips break inside the panel's
// width.
QLabel* wrapped(const std::string& text, const QString& objectName, QWidget* parent) {
  QLabel* label = plainLabel(qs(text), objectName, parent);
  label->setWordWrap(true);
  return label;
}

// A labelled drop-down list of the panel.
QWidget* listRow(const QString& caption, FormComboBox* list, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("formRow"));
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(plainLabel(caption, QStringLiteral("formLabel"), row));
  list->setParent(row);
  layout->addWidget(list);
  return row;
}

// Finds the entry whose stored height matches within 1e-9 rather than exactly, because the heights
// are doubles. It returns -1 when none matches, and render passes that straight to
// setCurrentIndex, which leaves the list with no entry shown.
int indexOfHeight(const QComboBox* list, double height) {
  for (int i = 0; i < list->count(); ++i)
    if (std::fabs(list->itemData(i).toDouble() - height) < 1e-9) return i;
  return -1;
}

}  // namespace

// The panel starts hidden; only render with a panel value shows it.
PrintPanel::PrintPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("printPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 16);
  // Open the first time; afterwards it keeps whatever the user chose.
  section_ = new Section(QStringLiteral("Drucken"), false, this);
  layout->addWidget(section_);
  QVBoxLayout* body = section_->bodyLayout();

  mode_ = new FormComboBox;
  for (const editor::Choice& c : editor::printerModes()) mode_->addItem(qs(c.label), qs(c.value));
  body->addWidget(listRow(QStringLiteral("Drucker"), mode_, section_->body()));

  slicer_ = new FormComboBox;
  for (const editor::Choice& c : editor::slicers()) slicer_->addItem(qs(c.label), qs(c.value));
  body->addWidget(listRow(QStringLiteral("Slicer"), slicer_, section_->body()));

  layerRow_ = new QWidget(section_->body());
  layerRow_->setObjectName(QStringLiteral("layerLists"));
  auto* layers = new QHBoxLayout(layerRow_);
  layers->setContentsMargins(0, 0, 0, 0);
  layers->setSpacing(8);
  layer_ = new FormComboBox;
  firstLayer_ = new FormComboBox;
  // The first-layer list gets one extra entry, with data 0.0, ahead of the heights, so its indices
  // are one off from the layer list's. indexOfHeight searches by data, so the offset never
  // matters.
  firstLayer_->addItem(QStringLiteral("wie Schichthöhe"), 0.0);
  for (double h : editor::layerHeights()) {
    layer_->addItem(qs(editor::layerHeightLabel(h)), h);
    firstLayer_->addItem(qs(editor::layerHeightLabel(h)), h);
  }
  layers->addWidget(listRow(QStringLiteral("Schichthöhe"), layer_, layerRow_), 1);
  layers->addWidget(listRow(QStringLiteral("Erste Schicht"), firstLayer_, layerRow_), 1);
  body->addWidget(layerRow_);

  guideLayout_ = new QVBoxLayout;
  guideLayout_->setContentsMargins(0, 0, 0, 0);
  body->addLayout(guideLayout_);

  // activated fires only for the user's own choice, so these handlers never run when render sets
  // the selection. Each captures the index by reference, which holds because changeSettings calls
  // the change synchronously.
  connect(mode_, &QComboBox::activated, this, [this](int i) {
    changeSettings([&](editor::PrintSettings& s) { s.mode = mode_->itemData(i).toString().toStdString(); });
  });
  connect(slicer_, &QComboBox::activated, this, [this](int i) {
    changeSettings([&](editor::PrintSettings& s) { s.slicer = slicer_->itemData(i).toString().toStdString(); });
  });
  connect(layer_, &QComboBox::activated, this, [this](int i) {
    changeSettings([&](editor::PrintSettings& s) { s.layer = layer_->itemData(i).toDouble(); });
  });
  connect(firstLayer_, &QComboBox::activated, this, [this](int i) {
    changeSettings([&](editor::PrintSettings& s) { s.firstLayer = firstLayer_->itemData(i).toDouble(); });
  });
  hide();
}

QComboBox* PrintPanel::printerList() const { return mode_; }
QComboBox* PrintPanel::slicerList() const { return slicer_; }

// For each entry, this looks up the choice with the same value and resets the text to that
// choice's plain label, adding the suffix only when the value is in the list. A later call with
// fewer slicers therefore removes earlier marks. Entries with no matching choice keep their text.
void PrintPanel::markInstalled(const QStringList& slicers) {
  for (int i = 0; i < slicer_->count(); ++i) {
    const QString value = slicer_->itemData(i).toString();
    for (const editor::Choice& c : editor::slicers())
      if (qs(c.value) == value)
        slicer_->setItemText(i, slicers.contains(value) ? qs(c.label) + QStringLiteral(" · installiert") : qs(c.label));
  }
}
QComboBox* PrintPanel::layerList() const { return layer_; }
QComboBox* PrintPanel::firstLayerList() const { return firstLayer_; }

void PrintPanel::attach(editor::EditorApp& app) { app_ = &app; }

// With no editor attached this does nothing. Comparing before setting means choosing the entry
// that is already current sends nothing to the editor.
void PrintPanel::changeSettings(const std::function<void(editor::PrintSettings&)>& change) {
  if (!app_) return;
  editor::PrintSettings settings = app_->printSettings();
  change(settings);
  if (settings != app_->printSettings()) app_->setPrintSettings(settings);
}

// Without a panel value the lists keep their last selections and only the panel hides.
void PrintPanel::render(const std::optional<editor::PrintPanel>& panel) {
  if (!panel) {
    hide();
    return;
  }
  const editor::PrintSettings& s = panel->settings;
  {
    // The blockers keep the four lists silent while they are set from the editor's values, so
    // nothing is sent back to the editor as a change.
    const QSignalBlocker b1(mode_), b2(slicer_), b3(layer_), b4(firstLayer_);
    mode_->setCurrentIndex(mode_->findData(qs(s.mode)));
    slicer_->setCurrentIndex(slicer_->findData(qs(s.slicer)));
    layer_->setCurrentIndex(indexOfHeight(layer_, s.layer));
    firstLayer_->setCurrentIndex(indexOfHeight(firstLayer_, s.firstLayer));
  }
  // The layer lists only show for the mode value "single"; for other modes they stay set but
  // hidden.
  layerRow_->setVisible(s.mode == "single");
  drawGuide(panel->guide);
  show();
}

void PrintPanel::drawGuide(const editor::PrintGuide& guide) {
  // The fix button may be the sender of the change that redraws the guide.
  if (guide_) {
    // Hiding and taking the old guide out of the layout first keeps it from showing next to the
    // new one until its deferred deletion runs.
    guide_->hide();
    guideLayout_->removeWidget(guide_);
    guide_->deleteLater();
  }
  guide_ = new QWidget(section_->body());
  guide_->setObjectName(QStringLiteral("printGuide"));
  auto* layout = new QVBoxLayout(guide_);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(10);

  // Each figure becomes a tile with label above value. All tiles get stretch 1, so they share the
  // row's width evenly.
  if (!guide.figures.empty()) {
    auto* figures = new QHBoxLayout;
    figures->setSpacing(10);
    for (const auto& [label, value] : guide.figures) {
      auto* tile = new QWidget(guide_);
      tile->setObjectName(QStringLiteral("printFigure"));
      tile->setAttribute(Qt::WA_StyledBackground);
      auto* tileLayout = new QVBoxLayout(tile);
      tileLayout->setContentsMargins(12, 8, 12, 10);
      tileLayout->setSpacing(2);
      tileLayout->addWidget(plainLabel(qs(label), QStringLiteral("figureLabel"), tile));
      tileLayout->addWidget(plainLabel(qs(value), QStringLiteral("figureValue"), tile));
      figures->addWidget(tile, 1);
    }
    layout->addLayout(figures);
  }

  if (guide.warning) {
    auto* box = new QWidget(guide_);
    box->setObjectName(QStringLiteral("printWarning"));
    box->setAttribute(Qt::WA_StyledBackground);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 12);
    boxLayout->setSpacing(10);
    boxLayout->addWidget(wrapped(*guide.warning, QStringLiteral("printWarningText"), box));
    if (guide.fix) {
      auto* fix = new QPushButton(qs(guide.fix->label), box);
      fix->setObjectName(QStringLiteral("printFix"));
      fix->setProperty("class", QStringLiteral("accent"));
      fix->setCursor(Qt::PointingHandCursor);
      // The fix is copied into the handler, so a click still has its key and value after the guide
      // it came from is gone.
      const editor::ValueFix value = *guide.fix;
      connect(fix, &QPushButton::clicked, this, [this, value] {
        if (app_) app_->applyPrintValue(value.key, value.value);
      });
      boxLayout->addWidget(fix, 0, Qt::AlignLeft);
    }
    layout->addWidget(box);
  }

  // Steps are numbered from 1 in their order, so steps "a" and "b" get the badges 1 and 2. Tips
  // follow them without numbers.
  int number = 1;
  for (const std::string& step : guide.steps) {
    auto* row = new QWidget(guide_);
    row->setObjectName(QStringLiteral("printStep"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    QLabel* badge = plainLabel(QString::number(number++), QStringLiteral("stepNumber"), row);
    badge->setFixedSize(20, 20);
    badge->setAlignment(Qt::AlignCenter);
    rowLayout->addWidget(badge, 0, Qt::AlignTop);
    rowLayout->addWidget(wrapped(step, QStringLiteral("stepText"), row), 1);
    layout->addWidget(row);
  }
  for (const std::string& tip : guide.tips) layout->addWidget(wrapped(tip, QStringLiteral("printTip"), guide_));

  guideLayout_->addWidget(guide_);
  guide_->show();
}

}  // namespace kantholz::ui
