/*
 * Tests the print guide panel of the FormHarness. The panel appears only for templates with a
 * colour change, takes its drop-down choices from the stored print settings, and shows figures,
 * numbered steps, tips, warnings and a fix button that depend on the chosen printer, slicer and
 * layer heights. choose changes a drop-down with arrow keys as a user would, texts collects label
 * texts from the guide by object name, and fixButton looks up the fix button after pending events
 * have run. Tests switch between the two-colour plate and the box, both counting builds in
 * BuildCount.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "editor/print_plan.h"
#include "ui/form_fixture.h"
#include "ui/panels/form_controls.h"
#include "ui/panels/print_panel.h"

namespace kantholz::ui {
namespace {

using testing::BuildCount;
using testing::FormHarness;

class PrintPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
  }
  void open(const TemplateDef& def) { h.app->select(def); }
  // Chooses an entry of a drop-down list with the keyboard, as a user does.
  static void choose(QComboBox* list, const QString& text) {
    const int target = list->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    list->setFocus();
    // Each key moves the current index one entry toward the target; if the text is missing,
    // ASSERT_GE only returns from this helper.
    while (list->currentIndex() != target)
      QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
  }
  QStringList texts(const QString& objectName) const {
    QStringList out;
    // When the panel has no guide the list is empty, which tests use to check that figures or
    // steps are absent.
    if (!h.print->guide()) return out;
    for (QLabel* l : h.print->guide()->findChildren<QLabel*>(objectName)) out << l->text();
    return out;
  }
  // The button as the user sees it: after the layout has placed it.
  QPushButton* fixButton() const {
    QCoreApplication::processEvents();
    return h.print->guide()->findChild<QPushButton*>("printFix");
  }
  bool shown(QWidget* w) const { return w->isVisibleTo(&h.window); }

  BuildCount count;
  TemplateDef box = testing::boxTemplate(count);
  TemplateDef plate = testing::twoColourPlate(count);
  FormHarness h;
};

// The box has no colour change, so selecting it after the plate hides the panel.
TEST_F(PrintPanelTest, HiddenWithoutAColourChange) {
  open(plate);
  EXPECT_TRUE(shown(h.print));
  open(box);
  EXPECT_FALSE(shown(h.print));
}

TEST_F(PrintPanelTest, PauseFiguresStepsAndTheThicknessFix) {
  open(plate);
  ASSERT_TRUE(shown(h.print));
  EXPECT_TRUE(h.print->section()->isOpen());
  EXPECT_EQ(h.print->section()->header()->text(), "DRUCKEN");
  EXPECT_EQ(h.print->printerList()->currentText(), "Eine Farbe, Wechsel per Pause");
  EXPECT_EQ(h.print->slicerList()->currentText(), "Creality Print");
  EXPECT_EQ(h.print->layerList()->currentText(), "0,20 mm");
  EXPECT_EQ(h.print->firstLayerList()->currentText(), "wie Schichthöhe");
  // 2 mm with 0.2 mm layers: aligned, no fix.
  EXPECT_EQ(texts("figureLabel"), QStringList({"Pause vor Schicht", "Höhe dieser Schicht"}));
  // Pause before layer 11 at 2,20 mm: ten 0.20 mm layers end at the 2 mm plate's top, and layer 11
  // reaches 11 × 0.20 = 2.20.
  EXPECT_EQ(texts("figureValue"), QStringList({"11", "2,20 mm"}));
  EXPECT_EQ(fixButton(), nullptr);
  const QStringList steps = texts("stepText");
  ASSERT_EQ(steps.size(), 7);
  EXPECT_EQ(steps[0], "Datei öffnen, Drucker und Filament wählen, Schichthöhe auf 0,20 mm stellen und slicen.");
  EXPECT_EQ(steps[5], "Mit Weiß starten.");
  EXPECT_EQ(texts("stepNumber").back(), "7");
  EXPECT_EQ(texts("printTip"),
            QStringList({"Hält der Drucker eine Schicht zu früh an, setze die Pause eine Schicht höher."}));

  // A thicker first layer moves the change into the middle of a layer.
  choose(h.print->firstLayerList(), "0,28 mm");
  // The choice is written to printSettings and stored under kPrintSettingsKey at once.
  EXPECT_EQ(h.app->printSettings().firstLayer, 0.28);
  EXPECT_NE(h.settings.entries().at(editor::kPrintSettingsKey).find("0.28"), std::string::npos);
  // With a 0.28 mm first layer, layer 11 tops at 0.28 + 10 × 0.20 = 2.28, so the 2 mm plate ends
  // inside it; the fix offers 0.28 + 9 × 0.20 = 2.08 mm, which ends exactly on a layer boundary.
  EXPECT_EQ(texts("figureValue"), QStringList({"11", "2,28 mm"}));
  EXPECT_EQ(texts("printWarningText"),
            QStringList({"Der Farbwechsel liegt mitten in einer Schicht. Mit 2,08 mm Plattenstärke passt er genau."}));
  ASSERT_NE(fixButton(), nullptr);
  EXPECT_EQ(fixButton()->text(), "Stärke auf 2,08 mm setzen");

  const int builds = count.builds;
  QTest::mouseClick(fixButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(h.number("thickness"), 2.08);
  EXPECT_EQ(count.builds, builds + 1) << "the fix rebuilds at once";
  // 2.08 is stored whole, but the thickness entry shows it at one decimal as 2,1.
  EXPECT_EQ(h.row("thickness")->findChild<NumberField*>()->entry()->text(), "2,1")
      << "the form shows the new thickness";
  EXPECT_TRUE(texts("printWarningText").isEmpty()) << "the change now falls on a layer boundary";
  EXPECT_TRUE(h.print->section()->isOpen());
}

// A flush relief puts plate and content in the same layers, so in pause mode there are no figures
// or steps, only the warning and a fix that switches relief to raised.
TEST_F(PrintPanelTest, AFlushPlateInPauseModeOffersOnlyTheSwitchToRaised) {
  open(plate);
  auto* relief = h.row("relief")->findChild<QComboBox*>();
  choose(relief, "Bündig eingelegt");
  h.app->rebuild();  // the form's change waits for the debounce
  EXPECT_EQ(texts("printWarningText"),
            QStringList({"„Bündig eingelegt“ lässt sich mit einer Pause nicht drucken: Platte und Inhalt liegen in "
                         "denselben Schichten. Dafür braucht es einen Mehrfarbdrucker."}));
  EXPECT_TRUE(texts("figureValue").isEmpty());
  EXPECT_TRUE(texts("stepText").isEmpty());
  ASSERT_NE(fixButton(), nullptr);
  EXPECT_EQ(fixButton()->text(), "Auf „Erhaben“ umstellen");

  QTest::mouseClick(fixButton(), Qt::LeftButton);
  EXPECT_EQ(textValue(h.app->values(), "relief"), "raised");
  EXPECT_EQ(h.row("relief")->findChild<QComboBox*>()->currentText(), "Erhaben");
  // After the fix the two pause figures are back.
  EXPECT_EQ(texts("figureLabel").size(), 2);
}

// The multi-colour printer stores mode multi and hides the layer lists and figures, and its steps
// then follow the chosen slicer; switching back to pause mode shows the layer lists again.
TEST_F(PrintPanelTest, AMultiColourPrinterHidesTheLayersAndFiguresAndNamesTheColours) {
  open(plate);
  choose(h.print->printerList(), "Mehrfarbig (AMS, CFS, MMU …)");
  EXPECT_EQ(h.app->printSettings().mode, "multi");
  EXPECT_FALSE(shown(h.print->layerLists()));
  EXPECT_TRUE(texts("figureValue").isEmpty());
  choose(h.print->slicerList(), "PrusaSlicer");
  EXPECT_EQ(h.app->printSettings().slicer, "prusa");
  const QStringList steps = texts("stepText");
  ASSERT_EQ(steps.size(), 3);
  EXPECT_EQ(steps[1],
            "In der Objektliste rechts beim jeweiligen Teil den Extruder wählen und dem Teil „Platte“ Weiß und dem "
            "Teil „Inhalt“ Schwarz zuweisen.");
  EXPECT_EQ(texts("printTip"),
            QStringList({"Wichtig: als 3MF speichern, nur dort sind Platte und Inhalt getrennte Teile."}));

  choose(h.print->printerList(), "Eine Farbe, Wechsel per Pause");
  EXPECT_TRUE(shown(h.print->layerLists()));
}

// Whether the section is open or closed survives a rebuild; closing it also hides the printer
// list.
TEST_F(PrintPanelTest, TheSectionKeepsItsStateAcrossRedraws) {
  open(plate);
  QTest::mouseClick(h.print->section()->header(), Qt::LeftButton);
  EXPECT_FALSE(h.print->section()->isOpen());
  EXPECT_FALSE(shown(h.print->printerList()));
  h.app->rebuild();
  EXPECT_FALSE(h.print->section()->isOpen());
  QTest::mouseClick(h.print->section()->header(), Qt::LeftButton);
  EXPECT_TRUE(shown(h.print->printerList()));
}

}  // namespace
}  // namespace kantholz::ui
