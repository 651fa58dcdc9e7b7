/*
 * Tests EditorApp with a SynchronousRunner, so each build runs inside the call that asks for it
 * and its effects can be checked on the next line. Each test opens an editor over shared fakes,
 * selects a test template whose TemplateProbe counts builds and layouts and can be made to fail,
 * and then checks what reached the fake preview, view and toast and the in-memory settings store.
 * change() does what the form does on an edit, in the same order. The fixture's long timings mean
 * the typing wait and the history grouping wait fire only where a test waits for them with
 * waitFor.
 */
#include <gtest/gtest.h>

#include <memory>

#include "editor/editor_app.h"
#include "editor/fakes.h"

namespace kantholz::editor {
namespace {

using testing::FakePreview;
using testing::FakeToast;
using testing::FakeView;
using testing::TemplateProbe;
using testing::waitFor;

// Long timers unless a test waits for them: nothing fires behind a test's back.
constexpr EditorTiming kManual{60000, 60000};

// Member order matters: the probe is initialised before the templates that report to it, and app
// comes last, so it is destroyed before the fakes and the settings store it refers to.
class EditorTest : public ::testing::Test {
 protected:
  // Each call replaces app. The new editor is built before the old one goes, and both see the same
  // settings store.
  void open(EditorTiming timing = kManual) {
    app = std::make_unique<EditorApp>(BuildContext{}, settings, preview, view, toast, timing,
                                      std::make_unique<SynchronousRunner>());
  }
  double number(const std::string& key) const { return numberValue(app->values(), key); }
  // Value first, then onParams to start a build or the typing wait, then markPreset, which updates
  // the preset label that PresetsAreMarkedMergedAndCustomChangesNothing reads.
  void change(const std::string& key, ParamValue value) {
    app->setValue(key, std::move(value));
    app->onParams();
    app->markPreset();
  }

  // Declared before box and plate, whose build and layout functions count into it.
  TemplateProbe probe;
  TemplateDef box = testing::boxTemplate(probe);
  TemplateDef plate = testing::plateTemplate(probe);
  MemorySettingsStore settings;
  FakePreview preview;
  FakeView view;
  FakeToast toast;
  std::unique_ptr<EditorApp> app;
};

// Opening renders template, form and elements in that order, builds exactly once and sets the
// oblique view. With nothing changed yet, both undo and redo are disabled and the status line
// marks the unsaved draft.
TEST_F(EditorTest, OpeningRendersInOrderBuildsAndShowsTheObliqueView) {
  open();
  app->select(box);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"template box", "form", "elements"}));
  EXPECT_EQ(probe.builds, 1);
  EXPECT_EQ(preview.views, std::vector<std::string>{"iso"});
  ASSERT_TRUE(app->result());
  EXPECT_FALSE(view.busy);
  EXPECT_FALSE(view.undoEnabled);
  EXPECT_FALSE(view.redoEnabled);
  EXPECT_EQ(view.line.text, "Testkiste · nicht gespeichert");
  EXPECT_TRUE(view.line.draft);
  EXPECT_EQ(view.line.tooltip, "Entwurf: mit „Speichern“ in deinem Konto ablegen");
  EXPECT_EQ(view.window, "Unbenannt · Kantholz");
}

// With {40, 60000}, the typing wait is 40 ms. Number changes skip it and build at once: three
// steps give before + 3, and the last size is 32.
TEST_F(EditorTest, SliderStepsBuildAtOnceAndTypingWaitsForAPause) {
  open({40, 60000});
  app->select(box);
  const int before = probe.builds;
  for (double w : {30.0, 31.0, 32.0}) change("width", w);
  EXPECT_EQ(probe.builds, before + 3);
  EXPECT_EQ(preview.lastSize.w, 32);
  EXPECT_FALSE(view.busy);

  // Every key within the wait restarts it; one build follows the pause.
  for (const char* text : {"h", "ha", "hal"}) change("note", std::string(text));
  // The text key started the wait, so the busy chip is up although no build has run yet.
  EXPECT_TRUE(view.busy);
  EXPECT_EQ(probe.builds, before + 3);
  // Processes events until the 40 ms wait fires. The three keys restarted the wait, so a single
  // build follows, before + 4.
  ASSERT_TRUE(waitFor([&] { return !app->rebuildPending(); }));
  EXPECT_EQ(probe.builds, before + 4);
  EXPECT_FALSE(view.busy);
}

