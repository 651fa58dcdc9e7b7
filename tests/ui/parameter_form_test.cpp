/*
 * Tests the editor's parameter form on the FormHarness, beginning with the German number helpers
 * and then the widgets built for each parameter: number fields with entry and slider, toggles,
 * colour swatches, drop-downs, text and secret fields and the preset band. Each FormTest shows the
 * harness window and selects the box template, whose build function counts builds in BuildCount,
 * so a test can tell whether a change was built at once or left pending (rebuildPending). Input is
 * sent as real key and mouse events, and results are read back from the app's stored values and
 * from the widgets.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ui/form_fixture.h"
#include "ui/panels/form_controls.h"
#include "ui/panels/parameter_form.h"

namespace kantholz::ui {
namespace {

using testing::BuildCount;
using testing::FormHarness;

// stepDecimals gives the decimals a step needs (0.05 gives 2). germanNumber writes a comma and
// never a negative zero (−0.01 at one decimal is 0,0). readGermanNumber drops spaces, also accepts
// a point, reads empty text as 0 and rejects text it cannot parse or a value out of range such as
// 1e999.
TEST(GermanNumbers, StepDecimalsDisplayAndReading) {
  EXPECT_EQ(stepDecimals(1), 0);
  EXPECT_EQ(stepDecimals(0.5), 1);
  EXPECT_EQ(stepDecimals(0.05), 2);
  EXPECT_EQ(stepDecimals(0.2), 1);
  EXPECT_EQ(germanNumber(12.5, 2), "12,50");
  EXPECT_EQ(germanNumber(12, 0), "12");
  EXPECT_EQ(germanNumber(-0.01, 1), "0,0");
  EXPECT_EQ(germanNumber(-43, 1), "-43,0");
  EXPECT_EQ(readGermanNumber("12,5"), 12.5);
  EXPECT_EQ(readGermanNumber(" 1 2,5 "), 12.5);
  EXPECT_EQ(readGermanNumber("1.5"), 1.5);
  EXPECT_EQ(readGermanNumber(""), 0.0);
  EXPECT_EQ(readGermanNumber("-3,"), -3.0);
  EXPECT_EQ(readGermanNumber("abc"), std::nullopt);
  EXPECT_EQ(readGermanNumber("1,2,3"), std::nullopt);  // only the first comma is a point
  EXPECT_EQ(readGermanNumber("1e999"), std::nullopt);
}

// count must be declared before box, because members are built in declaration order and
// boxTemplate keeps a reference to count for its build function.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.window.show();
    // Every test starts on the box template; some tests select another template later.
    h.app->select(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
  }
  // The first NumberField inside the row that h.row returns for the key.
  NumberField* numberField(const std::string& key) { return h.row(key)->findChild<NumberField*>(); }
  // Types into a number entry as a user does and leaves it with Enter.
  void type(const std::string& key, const QString& text) {
    NumberEntry* entry = numberField(key)->entry();
    // setFocus only gives real keyboard focus inside the active window, so the window is activated
    // first.
    h.window.activateWindow();
    entry->setFocus();
    // Selecting all makes the typed text replace the value; for empty text, Delete removes the
    // selection and leaves the entry blank.
    entry->selectAll();
    if (text.isEmpty())
      QTest::keyClick(entry, Qt::Key_Delete);
    else
      QTest::keyClicks(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
  }
  // Visibility relative to the harness window: true when the widget and all ancestors up to the
  // window are not hidden.
  bool shown(QWidget* w) const { return w->isVisibleTo(&h.window); }

  BuildCount count;
  TemplateDef box = testing::boxTemplate(count);
  FormHarness h;
};

TEST_F(FormTest, TypedNumbersAreReadGermanClampedAndShownWithTheStepDecimals) {
  struct Case {
    std::string key;
    QString typed;
    double stored;
    QString shown;
  };
  // The cases run in order on one form, so each starts from the previous value: "abc" keeps 12.34,
  // empty depth reads as 0, 99 is clamped to 50, empty height and −4 width are clamped up to 5 and
  // 10. 12.34 is stored whole but shown at one decimal as 12,3; " 7 ,25" reads as 7.25 and shows
  // as 7,3.
  const Case cases[] = {
      {"depth", "12,5", 12.5, "12,5"}, {"depth", "1.5", 1.5, "1,5"},     {"depth", "12,34", 12.34, "12,3"},
      {"depth", "abc", 12.34, "12,3"}, {"depth", "", 0, "0,0"},          {"depth", "99", 50, "50,0"},
      {"height", "", 5, "5"},          {"depth", " 7 ,25", 7.25, "7,3"}, {"width", "-4", 10, "10"},
  };
  for (const Case& c : cases) {
    type(c.key, c.typed);
    EXPECT_DOUBLE_EQ(h.number(c.key), c.stored) << c.key.c_str() << " " << c.typed.toStdString();
    NumberField* field = numberField(c.key);
    EXPECT_EQ(field->entry()->text(), c.shown) << c.typed.toStdString();
    EXPECT_FALSE(field->entry()->hasFocus()) << "Enter leaves the entry";
  }
}

// The entry shows 12,3, yet pressing Enter without editing must not store that rounded text over
// 12.34.
TEST_F(FormTest, AStoredValueBetweenStepsSurvivesFocusingTheEntryAgain) {
  type("depth", "12,34");
  NumberEntry* entry = numberField("depth")->entry();
  entry->setFocus();
  QTest::keyClick(entry, Qt::Key_Return);  // commit what is shown: nothing new
  EXPECT_DOUBLE_EQ(h.number("depth"), 12.34);
}

// Numbers commit on Enter and build without any debounce, so exactly one build follows the typed
// value.
TEST_F(FormTest, CommittingAChangeReachesTheEditorWhichBuildsItAtOnce) {
  const int before = count.builds;
  type("width", "55");
  EXPECT_DOUBLE_EQ(h.number("width"), 55);
  EXPECT_FALSE(h.app->rebuildPending()) << "a number waits for no pause";
  EXPECT_EQ(count.builds, before + 1);
}

// 55 is built and recorded as an undo step, then a 9 is appended without committing. Undo must
// replace the entry's text with the restored 20, the value before 55, and the later loss of focus
// must not commit the typed 559.
TEST_F(FormTest, UndoShowsTheRestoredValueOverANumberTypedButNotCommitted) {
  type("width", "55");
  h.app->rebuild();
  h.app->record();
  NumberEntry* entry = numberField("width")->entry();
  entry->setFocus();
  QTest::keyClick(entry, Qt::Key_End);
  QTest::keyClicks(entry, "9");
  h.app->undo();
  EXPECT_DOUBLE_EQ(h.number("width"), 20);
  EXPECT_EQ(entry->text(), "20");
  entry->clearFocus();  // leaving commits nothing new
  EXPECT_DOUBLE_EQ(h.number("width"), 20);
}

// Down moves 12 to 11.5, so lift steps by 0.5 and Shift moves ten steps: 11.5 − 5 = 6.5.
TEST_F(FormTest, ArrowKeysStepAndShiftStepsTenLimitedToTheRange) {
  NumberEntry* entry = numberField("lift")->entry();
  entry->setFocus();
  QTest::keyClick(entry, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(h.number("lift"), 12);
  EXPECT_EQ(entry->text(), "12,0");
  QTest::keyClick(entry, Qt::Key_Down);
  EXPECT_DOUBLE_EQ(h.number("lift"), 11.5);
  QTest::keyClick(entry, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(h.number("lift"), 6.5);
  EXPECT_EQ(entry->text(), "6,5");
  EXPECT_EQ(entry->cursorPosition(), 3) << "the key's own effect is suppressed";
  // A step from a value between steps lands on the step's decimals.
  type("depth", "12,34");
  entry = numberField("depth")->entry();
  entry->setFocus();
  QTest::keyClick(entry, Qt::Key_Up);
  // The step is added to 12.34 and the result is rounded to the step's one decimal, e.g. 12.34 +
  // 0.5 = 12.84 gives 12.8.
  EXPECT_DOUBLE_EQ(h.number("depth"), 12.8);
}

TEST_F(FormTest, TheSliderFillShowsTheValuesShareOfTheRange) {
  // 40 of 20…60: the accent fill ends at the middle of the track.
  FormSlider* slider = numberField("spread")->slider();
  // A fixed 400 px width keeps the sampling positions clear of the track's ends.
  slider->resize(400, slider->height());
  const QImage image = slider->grab().toImage();
  const int y = image.height() / 2;
  const QColor accent(0xff, 0x7a, 0x1a);
  // Samples the middle pixel row at a share of the width and compares the pixel exactly with the
  // accent colour; 0.45 and 0.55 lie on either side of the fill's end at half the track.
  auto isAccent = [&](double share) { return image.pixelColor(static_cast<int>(share * image.width()), y) == accent; };
  EXPECT_TRUE(isAccent(0.1));
  EXPECT_TRUE(isAccent(0.45));
  EXPECT_FALSE(isAccent(0.55));
  EXPECT_FALSE(isAccent(0.9));
}

TEST_F(FormTest, DraggingTheSliderSetsTheValueAndTheEntryAtOnceAndBuildsEveryStep) {
  NumberField* field = numberField("spread");
  FormSlider* slider = field->slider();
  const int builds = count.builds;
  // Spread 40 sits in the middle of 20…60, so pressing at the slider's centre lands on the handle.
  const QPoint handle(slider->width() / 2, slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, {}, handle);
  QTest::mouseMove(slider, handle + QPoint(slider->width() / 4, 0));
  const double moved = h.number("spread");
  EXPECT_GT(moved, 48);
  // During the drag the entry already shows the value, written with spread's zero decimals.
  EXPECT_EQ(field->entry()->text(), germanNumber(moved, 0));
  QTest::mouseMove(slider, QPoint(slider->width() - 1, slider->height() / 2));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
  EXPECT_DOUBLE_EQ(h.number("spread"), 60);
  EXPECT_EQ(field->entry()->text(), "60");
  // One build per move that changed the value; the press at the handle and the release at the last
  // position change nothing.
  EXPECT_EQ(count.builds, builds + 2);  // the preview follows the hand
  EXPECT_FALSE(h.app->rebuildPending());
}

// The Deckel-Maße rows depend on the lid toggle, so the section is hidden until the toggle turns
// on and is hidden again once it turns off.
TEST_F(FormTest, AGroupWhoseRowsAreAllHiddenHidesItsHeaderUntilOneShows) {
  Section* lidSection = nullptr;
  for (Section* s : h.form->fields()->sections())
    if (s->title() == "Deckel-Maße") lidSection = s;
  ASSERT_NE(lidSection, nullptr);
  EXPECT_FALSE(shown(lidSection)) << "hidden right after building";
  EXPECT_FALSE(shown(h.row("lidH")));

  auto* toggle = h.row("lid")->findChild<ToggleSwitch*>();
  QTest::mouseClick(toggle, Qt::LeftButton);
  // A missing lid value counts as false; after one click it must be true.
  EXPECT_EQ(h.app->values().find("lid") ? std::get<bool>(*h.app->values().find("lid")) : false, true);
  EXPECT_TRUE(shown(lidSection));
  EXPECT_TRUE(shown(h.row("lidH")));
  EXPECT_TRUE(shown(h.row("lidGap")));

  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(shown(lidSection));
}

// Headers show the section titles upper-cased, so Deckel-Maße reads DECKEL-MASSE because ß becomes
// SS.
TEST_F(FormTest, GroupsAppearInTheOrderOfTheirFirstParameter) {
  QStringList titles;
  for (Section* s : h.form->fields()->sections()) titles << s->header()->text();
  EXPECT_EQ(titles, QStringList({"MASSE", "DECKEL", "DECKEL-MASSE", "AUSSEHEN", "FARBE"}));
}

// The colour row builds ten swatches and no drop-down; its name label shows the current option's
// label and each swatch's tooltip its own label. Clicking a swatch stores that option's value and
// leaves exactly one swatch checked. The finish row's options are not colours, so it gets a combo
// box, where Down moves from Weiß to the next option, matt.
TEST_F(FormTest, ColourOptionsAreSwatchesAndAnyOtherValueMakesADropDown) {
  QWidget* color = h.row("color");
  const QList<ColorSwatch*> swatches = color->findChildren<ColorSwatch*>();
  ASSERT_EQ(swatches.size(), 10);
  EXPECT_EQ(color->findChild<QComboBox*>(), nullptr);
  EXPECT_EQ(color->findChild<QLabel*>("swatchName")->text(), "Grau");
  EXPECT_EQ(swatches[3]->toolTip(), "Rot");

  QTest::mouseClick(swatches[3], Qt::LeftButton);
  EXPECT_EQ(textValue(h.app->values(), "color"), "#D8322E");
  EXPECT_EQ(color->findChild<QLabel*>("swatchName")->text(), "Rot");
  int current = 0;
  for (ColorSwatch* s : swatches) current += s->isChecked();
  EXPECT_EQ(current, 1);
  EXPECT_TRUE(swatches[3]->isChecked());

  QWidget* finish = h.row("finish");
  EXPECT_TRUE(finish->findChildren<ColorSwatch*>().isEmpty());
  auto* combo = finish->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "Weiß");
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(textValue(h.app->values(), "finish"), "matt");
}

// The band lists Eigene Maße first and then the presets; End picks the last one, which sets width
// and depth to 80 and redraws the form. Typing 79 matches no preset, so the band falls back to
// Eigene Maße, while 10 by 10 matches Klein: the band follows values typed by hand.
TEST_F(FormTest, ThePresetBandAppliesPresetsAndFollowsTheValues) {
  QComboBox* presets = h.form->presetSelector();
  ASSERT_TRUE(shown(presets));
  ASSERT_EQ(presets->count(), 3);
  EXPECT_EQ(presets->itemText(0), "Eigene Maße");
  EXPECT_EQ(presets->currentText(), "Eigene Maße");

  presets->setFocus();
  QTest::keyClick(presets, Qt::Key_End);  // "Groß"
  EXPECT_DOUBLE_EQ(h.number("width"), 80);
  EXPECT_DOUBLE_EQ(h.number("depth"), 80);
  EXPECT_EQ(h.form->presetSelector()->currentText(), "Groß");
  EXPECT_EQ(numberField("width")->entry()->text(), "80") << "the form is drawn again with the preset's values";

  type("width", "79");
  EXPECT_EQ(h.form->presetSelector()->currentText(), "Eigene Maße");
  type("width", "10");
  type("depth", "10");
  EXPECT_EQ(h.form->presetSelector()->currentText(), "Klein");
}

// Each keystroke in a text row is stored but only marks a rebuild pending, unlike numbers; the
// note row starts as hallo. The secret is kept in the values, yet after a rebuild it must appear
// in no settings entry. In the multi-line label row, Return stores a newline.
TEST_F(FormTest, TextRowsStoreEveryKeystrokeAndSecretsAreTypedHidden) {
  auto* note = h.row("note")->findChild<QLineEdit*>();
  EXPECT_EQ(note->placeholderText(), "Ein Wort");
  note->setFocus();
  QTest::keyClicks(note, "!");
  EXPECT_EQ(textValue(h.app->values(), "note"), "hallo!");
  EXPECT_TRUE(h.app->rebuildPending());

  auto* code = h.row("code")->findChild<QLineEdit*>();
  auto* reveal = h.row("code")->findChild<QPushButton*>("secretToggle");
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(code->echoMode(), QLineEdit::Password);
  EXPECT_EQ(reveal->text(), "Anzeigen");
  code->setFocus();
  QTest::keyClicks(code, "geheim42");
  EXPECT_EQ(textValue(h.app->values(), "code"), "geheim42");
  QTest::mouseClick(reveal, Qt::LeftButton);
  EXPECT_EQ(code->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(reveal->text(), "Verbergen");
  QTest::mouseClick(reveal, Qt::LeftButton);
  EXPECT_EQ(code->echoMode(), QLineEdit::Password);
  EXPECT_EQ(reveal->text(), "Anzeigen");
  h.app->rebuild();
  for (const auto& [key, text] : h.settings.entries()) EXPECT_EQ(text.find("geheim42"), std::string::npos) << key;

  auto* label = h.row("label")->findChild<QPlainTextEdit*>();
  ASSERT_NE(label, nullptr);
  label->setFocus();
  QTest::keyClicks(label, "A");
  QTest::keyClick(label, Qt::Key_Return);
  QTest::keyClicks(label, "B");
  EXPECT_EQ(textValue(h.app->values(), "label"), "A\nB");
}

TEST_F(FormTest, TwoRowsOfOneKeyShowTheSameValue) {
  // The plate's width is "Breite" for rectangles and "Durchmesser" for the
  // circle: switching the shape must show the width typed before.
  TemplateDef plate;
  plate.id = "round";
  plate.name = "Rund";
  plate.params = {
      selectParam("shape", "Form", "Platte", "rect", {{"rect", "Rechteck"}, {"circle", "Kreis"}}),
      numberParam("width", "Breite", "Platte", 86, 15, 300, 1, "mm").when(whenNot("shape", "circle")),
      numberParam("width", "Durchmesser", "Platte", 86, 15, 300, 1, "mm").when(whenIs("shape", {"circle"}))};
  plate.build = box.build;
  h.app->select(plate);
  // rows returns both widgets built for the key, in parameter order; the circle's row is hidden
  // while shape is rect.
  const std::vector<QWidget*> rows = h.form->fields()->rows("width");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(shown(rows[1]));
  NumberEntry* entry = rows[0]->findChild<NumberField*>()->entry();
  entry->setFocus();
  entry->selectAll();
  QTest::keyClicks(entry, "120");
  QTest::keyClick(entry, Qt::Key_Return);
  auto* shape = h.form->fields()->rows("shape").front()->findChild<QComboBox*>();
  shape->setFocus();
  // Down moves shape from rect to circle, swapping which of the two width rows is shown.
  QTest::keyClick(shape, Qt::Key_Down);
  EXPECT_FALSE(shown(rows[0]));
  EXPECT_TRUE(shown(rows[1]));
  EXPECT_EQ(rows[1]->findChild<NumberField*>()->entry()->text(), "120");
  EXPECT_FALSE(shown(h.form->presetSelector())) << "no presets, no band";
}

TEST_F(FormTest, ADragGoesOnWhenTheEditorRedrawsTheForm) {
  // A plate-like template: the editor switches the format as the width
  // passes the height, and draws the form again in the middle of the drag.
  TemplateDef plate;
  plate.id = "plate";
  plate.name = "Platte";
  plate.params = {
      selectParam("format", "Format", "Platte", "landscape", {{"landscape", "Querformat"}, {"portrait", "Hochformat"}}),
      numberParam("width", "Breite", "Platte", 86, 15, 300, 1, "mm"),
      numberParam("height", "Höhe", "Platte", 54, 15, 300, 1, "mm"), textParam("title", "Titel", "Platte", "")};
  plate.build = box.build;
  ElementSupport elements;
  elements.defaults = [] { return ElementList{}; };
  elements.layout = [](const BuildContext&, const ParamValues&, const ElementList& els) { return els; };
  plate.elements = elements;
  h.app->select(plate);
  auto* title = h.row("title")->findChild<QLineEdit*>();
  title->setFocus();
  QTest::keyClicks(title, "halb");
  title->setCursorPosition(2);  // state of the entry that a rebuilt form would lose

  FormSlider* slider = numberField("width")->slider();
  const int forms = h.view.forms;
  auto at = [&](double share) { return QPoint(static_cast<int>(share * slider->width()), slider->height() / 2); };
  // Share of the slider at the default width 86 within 15…300: (86 − 15) / 285 ≈ 0.249, so the
  // press lands on the handle.
  const double x86 = (86.0 - 15) / 285;
  QTest::mousePress(slider, Qt::LeftButton, {}, at(x86));
  QTest::mouseMove(slider, at(0.05));  // about 29 mm: narrower than high
  EXPECT_EQ(textValue(h.app->values(), "format"), "portrait");
  EXPECT_GT(h.view.forms, forms) << "the editor drew the form again";
  EXPECT_EQ(h.row("format")->findChild<QComboBox*>()->currentText(), "Hochformat");
  EXPECT_EQ(numberField("width")->slider(), slider) << "the dragged slider is still there";
  QTest::mouseMove(slider, at(0.02));
  // A share of 0.02 is about 15 + 0.02 × 285 ≈ 20.7 mm.
  EXPECT_LT(h.number("width"), 29) << "and still follows the pointer";
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.02));
  // The title entry is the same widget with its text and cursor unchanged, so the redraw kept the
  // existing widgets.
  EXPECT_EQ(h.row("title")->findChild<QLineEdit*>(), title);
  EXPECT_EQ(title->text(), "halb");
  EXPECT_EQ(title->cursorPosition(), 2);
}

// The parameter label, group title, option labels and hint all contain markup; every QLabel in the
// form must use plain text, and the swatch tooltip escapes the label inside <qt> so it too is
// shown as text.
TEST_F(FormTest, OutsideTextIsNeverReadAsMarkup) {
  TemplateDef hostile;
  hostile.id = "hostile";
  hostile.name = "x";
  hostile.params = {selectParam("c", "<b>Farbe</b>", "<i>Gruppe</i>", "#000000",
                                {{"#000000", "<img src=x>Schwarz"}, {"#FFFFFF", "Weiß"}}),
                    textParam("t", "<a href='x'>Name</a>", "<i>Gruppe</i>").withHint("<h1>Hinweis</h1>")};
  hostile.build = box.build;
  h.app->select(hostile);
  for (QLabel* label : h.form->findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  EXPECT_EQ(h.row("c")->findChild<QLabel*>("swatchName")->text(), "<img src=x>Schwarz");
  EXPECT_EQ(h.row("c")->findChildren<ColorSwatch*>().front()->toolTip(), "<qt>&lt;img src=x&gt;Schwarz</qt>");
}

}  // namespace
}  // namespace kantholz::ui
