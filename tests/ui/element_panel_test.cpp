// The element panel of the plate in the real window, driven as a user would:
// rows, add / duplicate / delete buttons, the selection, the element editor
// with its property rows, the symbol picker and the keys on the selected
// element.
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "catalogue/catalogue.h"
#include "lettering/symbols.h"
#include "ui/panels/element_panel.h"
#include "ui/panels/form_controls.h"
#include "ui/panels/parameter_form.h"
#include "ui/panels/symbol_picker.h"
#include "ui/shell_fixture.h"

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace kantholz::ui::testing {
namespace {

// The helpers reach the panel through the shown window and reach the element list through the
// editor, so each test can compare what the widgets show with the model behind them.
class ElementPanelTest : public ShellTest {
 protected:
  ElementPanel& panel() { return *window->elementPanel(); }
  const ElementList& elements() { return editor().elements(); }
  // Linear search by id. It throws when the id is missing, so a test fails loudly instead of going
  // on with a wrong element.
  const PlateElement& element(const std::string& id) {
    for (const PlateElement& e : elements())
      if (e.id() == id) return e;
    throw std::runtime_error("no element " + id);
  }
  // Uses at(), so an index past the current row count throws instead of reading past the end.
  ElementRow* rowAt(std::size_t i) { return panel().rows().at(i); }
  // A click on the row's caption, as a user would click the row.
  void clickRow(ElementRow* row) {
    // The click lands 5 px from the caption's left edge and at half its height, which keeps it on
    // the caption and away from the row's buttons. An ASSERT inside a void helper only leaves the
    // helper, not the calling test.
    auto* caption = row->findChild<QWidget*>(QStringLiteral("elementCaption"));
    ASSERT_TRUE(caption);
    QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(5, caption->height() / 2));
  }
  void settle() {
    // Tests call this before they read build results or compare solids, because those are only
    // complete once the editor stops building.
    ASSERT_TRUE(waitFor([&] { return !editor().building(); }));
  }
  // Opens the plate with these elements.
  void openPlate(ElementList els) {
    // Replaces the current plate with the first catalogue template, an empty first member of
    // ProjectContent and the given elements, then waits for the build to finish.
    editor().select(catalogue().front(), editor::ProjectContent{{}, std::move(els)});
    settle();
  }
  // Reads the IdRole of every model row in model order, which gives exactly what the grid shows
  // after filtering.
  QStringList shownSymbols() {
    QStringList ids;
    SymbolListModel* model = panel().symbolPicker()->model();
    for (int i = 0; i < model->rowCount(); ++i) ids << model->index(i).data(SymbolListModel::IdRole).toString();
    return ids;
  }
  // The category is set first and the entry is cleared, so no query left over from an earlier call
  // takes part. The text is then typed key by key, as a user would. Category 0 is "Alle
  // Kategorien".
  void search(const QString& text, int category = 0) {
    SymbolPicker* picker = panel().symbolPicker();
    picker->categoryList()->setCurrentIndex(category);
    picker->searchEntry()->clear();
    QTest::keyClicks(picker->searchEntry(), text);
  }
  // Returns null unless exactly one row exists for the key, so a missing or repeated key makes an
  // ASSERT_TRUE on the result fail.
  NumberField* numberRow(const std::string& key) {
    const std::vector<QWidget*> rows = panel().fields()->rows(key);
    return rows.size() == 1 ? rows.front()->findChild<NumberField*>() : nullptr;
  }
};

// A minimal symbol record at the origin with no rotation and size 12. The symbol id is not
// checked, so an unknown one can be used on purpose.
PlateElement symbolElement(const std::string& id, const std::string& symbol) {
  return {{"id", id},        {"kind", std::string("symbol")}, {"x", 0.0}, {"y", 0.0}, {"rot", 0.0}, {"size", 12.0},
          {"symbol", symbol}};
}

TEST_F(ElementPanelTest, TheDefaultPlateListsItsElementsAboveTheForm) {
  ASSERT_TRUE(panel().isVisible());
  auto* body = window->inspectorBody()->layout();
  // The panel's index in the inspector body's layout is lower than the form's, so the panel sits
  // above the form.
  EXPECT_LT(body->indexOf(&panel()), body->indexOf(window->form()));

  ASSERT_EQ(panel().rows().size(), 3u);
  const struct {
    const char* caption;
    const char* kind;
  } expected[] = {{"WLAN: Mein Gastnetz", "QR-Code"}, {"WLAN", "Symbol"}, {"Gast-WLAN", "Text"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Row i carries the id of element i, so the rows follow the order of the list.
    EXPECT_EQ(rowAt(i)->id(), elements()[i].id());
    EXPECT_EQ(rowAt(i)->caption(), QString::fromUtf8(expected[i].caption));
    EXPECT_EQ(rowAt(i)->kindName(), QString::fromUtf8(expected[i].kind));
    EXPECT_EQ(rowAt(i)->duplicateButton()->toolTip(), QStringLiteral("Duplizieren"));
    EXPECT_EQ(rowAt(i)->deleteButton()->toolTip(), QString::fromUtf8("Löschen"));
    EXPECT_FALSE(rowAt(i)->isSelected());
  }
  EXPECT_EQ(panel().listSection()->header()->text(), QStringLiteral("ELEMENTE"));
  EXPECT_EQ(panel().addButton("text")->text(), QStringLiteral("Text"));
  EXPECT_EQ(panel().addButton("qr")->text(), QStringLiteral("QR-Code"));
  EXPECT_EQ(panel().addButton("symbol")->text(), QStringLiteral("Symbol"));
  EXPECT_EQ(panel().addButton("text")->width(), panel().addButton("symbol")->width());
  EXPECT_EQ(panel().autoLayoutButton()->text(), QStringLiteral("Automatisch anordnen"));
  EXPECT_EQ(panel().hint()->text(),
            QString::fromUtf8("Elemente in der Vorschau anklicken und ziehen. Mausrad über dem gewählten Element "
                              "ändert die Größe, Entf löscht es."));
  EXPECT_FALSE(panel().emptyLine()->isVisible());
  EXPECT_FALSE(panel().editorSection()->isVisible());

  // Every row deleted: the empty line.
  while (!panel().rows().empty()) panel().rows().front()->deleteButton()->click();
  // The loop always clicks the current first row, because each click removes that row and the rows
  // are drawn again.
  EXPECT_TRUE(elements().empty());
  EXPECT_TRUE(panel().emptyLine()->isVisible());
  EXPECT_EQ(panel().emptyLine()->text(), QString::fromUtf8("Noch keine Elemente. Füge oben welche hinzu."));
}

TEST_F(ElementPanelTest, AddButtonsAppendAndSelectAnElementOfTheirKind) {
  const struct {
    const char* kind;
    const char* caption;
    const char* editor;
    bool picker;
  } cases[] = {{"text", "Neuer Text", "TEXT BEARBEITEN", false},
               {"qr", "https://", "QR-CODE BEARBEITEN", false},
               {"symbol", "Stern", "SYMBOL BEARBEITEN", true}};
  // The count is read fresh on each pass, so the three adds pile up; every earlier row must lose
  // its selection to the newly added one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::size_t count = elements().size();
    QTest::mouseClick(panel().addButton(c.kind), Qt::LeftButton);
    ASSERT_EQ(elements().size(), count + 1);
    const PlateElement& added = elements().back();
    EXPECT_EQ(added.kind(), c.kind);
    EXPECT_EQ(editor().selected(), added.id());
    ASSERT_EQ(panel().rows().size(), count + 1);
    EXPECT_TRUE(panel().rows().back()->isSelected());
    EXPECT_EQ(panel().rows().back()->caption(), QString::fromUtf8(c.caption));
    EXPECT_TRUE(panel().editorSection()->isVisible());
    EXPECT_EQ(panel().editorSection()->header()->text(), QString::fromUtf8(c.editor));
    EXPECT_EQ(panel().symbolPicker()->isVisible(), c.picker);
    for (std::size_t i = 0; i < count; ++i) EXPECT_FALSE(rowAt(i)->isSelected());
  }
}

TEST_F(ElementPanelTest, ARowClickSelectsAndASecondClickOnTheSameRowDeselects) {
  // On the default plate, index 0 is the QR code and index 2 is the text, as the first test shows.
  const std::string qr = elements()[0].id();
  const std::string text = elements()[2].id();
  clickRow(rowAt(0));
  EXPECT_EQ(editor().selected(), qr);
  EXPECT_TRUE(rowAt(0)->isSelected());
  EXPECT_EQ(panel().editorSection()->header()->text(), QStringLiteral("QR-CODE BEARBEITEN"));

  clickRow(rowAt(2));
  EXPECT_EQ(editor().selected(), text);
  EXPECT_FALSE(rowAt(0)->isSelected());
  EXPECT_TRUE(rowAt(2)->isSelected());

  // A second click on the already selected row acts as a toggle and clears the selection instead
  // of keeping it.
  clickRow(rowAt(2));
  EXPECT_FALSE(editor().selected());
  EXPECT_FALSE(rowAt(2)->isSelected());
  EXPECT_FALSE(panel().editorSection()->isVisible());
}

TEST_F(ElementPanelTest, DuplicateAndDeleteActOnTheirRow) {
  const PlateElement symbol = elements()[1];
  rowAt(1)->duplicateButton()->click();
  ASSERT_EQ(elements().size(), 4u);
  const PlateElement& copy = elements()[3];
  EXPECT_NE(copy.id(), symbol.id());
  EXPECT_EQ(copy.symbol(), symbol.symbol());
  // A copy is offset by +4 in x and −4 in y from its source and is appended at the end of the
  // list.
  EXPECT_DOUBLE_EQ(copy.x(), symbol.x() + 4);
  EXPECT_DOUBLE_EQ(copy.y(), symbol.y() - 4);
  EXPECT_EQ(editor().selected(), copy.id());
  EXPECT_TRUE(rowAt(3)->isSelected());
  EXPECT_EQ(rowAt(3)->caption(), QStringLiteral("WLAN"));

  // Deleting the selected element clears the selection.
  rowAt(3)->deleteButton()->click();
  ASSERT_EQ(elements().size(), 3u);
  EXPECT_FALSE(editor().selected());
  EXPECT_FALSE(panel().editorSection()->isVisible());
  // Deleting another keeps the rows in step with the list.
  rowAt(0)->deleteButton()->click();
  ASSERT_EQ(panel().rows().size(), 2u);
  // With the QR code at index 0 gone, the symbol moves up to index 0 and the text to index 1.
  EXPECT_EQ(rowAt(0)->id(), symbol.id());
  EXPECT_EQ(rowAt(1)->caption(), QStringLiteral("Gast-WLAN"));
}

TEST_F(ElementPanelTest, SelectingCompletesTheRecordWithTheRowDefaultsWithoutABuild) {
  settle();
  const PlateElement text = elements()[2];
  ASSERT_FALSE(text.has("align"));
  ASSERT_FALSE(text.has("wrapW"));
  // The solid is captured before the click, so sameAs below shows that filling in the defaults did
  // not rebuild the plate.
  const geo::Solid built = editor().result()->parts.front().solid;

  clickRow(rowAt(2));
  const PlateElement& completed = element(text.id());
  EXPECT_EQ(completed.str("align"), "center");
  EXPECT_EQ(completed.number("lineGap"), 45);
  EXPECT_EQ(completed.flag("autoWrap", true), false);
  EXPECT_EQ(completed.number("wrapW"), 76);  // round(86 − 10)
  EXPECT_EQ(completed.text(), "Gast-WLAN");
  // The short wait gives any rebuild the click might have queued time to show up before it is
  // checked.
  QTest::qWait(50);
  EXPECT_FALSE(editor().rebuildPending());
  EXPECT_TRUE(editor().result()->parts.front().solid.sameAs(built));
}

TEST_F(ElementPanelTest, AQrRecordWithoutItsModeIsBuiltAgainOnceItsRowsFillItIn) {
  // Built as a link while `qrMode` is missing; the rows start at Wi-Fi, so
  // the picture must follow what the form shows.
  PlateElement qr{{"id", std::string("q1")},
                  {"kind", std::string("qr")},
                  {"x", 0.0},
                  {"y", 0.0},
                  {"rot", 0.0},
                  {"size", 30.0},
                  {"qrText", std::string("https://example.org")}};
  openPlate({qr});
  clickRow(rowAt(0));
  EXPECT_EQ(element("q1").str("qrMode"), "wifi");
  // Unlike the text defaults, filling in qrMode changes what is built, so selecting this record
  // starts a build.
  EXPECT_TRUE(editor().building());
  EXPECT_EQ(rowAt(0)->caption(), QStringLiteral("WLAN: ohne Namen"));
}

TEST_F(ElementPanelTest, EditingAPropertyRefreshesTheCaptionAndSchedulesABuild) {
  settle();
  clickRow(rowAt(2));
  const std::vector<QWidget*> rows = panel().fields()->rows("text");
  ASSERT_EQ(rows.size(), 1u);
  auto* area = rows.front()->findChild<QPlainTextEdit*>();
  ASSERT_TRUE(area);
  // The rows stand without a group header.
  EXPECT_TRUE(panel().fields()->sections().front()->header() == nullptr);
  area->setFocus();
  area->selectAll();
  // selectAll makes the typing replace the whole text, and Return inserts a line break in the
  // plain text edit.
  QTest::keyClicks(area, QStringLiteral("  Hallo"));
  QTest::keyClick(area, Qt::Key_Return);
  QTest::keyClicks(area, QStringLiteral("Welt"));
  EXPECT_EQ(element(rowAt(2)->id()).text(), "  Hallo\nWelt");
  // The caption drops the leading spaces and shows only the first line.
  EXPECT_EQ(rowAt(2)->caption(), QStringLiteral("Hallo"));
  EXPECT_TRUE(editor().rebuildPending());
}

TEST_F(ElementPanelTest, AnEditKeepsWhatTheEditorChangedSinceThePanelWasDrawn) {
  settle();
  clickRow(rowAt(1));
  const std::string id = rowAt(1)->id();
  const double x = element(id).x();
  ASSERT_NE(x, 0);
  // A wider plate scales the positions without drawing the panel again.
  editor().setValue("width", 172.0);
  editor().onParams();
  // Doubling the width doubles x, so the positions scale in proportion to the width.
  ASSERT_DOUBLE_EQ(element(id).x(), 2 * x);

  NumberEntry* entry = numberRow("size")->entry();
  entry->setFocus();
  entry->selectAll();
  QTest::keyClicks(entry, QStringLiteral("20"));
  QTest::keyClick(entry, Qt::Key_Return);
  // The size edit must merge into the current record: x keeps its scaled value and does not fall
  // back to the value from when the panel was drawn.
  EXPECT_EQ(element(id).size(), 20);
  EXPECT_DOUBLE_EQ(element(id).x(), 2 * x);

  search(QStringLiteral("anker"));
  const QRect cell = panel().symbolPicker()->grid()->visualRect(panel().symbolPicker()->model()->index(0));
  QTest::mouseClick(panel().symbolPicker()->grid()->viewport(), Qt::LeftButton, {}, cell.center());
  // The symbol picked in the grid must likewise keep both the new size and the scaled x.
  EXPECT_EQ(element(id).symbol(), "anchor");
  EXPECT_EQ(element(id).size(), 20);
  EXPECT_DOUBLE_EQ(element(id).x(), 2 * x);
}

TEST_F(ElementPanelTest, LongAndMarkupCaptionsStayPlainAndInsideTheInspector) {
  settle();
  clickRow(rowAt(2));
  auto* area = panel().fields()->rows("text").front()->findChild<QPlainTextEdit*>();
  const QString text =
      QStringLiteral("<b>Ein sehr langer Text</b> für ein Schild, der in keine Zeile passt &amp; mehr");
  area->setPlainText(text);
  QCoreApplication::processEvents();
  // The caption equals the text exactly, markup and entity included, so it is shown as plain text.
  EXPECT_EQ(rowAt(2)->caption(), text);
  // The long caption must neither widen the inspector nor push the delete button out of the row.
  EXPECT_LE(window->inspectorBody()->width(), 352);
  EXPECT_LE(rowAt(2)->geometry().right(), panel().width());
  EXPECT_TRUE(rowAt(2)->deleteButton()->isVisible());
  EXPECT_LE(rowAt(2)->deleteButton()->geometry().right(), rowAt(2)->width());
}

TEST_F(ElementPanelTest, ThePickerFiltersByCategoryAndAccentFreeTextOverLabelAndId) {
  QTest::mouseClick(panel().addButton("symbol"), Qt::LeftButton);
  SymbolPicker* picker = panel().symbolPicker();
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->searchEntry()->placeholderText(), QStringLiteral("Symbol suchen"));
  QComboBox* categories = picker->categoryList();
  ASSERT_EQ(categories->count(), 9);
  EXPECT_EQ(categories->itemText(0), QStringLiteral("Alle Kategorien"));
  EXPECT_EQ(categories->itemText(3), QString::fromUtf8("Haus & Räume"));
  EXPECT_EQ(categories->itemText(8), QStringLiteral("Sicherheit & Hinweise"));
  // With no query and category 0 the grid shows the whole symbol table.
  EXPECT_EQ(shownSymbols().size(), 287);

  const struct {
    const char* query;
    int category;
    std::vector<const char*> expected;  // exactly these, in table order; empty: none
    int count;                          // or only how many
  } cases[] = {
      {"hakchen", 0, {"check_circle"}, -1},
      {"  HÄKCHEN ", 0, {"check_circle"}, -1},
      {"circle", 0, {"check_circle", "add_circle", "remove_circle"}, -1},
      {"arrow forward", 0, {"arrow_forward"}, -1},
      {"pfeil r", 0, {"arrow_forward", "arrow_downward"}, -1},
      {"rechts pfeil", 0, {}, -1},  // one piece, not words
      {"", 2, {}, 24},              // Pfeile
      {"circle", 2, {}, -1},
      {"hand", 8, {"mobile_off", "front_hand", "back_hand", "clean_hands"}, -1},  // "Handy aus" too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + std::to_string(c.category));
    search(QString::fromUtf8(c.query), c.category);
    const QStringList shown = shownSymbols();
    // A count of −1 selects the exact ordered list; a count of 0 or more checks only how many
    // symbols are shown.
    if (c.count >= 0) {
      EXPECT_EQ(shown.size(), c.count);
    } else {
      QStringList expected;
      for (const char* id : c.expected) expected << QString::fromLatin1(id);
      EXPECT_EQ(shown, expected);
    }
    // The grid and the empty label are shown in turn: exactly one of them is visible.
    const bool none = shown.isEmpty();
    EXPECT_EQ(picker->grid()->isVisible(), !none);
    EXPECT_EQ(picker->emptyLabel()->isVisible(), none);
    if (none) {
      EXPECT_EQ(picker->emptyLabel()->text(), QStringLiteral("Kein Symbol gefunden."));
    }
  }
}

