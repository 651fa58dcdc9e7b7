// The undo history on its own: steps, undo and redo, the limit, and what
// counts as a change.
#include <gtest/gtest.h>

#include <string>

#include "editor/undo_history.h"

namespace kantholz::editor {
namespace {

TEST(UndoHistory, UndoAndRedoWalkTheRecordedStates) {
  UndoHistory history;
  EXPECT_FALSE(history.record("a"));  // no state known yet: nothing to go back to
  history.reset("a");
  EXPECT_FALSE(history.record("a"));  // unchanged
  EXPECT_TRUE(history.record("b"));
  EXPECT_TRUE(history.record("c"));
  EXPECT_EQ(history.pastSize(), 2u);

  EXPECT_EQ(history.undo(), "b");
  EXPECT_EQ(history.undo(), "a");
  EXPECT_EQ(history.undo(), std::nullopt);
  EXPECT_TRUE(history.standsOn("a"));
  EXPECT_EQ(history.redo(), "b");
  EXPECT_TRUE(history.canRedo());

  // A new step after an undo drops what was undone.
  EXPECT_TRUE(history.record("d"));
  EXPECT_FALSE(history.canRedo());
  EXPECT_EQ(history.redo(), std::nullopt);
  EXPECT_EQ(history.undo(), "b");
  EXPECT_EQ(history.undo(), "a");
}

TEST(UndoHistory, KeepsTheNewestStepsUpToTheLimit) {
  UndoHistory history;
  history.reset("0");
  for (int i = 1; i <= 150; ++i) history.record(std::to_string(i));
  EXPECT_EQ(history.pastSize(), kHistoryLimit);
  std::string oldest;
  while (auto entry = history.undo()) oldest = *entry;
  EXPECT_EQ(oldest, std::to_string(150 - kHistoryLimit));
}

TEST(UndoHistory, AnUnrecordedChangeCanBeUndoneAndARestatedStateIsNoStep) {
  UndoHistory history;
  history.reset("a");
  EXPECT_FALSE(history.canUndo("a"));
  EXPECT_TRUE(history.canUndo("a changed"));  // waits for its step
  history.restate("a laid out");
  EXPECT_TRUE(history.standsOn("a laid out"));
  EXPECT_EQ(history.pastSize(), 0u);
  EXPECT_FALSE(history.record("a laid out"));
  history.reset("x");
  EXPECT_FALSE(history.canRedo());
  EXPECT_EQ(history.pastSize(), 0u);
}

}  // namespace
}  // namespace kantholz::editor