// Each case changes one property of the text element. Text and qrText go to the typing wait, while
// size and align build at once.
TEST_F(EditorTest, AnElementsTextWaitsForAPauseItsOtherPropertiesBuildAtOnce) {
  struct Case {
    const char* key;
    ElementValue value;
    bool waits;
  };
  open();
  app->select(plate);
  for (const Case& c : {Case{"size", 12.0, false}, Case{"text", std::string("Neu"), true},
                        Case{"align", std::string("left"), false}, Case{"qrText", std::string("x"), true}}) {
    const int builds = probe.builds;
    PlateElement e = app->elements()[2];
    e.set(c.key, c.value);
    app->elementChanged(e);
    EXPECT_EQ(app->rebuildPending(), c.waits) << c.key;
    EXPECT_EQ(probe.builds, builds + (c.waits ? 0 : 1)) << c.key;
    // Clears any pending wait, so the next case starts with nothing pending and counts only its
    // own build.
    app->rebuild();
  }
}

// A change not yet recorded by the history timer (pastSize 0) can still be undone. Undo returns
// width to the template's 20 and rebuilds, and redo brings back 50 and its model.
TEST_F(EditorTest, UndoBeforeTheHistoryTimerRevertsExactlyThatChangeAndRedoRestoresIt) {
  open();
  app->select(box);
  change("width", 50.0);
  app->rebuild();
  EXPECT_EQ(app->pastSize(), 0u);
  EXPECT_TRUE(view.undoEnabled);  // not yet recorded, still undoable
  app->undo();
  EXPECT_EQ(number("width"), 20);
  EXPECT_EQ(app->result()->size.w, 20);
  EXPECT_TRUE(view.redoEnabled);
  EXPECT_FALSE(view.undoEnabled);
  app->redo();
  EXPECT_EQ(number("width"), 50);
  EXPECT_EQ(app->result()->size.w, 50);
  EXPECT_FALSE(view.redoEnabled);
}

// The second number in {60000, 60} is the 60 ms grouping wait. Both rebuilds fall inside it and
// become one step, so a single undo resets width and depth together.
TEST_F(EditorTest, RebuildsWithinTheGroupingWaitBecomeOneStep) {
  open({60000, 60});
  app->select(box);
  change("width", 40.0);
  app->rebuild();
  change("depth", 40.0);
  app->rebuild();
  ASSERT_TRUE(waitFor([&] { return app->pastSize() == 1; }));
  app->undo();
  EXPECT_EQ(number("width"), 20);
  EXPECT_EQ(number("depth"), 20);
}

// 101 recorded changes, but the history keeps 100. The step back to the opening width of 20 is
// dropped, so 150 undos, more than there are, end at 10 + 1 × 0.5 = 10.5.
TEST_F(EditorTest, OnlyTheLastHundredStepsCanBeUndone) {
  open();
  app->select(box);
  for (int i = 1; i <= 101; ++i) {
    change("width", 10.0 + i * 0.5);
    app->record();
  }
  EXPECT_EQ(app->pastSize(), 100u);
  for (int i = 0; i < 150; ++i) app->undo();
  EXPECT_EQ(number("width"), 10.5);  // the state after the first change
  EXPECT_FALSE(view.undoEnabled);
}

// Recording depth 33 after an undo clears redo. The later redo then changes nothing: width stays
// 20 and depth 33.
TEST_F(EditorTest, ANewChangeAfterUndoEmptiesRedo) {
  open();
  app->select(box);
  change("width", 40.0);
  app->record();
  app->undo();
  EXPECT_TRUE(app->canRedo());
  change("depth", 33.0);
  app->record();
  EXPECT_FALSE(app->canRedo());
  EXPECT_FALSE(view.redoEnabled);
  app->redo();
  EXPECT_EQ(number("width"), 20);
  EXPECT_EQ(number("depth"), 33);
}

// The element password is part of the snapshot. Applying it and taking a new snapshot gives the
// same text back.
TEST_F(EditorTest, SnapshotsSurviveWritingAndReadingBack) {
  open();
  app->select(plate);
  app->elementChanged([&] {
    PlateElement e = app->elements()[0];
    e.set("password", "geheim");
    return e;
  }());
  const std::string s = app->snapshot();
  app->applySnap(s);
  EXPECT_EQ(app->snapshot(), s);
  EXPECT_EQ(app->elements()[0].password(), "geheim");
}