TEST_F(ElementPanelTest, TheGridShowsButtonsOfAtLeast36PixelsAndScrollsBeyond236) {
  QTest::mouseClick(panel().addButton("symbol"), Qt::LeftButton);
  SymbolGrid* grid = panel().symbolPicker()->grid();
  // With the full list the grid stays at most 236 px high, so it must scroll, which the maximum
  // above 0 shows.
  EXPECT_LE(grid->height(), 236);
  EXPECT_GE(grid->gridSize().width(), 40);
  EXPECT_GT(grid->verticalScrollBar()->maximum(), 0);
  // One symbol: one row, no scrolling.
  search(QStringLiteral("hakchen"));
  QCoreApplication::processEvents();
  // With one match the grid shrinks to one cell plus at most 4 px, leaving nothing to scroll.
  EXPECT_LE(grid->height(), grid->gridSize().height() + 4);
  EXPECT_EQ(grid->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QString::fromUtf8("Häkchen"));
}

TEST_F(ElementPanelTest, ChoosingASymbolMovesTheMarkAndUpdatesTheRowAndThePlate) {
  QTest::mouseClick(panel().addButton("symbol"), Qt::LeftButton);
  settle();
  const std::string id = elements().back().id();
  SymbolPicker* picker = panel().symbolPicker();
  SymbolListModel* model = picker->model();
  // A new symbol element starts as the star, which matches the "Stern" caption of the add test.
  EXPECT_TRUE(model->indexOf("star").data(SymbolListModel::CurrentRole).toBool());
  const QImage star = panel().rows().back()->iconImage();

  search(QStringLiteral("hakchen"));
  SymbolGrid* grid = picker->grid();
  const QRect cell = grid->visualRect(model->index(0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

  EXPECT_EQ(element(id).symbol(), "check_circle");
  EXPECT_TRUE(model->index(0).data(SymbolListModel::CurrentRole).toBool());
  EXPECT_EQ(panel().rows().back()->caption(), QString::fromUtf8("Häkchen"));
  const QImage shown = panel().rows().back()->iconImage();
  EXPECT_NE(shown, star);
  // The row icon must be exactly the accent-coloured icon of the chosen symbol at the row's icon
  // size and scale 1.
  EXPECT_EQ(shown, symbolIcon(*lettering::findSymbol("check_circle"), QStringLiteral("accent"))
                       .pixmap(QSize(ElementRow::kIconSize, ElementRow::kIconSize), 1.0)
                       .toImage());
  EXPECT_TRUE(editor().building());
  settle();
  // The search stays while the same element is edited.
  EXPECT_EQ(picker->searchEntry()->text(), QStringLiteral("hakchen"));
  // The built result keeps bounds per element id, and the new symbol must have an entry there.
  ASSERT_TRUE(editor().result()->bounds.count(id));
  EXPECT_NEAR(editor().result()->bounds.at(id).w, 10, 0.5);  // 20 of 24 units at 12 mm
}

TEST_F(ElementPanelTest, AnUnknownSymbolShowsTheStarAndItsKnownSymbolItself) {
  openPlate({symbolElement("a", "gibt_es_nicht"), symbolElement("b", "anchor")});
  const QImage star =
      elementKindIcon("symbol").pixmap(QSize(ElementRow::kIconSize, ElementRow::kIconSize), 1.0).toImage();
  // An id missing from the table falls back to the caption "Symbol" and the generic kind icon.
  EXPECT_EQ(rowAt(0)->caption(), QStringLiteral("Symbol"));
  EXPECT_EQ(rowAt(0)->iconImage(), star);
  EXPECT_EQ(rowAt(1)->caption(), QStringLiteral("Anker"));
  const QImage anchor = rowAt(1)->iconImage();
  EXPECT_NE(anchor, star);
  EXPECT_GT(anchor.pixelColor(9, 2).alpha(), 0) << "the ring at the top of the anchor";

  // Selected, the picker marks nothing.
  clickRow(rowAt(0));
  SymbolListModel* model = panel().symbolPicker()->model();
  // No model row is marked current, because the unknown id matches no symbol in the table.
  for (int i = 0; i < model->rowCount(); ++i)
    ASSERT_FALSE(model->index(i).data(SymbolListModel::CurrentRole).toBool()) << i;
}

TEST_F(ElementPanelTest, SymbolsAreDrawnWithTheFillRuleTheyAskFor) {
  int evenOdd = 0;
  for (const lettering::Symbol& s : lettering::symbolTable()) {
    const QPainterPath path = symbolPath(s);
    // Odd-even fill is used exactly when the symbol asks for it, and winding fill otherwise.
    EXPECT_EQ(path.fillRule(), s.evenOdd ? Qt::OddEvenFill : Qt::WindingFill) << s.id;
    EXPECT_FALSE(path.isEmpty()) << s.id;
    evenOdd += s.evenOdd ? 1 : 0;
  }
  // Pins how many symbols in the table ask for odd-even fill.
  EXPECT_EQ(evenOdd, 4);
  // The outline stays in its 24-unit box, y down (the house's roof at the top).
  const QRectF box = symbolPath(*lettering::findSymbol("home")).boundingRect();
  EXPECT_GE(box.top(), 0);
  EXPECT_LE(box.bottom(), 24);
  EXPECT_LT(box.top(), 4);
}

TEST_F(ElementPanelTest, KeysMoveAndClearTheElementARowClickSelected) {
  settle();
  const PlateElement text = elements()[2];
  clickRow(rowAt(2));
  ASSERT_EQ(editor().selected(), text.id());
  auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("inspectorScroll"));
  QScrollBar* bar = scroll->verticalScrollBar();
  // The inspector is scrolled to 40 first so the test can show that the arrow keys do not scroll
  // it.
  ASSERT_GT(bar->maximum(), 40);
  bar->setValue(40);

  // Right, then Left twice, nets one step left, which moves x by −0.5. Shift+Up moves y by +5.
  press(Qt::Key_Right);
  press(Qt::Key_Up, Qt::ShiftModifier);
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  // The expected values are rounded to one decimal, as the element stores them. For example, x
  // 10.3 gives 9.8.
  const auto tenth = [](double v) { return std::floor(v * 10 + 0.5) / 10; };
  EXPECT_DOUBLE_EQ(element(text.id()).x(), tenth(text.x() - 0.5));
  EXPECT_DOUBLE_EQ(element(text.id()).y(), tenth(text.y() + 5));
  ASSERT_TRUE(numberRow("y"));
  // The y field follows moves made with the keys.
  EXPECT_DOUBLE_EQ(numberRow("y")->value(), element(text.id()).y());
  EXPECT_EQ(bar->value(), 40) << "the inspector keeps its scroll position";

  press(Qt::Key_Escape);
  EXPECT_FALSE(editor().selected());
  EXPECT_FALSE(panel().editorSection()->isVisible());

  clickRow(rowAt(2));
  // Delete removes the element selected again by the row click.
  press(Qt::Key_Delete);
  EXPECT_EQ(elements().size(), 2u);
  EXPECT_EQ(panel().rows().size(), 2u);
}

TEST_F(ElementPanelTest, AutomaticLayoutPutsAMovedElementBack) {
  settle();
  const PlateElement symbol = elements()[1];
  // The symbol is moved by 10 in x and −7 in y so that the automatic layout has something to put
  // back.
  editor().moveElement(symbol.id(), 10, -7);
  ASSERT_NE(element(symbol.id()).x(), symbol.x());
  QTest::mouseClick(panel().autoLayoutButton(), Qt::LeftButton);
  settle();  // the layout runs in the build
  EXPECT_NEAR(element(symbol.id()).x(), symbol.x(), 1e-6);
  EXPECT_NEAR(element(symbol.id()).y(), symbol.y(), 1e-6);
}

TEST_F(ElementPanelTest, TemplatesWithoutElementsShowNoPanel) {
  // This template has no elements, so the panel hides. Going back to the first template shows it
  // again with one row per element.
  editor().navigate(*findTemplate("lid-box"));
  EXPECT_FALSE(panel().isVisible());
  editor().navigate(catalogue().front());
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(panel().rows().size(), elements().size());
}

}  // namespace
}  // namespace kantholz::ui::testing
