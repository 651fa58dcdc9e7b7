/*
 * Tests of the main window as a whole. They cover its start state as an unsaved plate draft,
 * history buttons tied to the editor, and plain-text display of outside text. They also cover
 * opening and refusing project files, closing while a build is pending, the busy chip's delay,
 * context menus, the loading screen, and the toast's timing, placement and motion. Most tests use
 * ShellTest's window; GateRunner stands in for the build thread where a test must decide when a
 * build ends, and the last tests make their own window or toast.
 */
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "catalogue/catalogue.h"
#include "editor/project_file.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/panels/notes_panel.h"
#include "ui/panels/summary_panel.h"
#include "ui/shell_fixture.h"
#include "ui/window/loading_screen.h"
#include "ui/window/navigation_panel.h"
#include "ui/window/stage.h"

namespace kantholz::ui::testing {
namespace {

using WindowTest = ShellTest;

std::string sorterProject(double cols) {
  // The sorter template is dereferenced unchecked, so it must be in the catalogue; only cols
  // differs from the defaults.
  const TemplateDef& sorter = *findTemplate("sorter");
  ParamValues values = defaultValues(sorter);
  values.set("cols", cols);
  return editor::serializeProject(sorter, values, {});
}

TEST_F(WindowTest, StartsOnThePlateAsADraftWithSummaryAndSizeChip) {
  EXPECT_FALSE(window->isLoading());
  EXPECT_EQ(currentId(), "plate");
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Unbenannt · Kantholz"));
  EXPECT_EQ(window->navigation()->projectLine()->text(), QStringLiteral("Platte / Schild · nicht gespeichert"));
  EXPECT_TRUE(window->navigation()->projectLine()->property("draft").toBool());
  EXPECT_EQ(window->size(), QSize(1360, 860));
  EXPECT_EQ(window->minimumSize(), QSize(1024, 640));
  ASSERT_TRUE(editor().result());
  EXPECT_TRUE(window->stage()->head()->sizeText().endsWith(QStringLiteral(" mm")));
  const QList<QLabel*> values = window->summary()->findChildren<QLabel*>(QStringLiteral("statValue"));
  ASSERT_FALSE(values.empty());
  // The summary's first statValue label must match the size text of the stage head's chip.
  EXPECT_EQ(values.front()->text(), window->stage()->head()->sizeText());
  EXPECT_FALSE(window->stage()->viewBar()->undoButton()->isEnabled());
  EXPECT_FALSE(window->stage()->viewBar()->redoButton()->isEnabled());
}

TEST_F(WindowTest, TheHistoryButtonsFollowTheEditorAndUndoThroughAClick) {
  changeWidth(120);
  ViewBar* bar = window->stage()->viewBar();
  EXPECT_TRUE(bar->undoButton()->isEnabled());
  EXPECT_FALSE(bar->redoButton()->isEnabled());
  // One click undoes the single step, which empties the past and fills the future, so the two
  // buttons swap states.
  QTest::mouseClick(bar->undoButton(), Qt::LeftButton);
  EXPECT_EQ(number("width"), 86);
  EXPECT_FALSE(bar->undoButton()->isEnabled());
  EXPECT_TRUE(bar->redoButton()->isEnabled());
  QTest::mouseClick(bar->redoButton(), Qt::LeftButton);
  EXPECT_EQ(number("width"), 120);
}

TEST_F(WindowTest, OutsideTextIsShownAsPlainText) {
  QTemporaryDir dir;
  // The file name holds markup, so a label that renders rich text would show an image instead of
  // the literal name.
  const QString path = dir.filePath(QStringLiteral("<img src=x>.kantholz"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(sorterProject(3)));
  file.close();
  window->openProjectFile(path);
  EXPECT_EQ(currentId(), "sorter");
  EXPECT_EQ(window->navigation()->projectLine()->text(), QStringLiteral("<img src=x> · nicht gespeichert"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("<img src=x> · Kantholz"));

  window->toast().showMessage(QStringLiteral("<b>x</b>"), false);
  window->renderNotes({"<b>x</b>"});
  // The toast, the note and the confirm dialog each get markup and stay open for the label scan
  // below.
  window->dialogs().confirmAction(QStringLiteral("<b>x</b>"), QStringLiteral("<img src=x>"));

  bool toastSeen = false;
  bool noteSeen = false;
  bool dialogSeen = false;
  // Every QLabel in the window must be plain text, not only the three checked by name, so a new
  // rich-text label anywhere fails the test.
  for (QLabel* label : window->findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText)
        << label->objectName().toStdString() << ": " << label->text().toStdString();
    toastSeen |= label->objectName() == "toastText" && label->text() == "<b>x</b>";
    noteSeen |= label->objectName() == "noteText" && label->text() == "<b>x</b>";
    dialogSeen |= label->objectName() == "dialogText" && label->text() == "<img src=x>";
  }
  EXPECT_TRUE(toastSeen);
  EXPECT_TRUE(noteSeen);
  EXPECT_TRUE(dialogSeen);
}

TEST_F(WindowTest, AWindowTitleShowsTheModificationPlaceholderLiterally) {
  window->openProjectText(QStringLiteral("/tmp/Fach [*].kantholz"), QByteArray::fromStdString(sorterProject(3)));
  window->setWindowModified(false);
  // "[*]" is Qt's placeholder for the modified mark; the widget title has it doubled, while the
  // native window title shows it once as literal text.
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Fach [*][*] · Kantholz"));
  EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Fach [*] · Kantholz"));
}

TEST_F(WindowTest, AProjectFileOpensAsADraftNamedAfterTheFile) {
  // From a Windows path the name after the last backslash is used and the extension dropped
  // whatever its case, giving "Fächer".
  window->openProjectText(QStringLiteral("C:\\Daten\\Fächer.KANTHOLZ"), QByteArray::fromStdString(sorterProject(6)));
  EXPECT_EQ(currentId(), "sorter");
  EXPECT_EQ(number("cols"), 6);
  // The opened project gets no document id, so it stays an unsaved draft.
  EXPECT_FALSE(editor().doc().id);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Fächer · Kantholz"));
  EXPECT_EQ(window->navigation()->projectLine()->text(), QStringLiteral("Fächer · nicht gespeichert"));
}

TEST_F(WindowTest, AProjectFileTheReaderRefusesShowsItsMessageAndChangesNothing) {
  changeWidth(120);
  const std::string snapshot = editor().snapshot();
  const QString title = window->windowTitle();
  struct Case {
    const char* text;
    const char* message;
  };
  // The three refusals are text that is not JSON, a newer format version, and an unknown template
  // whose name is echoed with its markup kept as text.
  const Case cases[] = {
      {"{kaputt", "Die Datei ist kein gültiges Kantholz-Projekt."},
      {R"({"format":"kantholz-projekt","version":2,"template":"sorter"})",
       "Das Projekt wurde mit einer neueren Kantholz-Version gespeichert. Bitte Kantholz aktualisieren."},
      {R"({"format":"kantholz-projekt","version":1,"template":"<b>raumschiff</b>"})",
       "Die Vorlage „<b>raumschiff</b>“ gibt es in dieser Version nicht."},
  };
  for (const Case& c : cases) {
    window->openProjectText(QStringLiteral("/tmp/schild.kantholz"), QByteArray(c.text));
    EXPECT_EQ(window->toast().text(), QString::fromUtf8(c.message));
    EXPECT_FALSE(window->toast().isSuccess());
    EXPECT_EQ(currentId(), "plate");
    // After each refusal the template, values and title are as before, so a failed open must not
    // reset the editor.
    EXPECT_EQ(editor().snapshot(), snapshot);
    EXPECT_EQ(window->windowTitle(), title);
  }
  // A path that does not exist fails at reading, with a message of its own.
  window->openProjectFile(QStringLiteral("/nicht/da.kantholz"));
  EXPECT_EQ(window->toast().text(), QStringLiteral("Öffnen fehlgeschlagen: Die Datei lässt sich nicht lesen."));
  EXPECT_EQ(editor().snapshot(), snapshot);
}

TEST_F(WindowTest, ClosingWaitsForTheBuildOfTheLastChangeSoTheDraftKeepsIt) {
  editor().setValue("width", 140.0);
  editor().onParams();
  // With no runner given, the build runs on the build thread, so it is still pending when close is
  // called.
  ASSERT_TRUE(editor().building());
  window->close();
  EXPECT_TRUE(window->isVisible()) << "held while the build waits or runs";
  ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
  EXPECT_FALSE(editor().building());
  EXPECT_EQ(editor().result()->size.w, 140);
  // The draft stored under this settings key holds the new width, so the close waited for the
  // build before the draft was written.
  EXPECT_NE(settings.readOr("kantholz.v2.plate", "").find("\"width\":140"), std::string::npos);
}

// Runs builds at once until it is told to hold them (a build that never ends).
struct GateRunner : editor::BuildRunner {
  // While hold is true, jobs are parked in held and finish only when the test runs them by hand.
  bool hold = false;
  std::vector<Job> held;
  void submit(Job job) override {
    if (hold) {
      held.push_back(std::move(job));
      return;
    }
    // Otherwise work and completion run at once on the calling thread, so the build ends before
    // onParams returns.
    job.work();
    job.finished();
  }
};

TEST_F(WindowTest, TheBusyChipShowsOnlyOnceABuildTakesLongerThanAMoment) {
  auto runner = std::make_unique<GateRunner>();
  GateRunner* gate = runner.get();
  window = openWindow(std::move(runner));
  StageHead* head = window->stage()->head();

  // A quick build: the chip never shows.
  editor().setValue("width", 100.0);
  editor().onParams();
  // With the gate open the build finished inside onParams, so the head is not busy right after it.
  EXPECT_FALSE(head->isBusy());
  // Waiting past kBusyDelayMs checks that no late chip appears for a build that has already ended.
  QTest::qWait(StageHead::kBusyDelayMs + 50);
  EXPECT_FALSE(head->isBusyShown());

  // A build that takes long: the chip comes after the moment and goes with
  // the result.
  gate->hold = true;
  editor().setValue("width", 110.0);
  editor().onParams();
  EXPECT_TRUE(head->isBusy());
  // The held build makes the head busy, but the chip stays hidden until the delay has passed.
  EXPECT_FALSE(head->isBusyShown());
  ASSERT_TRUE(waitFor([&] { return head->isBusyShown(); }));
  gate->hold = false;
  // std::exchange leaves held empty before the parked jobs run, and any job submitted now runs at
  // once since hold is false.
  for (editor::BuildRunner::Job& job : std::exchange(gate->held, {})) {
    job.work();
    job.finished();
  }
  EXPECT_FALSE(head->isBusy());
  EXPECT_FALSE(head->isBusyShown());
}

TEST_F(WindowTest, AClosingWindowWaitsForABuildNoLongerThanTheLimit) {
  auto runner = std::make_unique<GateRunner>();
  GateRunner* gate = runner.get();
  window = openWindow(std::move(runner));
  // A 300 ms limit keeps the test short; the close must give up on the held build after it.
  window->setCloseLimit(300);
  gate->hold = true;
  editor().setValue("width", 140.0);
  editor().onParams();
  QElapsedTimer clock;
  clock.start();
  window->close();
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
  // The window stayed at least the limit and well under 3 s, then hid with the build still parked.
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_TRUE(editor().building()) << "closed without the build";
  EXPECT_EQ(gate->held.size(), 1u);
}

TEST_F(WindowTest, OnlyTextEntriesOfferAContextMenu) {
  QLineEdit* entry = window->navigation()->searchField();
  auto* row = window->navigation()->findChild<QPushButton*>(QStringLiteral("navRow"));
  int entryMenus = 0;
  int rowMenus = 0;
  for (QWidget* w : {static_cast<QWidget*>(entry), static_cast<QWidget*>(row)})
    w->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(entry, &QWidget::customContextMenuRequested, [&] { ++entryMenus; });
  QObject::connect(row, &QWidget::customContextMenuRequested, [&] { ++rowMenus; });
  for (QWidget* w : {static_cast<QWidget*>(entry), static_cast<QWidget*>(row)}) {
    // The event is sent directly, as a right click at a point inside each widget would be.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &event);
  }
  EXPECT_EQ(entryMenus, 1);
  EXPECT_EQ(rowMenus, 0);
}

TEST(StartTest, TheLoadingScreenCoversTheWindowUntilTheEditorStandsThenALaunchFileOpens) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Fach.KANTHOLZ"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(sorterProject(5)));
  file.close();

  editor::MemorySettingsStore settings;
  // The test builds its own window rather than using ShellTest, so that the loading state before
  // start can be seen.
  MainWindow window(settings);
  window.show();
  EXPECT_TRUE(window.isLoading());
  EXPECT_EQ(window.editor(), nullptr);
  window.start(path);
  // Loading covers the editor's start and the launch file, so this wait allows up to 60 s.
  ASSERT_TRUE(waitFor([&] { return window.editor() && window.editor()->currentTemplate(); }, 60000));
  EXPECT_FALSE(window.isLoading());
  EXPECT_EQ(window.editor()->currentTemplate()->id, "sorter");
  EXPECT_EQ(numberValue(window.editor()->values(), "cols"), 5);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Fach · Kantholz"));
  // The loading screen may go a little after the editor stands, so its removal is waited for too.
  EXPECT_TRUE(waitFor([&] { return !window.findChild<LoadingScreen*>(); }));
}

TEST(ToastTest, ALaterCallReplacesTheTextAndTheToastGoesAfterItsTime) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  constexpr int kShownMs = 400;
  Toast toast(&window, kShownMs);
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  toast.showMessage(QStringLiteral("3MF gespeichert"));
  EXPECT_TRUE(toast.isVisible());
  EXPECT_TRUE(toast.findChild<QLabel*>(QStringLiteral("toastMark"))->isVisible());
  // 5/8 of 400 is 250 ms. The second call comes at about 250 ms, and after another 250 ms the
  // first call's 400 ms is over while the second's end, about 650 ms from the start, is still
  // ahead.
  QTest::qWait(kShownMs * 5 / 8);
  QElapsedTimer sinceSecond;
  sinceSecond.start();
  toast.showMessage(QStringLiteral("Speichern fehlgeschlagen: voll"), false);
  EXPECT_EQ(toast.text(), QStringLiteral("Speichern fehlgeschlagen: voll"));
  // The false argument marks a failure, and the toastMark label shown for the success message is
  // hidden.
  EXPECT_FALSE(toast.findChild<QLabel*>(QStringLiteral("toastMark"))->isVisible());
  QTest::qWait(kShownMs * 5 / 8);
  // The first call's time is over by now; the toast stays for the second
  // one's (a machine that stalled past that proves nothing either way).
  ASSERT_GT(sinceFirst.elapsed(), kShownMs);
  // The check runs only when less than 350 ms passed since the second call, so a stalled machine
  // skips it instead of failing.
  if (sinceSecond.elapsed() < kShownMs - 50) {
    EXPECT_TRUE(toast.isVisible()) << "the second call restarted the time";
  }
  ASSERT_TRUE(waitFor([&] { return !toast.isVisible(); }, 3000));
  // 72 pixels above the lower edge, centred.
  EXPECT_EQ(toast.geometry().bottom() + 1, 600 - 72);
  EXPECT_NEAR(toast.geometry().center().x(), 400, 1);
}

}  // namespace
}  // namespace kantholz::ui::testing

namespace kantholz::ui::testing {
namespace {

TEST(ToastTest, WithMotionItSlidesIntoPlaceAndFadesAway) {
  struct Motion {
    Motion() { Theme::setReducedMotion(false); }
    // The destructor sets reduced motion again on every exit from the test, including a failed
    // ASSERT.
    ~Motion() { Theme::setReducedMotion(true); }
  } motion;
  QWidget window;
  window.resize(800, 600);
  window.show();
  Toast toast(&window, 1500);  // long enough to see the slide end on a loaded machine
  toast.showMessage(QStringLiteral("STL gespeichert"));
  // Right after showMessage the toast sits below its resting edge at 528.
  EXPECT_GT(toast.geometry().bottom() + 1, 600 - 72) << "starts lower";
  // The 1.4 s wait is shorter than the 1.5 s show time, so the slide must end while the toast is
  // still up.
  ASSERT_TRUE(waitFor([&] { return toast.geometry().bottom() + 1 == 600 - 72; }, 1400));
  ASSERT_TRUE(waitFor([&] { return !toast.isVisible(); }, 5000));
}

}  // namespace
}  // namespace kantholz::ui::testing