// Values that match a preset show that preset's name. Width alone at 80 is still custom; width and
// depth at 80 together match "Groß".
TEST_F(EditorTest, PresetsAreMarkedMergedAndCustomChangesNothing) {
  open();
  app->select(box);
  EXPECT_EQ(view.preset, "Eigene Maße");
  change("width", 80.0);
  EXPECT_EQ(view.preset, "Eigene Maße");
  change("depth", 80.0);
  EXPECT_EQ(view.preset, "Groß");  // values that happen to match show the preset

  change("note", std::string("notiz"));
  // Ends the typing wait the note started, so the check below sees only what choosing the custom
  // entry does.
  app->rebuild();
  const ParamValues before = app->values();
  // Choosing the custom entry changes no value and starts no build.
  app->choosePreset("Eigene Maße");
  EXPECT_EQ(app->values(), before);
  EXPECT_FALSE(app->rebuildPending());

  // A preset is merged into the values rather than replacing them: width and depth become 10, the
  // note stays, and the model builds at once.
  app->choosePreset("Klein");
  EXPECT_EQ(number("width"), 10);
  EXPECT_EQ(number("depth"), 10);
  EXPECT_EQ(textValue(app->values(), "note"), "notiz");
  EXPECT_EQ(view.preset, "Klein");
  EXPECT_EQ(app->result()->size.w, 10);
}

// Going from 100 × 50 to portrait swaps the sides to 50 × 100 and lays out once. The form is
// rendered again because the values changed outside it.
TEST_F(EditorTest, PlateFormatSwapsTheSidesAndLaysOutAgain) {
  open();
  app->select(plate);
  change("width", 100.0);
  change("height", 50.0);
  const int layouts = probe.layouts;
  const int forms = view.forms;
  change("format", std::string("portrait"));
  EXPECT_EQ(number("width"), 50);
  EXPECT_EQ(number("height"), 100);
  EXPECT_EQ(probe.layouts, layouts + 1);
  EXPECT_GT(view.forms, forms);
}

// Widening a rectangle from 100 to 200 scales x from 7 to 14. It leaves y, height and the format
// alone and starts no layout.
TEST_F(EditorTest, PlateWidthChangeMovesElementsProportionallyAndNothingElse) {
  open();
  app->select(plate);
  change("width", 100.0);
  change("height", 50.0);
  PlateElement e = app->elements()[1];
  e.set("x", 7.0);
  e.set("y", 3.0);
  app->elementChanged(e);
  const int layouts = probe.layouts;
  change("width", 200.0);
  EXPECT_EQ(app->elements()[1].x(), 14);
  EXPECT_EQ(app->elements()[1].y(), 3);
  EXPECT_EQ(textValue(app->values(), "format"), "landscape");
  EXPECT_EQ(number("height"), 50);
  EXPECT_EQ(probe.layouts, layouts);

  // 300 > 200 flips the format, and y scales by 300 / 50 = 6, from 3 to 18.
  change("height", 300.0);  // taller than wide: the format follows
  EXPECT_EQ(textValue(app->values(), "format"), "portrait");
  EXPECT_EQ(app->elements()[1].y(), 18);

  // Changing the shape lays out again, and with a circle y scales with the width: 200 to 100
  // halves y from 5 to 2.5.
  change("shape", std::string("circle"));
  EXPECT_EQ(probe.layouts, layouts + 1);
  PlateElement moved = app->elements()[1];
  moved.set("y", 5.0);
  app->elementChanged(moved);
  change("width", 100.0);  // a circle scales y with the width too
  EXPECT_EQ(app->elements()[1].y(), 2.5);
}

// Hole and border each lay out again, thickness does not, so the layout count grows by two.
TEST_F(EditorTest, HoleAndBorderLayOutAgain) {
  open();
  app->select(plate);
  const int layouts = probe.layouts;
  change("hole", true);
  change("border", true);
  change("thickness", 3.0);
  EXPECT_EQ(probe.layouts, layouts + 2);
}

// The "code" value is kept out of the stored draft: neither its text nor its key is written.
TEST_F(EditorTest, DraftsAreRememberedWithoutSecretsAndRestored) {
  open();
  app->select(box);
  change("width", 44.0);
  change("code", std::string("1234"));
  app->rebuild();
  const std::string stored = settings.entries().at("kantholz.v2.box");
  EXPECT_EQ(stored.find("1234"), std::string::npos);
  EXPECT_EQ(stored.find("\"code\""), std::string::npos);

  // Destroys the first editor before the second opens, so the second reads only what the store
  // holds. It gets width 44 back and an empty code.
  app = nullptr;
  open();
  app->select(box);
  EXPECT_EQ(number("width"), 44);
  EXPECT_EQ(textValue(app->values(), "code"), "");
}

