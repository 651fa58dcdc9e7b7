// The editor with its real build thread: builds held at a gate show that the
// interface keeps going, that the newest request wins and that a layout
// which lands later fits into the undo history.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <memory>

#include "editor/editor_app.h"
#include "editor/fakes.h"

namespace kantholz::editor {
namespace {

using testing::waitFor;

class BuildThreadTest : public ::testing::Test {
 protected:
  void open(EditorTiming timing = {60000, 60000}) {
    app = std::make_unique<EditorApp>(BuildContext{}, settings, preview, view, toast, timing,
                                      std::make_unique<BuildThread>());
  }
  void TearDown() override {
    probe.gate.open();  // the editor waits for a running build when it goes
    app.reset();
  }
  bool settled() {
    return waitFor([&] { return !app->building(); });
  }
  double number(const std::string& key) const { return numberValue(app->values(), key); }
  void change(const std::string& key, ParamValue value) {
    app->setValue(key, std::move(value));
    app->onParams();
  }
  // The build thread has taken a build and holds it at the gate.
  bool held() {
    return waitFor([&] { return probe.gate.waiting() == 1; });
  }

  testing::TemplateProbe probe;
  TemplateDef box = testing::boxTemplate(probe);
  TemplateDef plate = testing::plateTemplate(probe);
  MemorySettingsStore settings;
  testing::FakePreview preview;
  testing::FakeView view;
  testing::FakeToast toast;
  std::unique_ptr<EditorApp> app;
};

TEST_F(BuildThreadTest, AnOpenedTemplateIsFramedOnItsOwnModel) {
  probe.gate.open();
  open();
  app->select(box);
  ASSERT_TRUE(settled());
  change("width", 90.0);
  app->rebuild();
  ASSERT_TRUE(settled());
  const std::size_t views = preview.views.size();

  probe.gate.close();
  app->select(plate);
  ASSERT_TRUE(held());
  EXPECT_EQ(preview.views.size(), views);  // not yet: the box is still on screen
  probe.gate.open();
  ASSERT_TRUE(settled());

  ASSERT_EQ(preview.views.size(), views + 1);
  EXPECT_EQ(preview.views.back(), "iso");
  EXPECT_EQ(preview.viewedSizes.back().w, app->result()->size.w);
  EXPECT_EQ(preview.viewedSizes.back().h, app->result()->size.h);
  EXPECT_NE(preview.viewedSizes.back().w, 90);
}

TEST_F(BuildThreadTest, ADragShowsEveryFinishedBuildAndEndsOnItsLastValues) {
  open();  // a typing wait that never ends: nothing here may wait for it
  app->select(box);
  ASSERT_TRUE(settled());
  const int builds = probe.builds;
  const std::size_t shown = preview.shown.size();
  const int hidden = view.busyHidden;

  probe.gate.close();
  for (int i = 1; i <= 20; ++i) {
    change("width", 20.0 + i);
    if (i == 1) {
      ASSERT_TRUE(held());  // the first step builds at once
    }
  }
  EXPECT_FALSE(app->rebuildPending());
  EXPECT_TRUE(view.busy);
  probe.gate.open();
  ASSERT_TRUE(settled());

  // The first step's build, then the newest values as soon as the thread
  // was free: the requests in between were never started.
  EXPECT_EQ(probe.builds - builds, 2);
  ASSERT_EQ(preview.shown.size() - shown, 2u);
  EXPECT_EQ(preview.shown[shown].w, 21);  // shown although the values had moved on
  EXPECT_EQ(preview.shown.back().w, 40);
  EXPECT_EQ(app->result()->size.w, 40);
  // The chip stayed up while the shown model was behind and went once.
  EXPECT_FALSE(view.busy);
  EXPECT_EQ(view.busyHidden - hidden, 1);
}

TEST_F(BuildThreadTest, TheHistoryStepWaitsWhileTheModelIsBehindTheValues) {
  open({60000, 50});
  app->select(box);
  ASSERT_TRUE(settled());
  app->record();
  const std::size_t past = app->pastSize();

  // A result comes back and restarts the history's wait; a typed change
  // follows within it, so the model is behind when the wait ends.
  change("width", 30.0);
  ASSERT_TRUE(settled());
  change("note", std::string("neu"));
  QEventLoop loop;
  QTimer::singleShot(150, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(app->pastSize(), past);

  // The build that catches up records both changes as one step.
  QCoro::waitFor(app->finishBuilds());
  ASSERT_TRUE(waitFor([&] { return app->pastSize() == past + 1; }));
  app->undo();
  EXPECT_EQ(number("width"), 20);
  EXPECT_EQ(textValue(app->values(), "note"), "hallo");
}

TEST_F(BuildThreadTest, ASlowBuildHoldsUpNeitherTheEventLoopNorTheFormNorUndo) {
  open({5, 60000});
  app->select(box);
  ASSERT_TRUE(settled());
  change("width", 30.0);
  ASSERT_TRUE(settled());
  app->record();

  probe.gate.close();
  change("width", 50.0);
  ASSERT_TRUE(held());

  // The build is still held: events are handled, the form takes values and
  // undo answers at once.
  bool timerFired = false;
  QTimer::singleShot(0, [&] { timerFired = true; });
  EXPECT_TRUE(waitFor([&] { return timerFired; }));
  change("width", 60.0);
  EXPECT_EQ(number("width"), 60);
  EXPECT_TRUE(view.busy);
  app->undo();
  EXPECT_EQ(number("width"), 30);
  EXPECT_EQ(probe.gate.waiting(), 1);
  EXPECT_EQ(app->result()->size.w, 30);  // nothing has come back yet

  probe.gate.open();
  ASSERT_TRUE(settled());
  EXPECT_EQ(app->result()->size.w, 30);
  EXPECT_FALSE(view.busy);
}

TEST_F(BuildThreadTest, AFailingBuildShowsTheFailureAndKeepsThePreviousModel) {
  open({5, 60000});
  app->select(box);
  ASSERT_TRUE(settled());
  const int models = preview.models;
  const Summary summary = *view.summary;
  const std::string stored = settings.entries().at("kantholz.v2.box");

  probe.fail = true;
  change("width", 70.0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(view.notes, std::vector<std::string>{"Das Modell konnte nicht berechnet werden: Kaputt"});
  EXPECT_EQ(app->result()->size.w, 20);
  EXPECT_EQ(preview.models, models);
  EXPECT_EQ(view.summary->sizeText, summary.sizeText);
  EXPECT_EQ(settings.entries().at("kantholz.v2.box"), stored);
  EXPECT_FALSE(view.busy);

  probe.fail = false;
  change("width", 71.0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(app->result()->size.w, 71);
  EXPECT_EQ(view.notes, std::vector<std::string>{"Hinweis " + std::to_string(probe.builds)});
}

TEST_F(BuildThreadTest, OpeningAnotherTemplateDropsTheResultOfThePreviousOne) {
  open();
  probe.gate.close();
  app->select(box);
  ASSERT_TRUE(held());
  app->select(plate);
  probe.gate.open();
  ASSERT_TRUE(settled());
  EXPECT_EQ(preview.models, 1);
  EXPECT_EQ(preview.lastSize.w, 86);
  EXPECT_EQ(app->result()->size.w, 86);
  EXPECT_FALSE(settings.entries().count("kantholz.v2.box"));  // the box result was never applied
}

TEST_F(BuildThreadTest, FinishBuildsSubmitsAWaitingTypedChangeAndReturnsOnceItIsApplied) {
  open();  // a typing wait that never ends by itself
  app->select(box);
  ASSERT_TRUE(settled());
  app->setValue("width", 45.0);
  change("note", std::string("getippt"));
  EXPECT_TRUE(app->rebuildPending());
  QCoro::waitFor(app->finishBuilds());
  EXPECT_FALSE(app->building());
  EXPECT_EQ(app->result()->size.w, 45);
  EXPECT_NE(settings.entries().at("kantholz.v2.box").find("45"), std::string::npos);
}

TEST_F(BuildThreadTest, ALayoutThatLandsLaterBelongsToTheStateItWasAskedFor) {
  open();
  probe.gate.close();
  app->select(plate);
  // The default elements wait for their layout, which the first build does.
  EXPECT_EQ(app->elements()[1].x(), 0);
  probe.gate.open();
  ASSERT_TRUE(settled());
  EXPECT_EQ(app->elements()[1].x(), 10);
  EXPECT_FALSE(app->canUndo());  // opening is no step of its own

  const std::string id = app->elements()[1].id();
  app->moveElement(id, 3, 3);
  ASSERT_TRUE(settled());
  app->record();
  const std::size_t past = app->pastSize();

  // Undo while the new format is still being laid out, then redo: the
  // format comes back laid out, and the history gains no extra step.
  probe.gate.close();
  change("format", std::string("portrait"));
  ASSERT_TRUE(held());
  app->undo();
  probe.gate.open();
  ASSERT_TRUE(settled());
  EXPECT_EQ(textValue(app->values(), "format"), "landscape");
  EXPECT_EQ(app->elements()[1].x(), 13);

  const int layouts = probe.layouts;
  app->redo();
  ASSERT_TRUE(settled());
  EXPECT_EQ(textValue(app->values(), "format"), "portrait");
  EXPECT_EQ(app->elements()[1].x(), 10);
  EXPECT_EQ(probe.layouts, layouts + 1);
  app->record();
  EXPECT_EQ(app->pastSize(), past + 1);
  EXPECT_FALSE(app->canRedo());
  app->undo();
  ASSERT_TRUE(settled());
  EXPECT_EQ(textValue(app->values(), "format"), "landscape");
  EXPECT_EQ(app->elements()[1].x(), 13);
}

TEST_F(BuildThreadTest, AnElementCompletedWhileItsLayoutRunsKeepsItsMembers) {
  open();
  probe.gate.close();
  app->select(plate);
  ASSERT_TRUE(held());
  PlateElement text = app->elements()[2];
  text.set("align", "center");
  app->completeElement(text);
  probe.gate.open();
  ASSERT_TRUE(settled());
  EXPECT_EQ(app->elements()[2].str("align"), "center");
  EXPECT_EQ(app->elements()[2].x(), 20);  // laid out
}

}  // namespace
}  // namespace kantholz::editor