// The QR password is written to no settings entry, not even after a recorded step.
TEST_F(EditorTest, TheQrPasswordStaysInMemoryOnly) {
  open();
  app->select(plate);
  PlateElement qr = app->elements()[0];
  ASSERT_EQ(qr.kind(), "qr");
  qr.set("password", "streng-geheim");
  app->elementChanged(qr);
  app->rebuild();
  app->record();
  EXPECT_EQ(settings.entries().at("kantholz.v2.plate").find("streng-geheim"), std::string::npos);
  EXPECT_EQ(settings.entries().at("kantholz.v2.plate").find("password"), std::string::npos);

  // The thickness change is unrecorded but undoable. The first undo reverts it, the second reverts
  // the password step, and redo brings the password back from the in-memory history.
  change("thickness", 3.0);
  app->rebuild();
  app->undo();
  app->undo();
  EXPECT_EQ(app->elements()[0].password(), "");
  app->redo();
  EXPECT_EQ(app->elements()[0].password(), "streng-geheim");
}

// A document with an empty list gets the default three elements, laid out (the text element at x
// 20). A remembered draft keeps its empty list. Unreadable stored text falls back to the defaults:
// three elements and width 86.
TEST_F(EditorTest, ElementListsFromDocumentsAndDrafts) {
  open();
  // A document with an empty list gets the default elements, laid out.
  app->select(plate, ProjectContent{{}, ElementList{}});
  ASSERT_EQ(app->elements().size(), 3u);
  EXPECT_EQ(app->elements()[2].x(), 20);
  // A remembered draft with an empty list stays empty.
  settings.write("kantholz.v2.plate", R"({"values":{"width":120},"elements":[]})");
  app->select(plate);
  EXPECT_TRUE(app->elements().empty());
  EXPECT_EQ(number("width"), 120);
  // Unreadable remembered text: defaults.
  settings.write("kantholz.v2.plate", "{kaputt");
  app->select(plate);
  EXPECT_EQ(app->elements().size(), 3u);
  EXPECT_EQ(number("width"), 86);
}

// A store that fails falls back to the defaults. Writes are still attempted, and print settings
// stay in memory though they cannot be written.
TEST_F(EditorTest, BrokenSettingsStoreStartsFromDefaultsAndIgnoresWrites) {
  testing::BrokenSettings broken;
  EditorApp editor(BuildContext{}, broken, preview, view, toast, kManual, std::make_unique<SynchronousRunner>());
  editor.select(box);
  EXPECT_EQ(numberValue(editor.values(), "width"), 20);
  EXPECT_GE(broken.writes, 1);
  editor.setPrintSettings({"multi", "cura", 0.2, 0});
  EXPECT_EQ(editor.printSettings().mode, "multi");
}

// A failed build shows its message as a note. The result, the preview, the summary, the stored
// draft and the history all stay at the width-30 state, and the busy chip goes away.
TEST_F(EditorTest, AFailingBuildKeepsTheModelFiguresAndHistory) {
  open();
  app->select(box);
  change("width", 30.0);
  app->rebuild();
  app->record();
  const std::string stored = settings.entries().at("kantholz.v2.box");
  const Summary summary = *view.summary;
  const int models = preview.models;
  const std::size_t past = app->pastSize();

  probe.fail = true;
  change("width", 60.0);
  app->rebuild();
  EXPECT_EQ(view.notes, std::vector<std::string>{"Das Modell konnte nicht berechnet werden: Kaputt"});
  EXPECT_EQ(app->result()->size.w, 30);
  EXPECT_EQ(preview.models, models);
  EXPECT_EQ(view.summary->sizeText, summary.sizeText);
  EXPECT_EQ(settings.entries().at("kantholz.v2.box"), stored);
  EXPECT_EQ(app->pastSize(), past);
  EXPECT_FALSE(view.busy);
}

// Each case resets the size to 5 and then scales. 0.01 meets each kind's minimum (qr 8, symbol 3,
// text 1.5), while 5 × 60 = 300 and 5 × 1.3 = 6.5 are kept.
TEST_F(EditorTest, ElementOperationsRoundAndKeepMinimumSizes) {
  open();
  app->select(plate);
  const std::string qr = app->elements()[0].id();
  const std::string symbol = app->elements()[1].id();
  const std::string text = app->elements()[2].id();

  struct Case {
    std::string id;
    double factor;
    double size;
  } cases[] = {{qr, 0.01, 8}, {qr, 60, 300}, {symbol, 0.01, 3}, {text, 0.01, 1.5}, {text, 1.3, 6.5}};
  for (const Case& c : cases) {
    PlateElement e = *std::find_if(app->elements().begin(), app->elements().end(),
                                   [&](const PlateElement& x) { return x.id() == c.id; });
    e.set("size", 5.0);
    app->elementChanged(e);
    app->scaleElement(c.id, c.factor);
    const PlateElement& now = *std::find_if(app->elements().begin(), app->elements().end(),
                                            [&](const PlateElement& x) { return x.id() == c.id; });
    EXPECT_DOUBLE_EQ(now.size(), c.size) << c.id << " × " << c.factor;
  }

  const int builds = probe.builds;
  // Builds once. Positions round to one decimal with halves going up: the text laid out at x 20
  // goes to 21.25 and rounds to 21.3, and -1.25 rounds to -1.2, not -1.3.
  app->moveElement(text, 1.25, -1.25);  // halves upwards
  EXPECT_EQ(probe.builds, builds + 1);
  EXPECT_DOUBLE_EQ(app->elements()[2].x(), 21.3);
  EXPECT_DOUBLE_EQ(app->elements()[2].y(), -1.2);

  // The copy gets a new id, sits 4 right of and 4 below the original (25.3, -5.2), and is selected
  // both in the editor and in the preview.
  app->duplicateElement(text);
  ASSERT_EQ(app->elements().size(), 4u);
  const PlateElement& copy = app->elements()[3];
  EXPECT_NE(copy.id(), text);
  EXPECT_DOUBLE_EQ(copy.x(), 25.3);
  EXPECT_DOUBLE_EQ(copy.y(), -5.2);
  EXPECT_EQ(app->selected(), copy.id());
  EXPECT_EQ(preview.selected, copy.id());

  // A new symbol is appended with size 12 and becomes the selection.
  app->addElement("symbol");
  ASSERT_EQ(app->elements().size(), 5u);
  EXPECT_EQ(app->elements()[4].kind(), "symbol");
  EXPECT_EQ(app->elements()[4].size(), 12);
  EXPECT_EQ(app->selected(), app->elements()[4].id());

  const std::string added = app->elements()[4].id();
  // Removing the selected element clears the selection.
  app->removeElement(added);
  EXPECT_EQ(app->elements().size(), 4u);
  EXPECT_FALSE(app->selected());
}

TEST_F(EditorTest, KeysNudgeRemoveAndClearTheSelectedElement) {
  open();
  app->select(plate);
  const std::string id = app->elements()[1].id();
  // With no selection, an arrow key is not handled and returns false.
  EXPECT_FALSE(app->keyPressed(Key::Up, false));  // nothing selected
  app->selectElement(id);
  EXPECT_EQ(preview.selected, id);
  const int builds = probe.builds;
  EXPECT_TRUE(app->keyPressed(Key::Up, false));
  EXPECT_TRUE(app->keyPressed(Key::Right, true));
  EXPECT_TRUE(app->keyPressed(Key::Left, false));
  EXPECT_DOUBLE_EQ(app->elements()[1].x(), 14.5);
  EXPECT_DOUBLE_EQ(app->elements()[1].y(), 0.5);
  // Each handled arrow key builds once, three in all.
  EXPECT_EQ(probe.builds, builds + 3);  // a held key builds as it repeats

  // Escape clears the selection. Backspace removes the element chosen from the preview and clears
  // the selection too.
  EXPECT_TRUE(app->keyPressed(Key::Escape, false));
  EXPECT_FALSE(app->selected());
  app->selectFromPreview(id);
  EXPECT_TRUE(app->keyPressed(Key::Backspace, false));
  EXPECT_EQ(app->elements().size(), 2u);
  EXPECT_FALSE(app->selected());
}

// completeElement stores the element's added members without a build or a pending wait. An id the
// plate does not hold leaves the list unchanged.
TEST_F(EditorTest, ACompletedElementIsStoredWithoutABuild) {
  open();
  app->select(plate);
  const int builds = probe.builds;
  PlateElement text = app->elements()[2];
  text.set("align", "center");
  text.set("lineGap", 45.0);
  app->completeElement(text);
  EXPECT_EQ(app->elements()[2], text);
  EXPECT_FALSE(app->rebuildPending());
  EXPECT_EQ(probe.builds, builds);

  PlateElement stranger = text;  // an id the plate does not hold changes nothing
  stranger.set("id", "fremd");
  const ElementList before = app->elements();
  app->completeElement(stranger);
  EXPECT_EQ(app->elements(), before);
}

// Undo removes the added text element, and a selection pointing at it is cleared.
TEST_F(EditorTest, UndoClearsASelectionWhoseElementIsGone) {
  open();
  app->select(plate);
  app->addElement("text");
  app->record();
  EXPECT_TRUE(app->selected());
  app->undo();
  EXPECT_EQ(app->elements().size(), 3u);
  EXPECT_FALSE(app->selected());
}

// Stored print settings give layers of 0.2 mm and a first layer of 0.28 mm. The colour change goes
// before layer 11, at 0.28 + 10 × 0.2 = 2.28 mm.
TEST_F(EditorTest, SummaryFiguresAndTheColourChangeLine) {
  settings.write("kantholz.print", R"({"layer":0.2,"firstLayer":0.28})");
  open();
  app->select(plate);
  change("width", 100.0);
  change("height", 50.0);
  app->rebuild();
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->sizeText, "100 × 50 × 5 mm");
  const auto& stats = view.summary->stats;
  ASSERT_EQ(stats.size(), 4u);
  EXPECT_EQ(stats[0].label, "Größe");
  EXPECT_EQ(stats[1].value, "10 cm³");  // 100 × 50 × 2 mm³
  EXPECT_EQ(stats[2].value, "≈ 12 g");  // 10 × 1.24
  EXPECT_EQ(stats[3].label, "Farbwechsel");
  EXPECT_EQ(stats[3].value, "Pause vor Schicht 11 · 2,28 mm (0,20 mm Schichten)");
  ASSERT_TRUE(view.print);
  EXPECT_EQ(view.print->guide.fix->label, "Stärke auf 2,08 mm setzen");

  // Applying the suggested thickness sets it to 2.08 and removes the suggestion.
  app->applyPrintValue("thickness", view.print->guide.fix->value);
  EXPECT_EQ(number("thickness"), 2.08);
  EXPECT_FALSE(view.print->guide.fix);

  // Multi mode replaces the pause line with an automatic one and writes the print settings to the
  // store.
  app->setPrintSettings({"multi", "creality", 0.2, 0});
  EXPECT_EQ(view.summary->stats[3].value, "automatisch (Mehrfarbdrucker, 3MF)");
  EXPECT_EQ(parsePrintSettings(settings.entries().at("kantholz.print")).mode, "multi");
}

// A flush relief in pause mode adds a note and blocks flush in the print guide. Switching to multi
// mode clears the note.
TEST_F(EditorTest, FlushPlateInPauseModeAddsTheNote) {
  open();
  app->select(plate);
  change("relief", std::string("flush"));
  app->rebuild();
  ASSERT_FALSE(view.notes.empty());
  EXPECT_EQ(view.notes.back(),
            "Bündige Einlagen brauchen einen Mehrfarbdrucker (z. B. AMS oder MMU). Mit Filamentwechsel per Pause "
            "geht nur „Erhaben“ (siehe „Drucken“).");
  EXPECT_TRUE(view.print->guide.flushBlocked);
  app->setPrintSettings({"multi", "creality", 0.2, 0});
  EXPECT_TRUE(view.notes.empty());
}

// After a rebuild, only the old plate solid is released. The shared markers stay because they are
// still used.
TEST_F(EditorTest, ReplacedSolidsAreReleasedExceptThoseStillUsed) {
  open();
  app->select(plate);
  app->rebuild();
  // The old plate solid (a part and its display entry) goes; the shared markers stay.
  EXPECT_EQ(app->lastReleased(), 1u);
}

// Navigating to the open template neither rebuilds nor drops the document. Another template drops
// the document id and opens that template's draft.
TEST_F(EditorTest, NavigateOpensADraftAndIgnoresTheOpenTemplate) {
  open();
  app->select(box);
  app->setDoc({std::string("doc-1"), "Werkstatt", std::nullopt, 3});
  app->updateTitle();
  EXPECT_EQ(view.line.text, "Werkstatt");
  EXPECT_EQ(view.window, "Werkstatt · Kantholz");
  const int builds = probe.builds;
  app->navigate(box);
  EXPECT_EQ(probe.builds, builds);
  EXPECT_TRUE(app->doc().id);
  app->navigate(plate);
  EXPECT_FALSE(app->doc().id);
  EXPECT_EQ(app->currentTemplate()->id, "plate");
  EXPECT_EQ(view.line.text, "Platte / Schild · nicht gespeichert");
}

}  // namespace
}  // namespace kantholz::editor
