// A Kantholz window over the real catalogue and editor, with an in-memory
// settings store and short editor timers.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

#include "common/event_loop.h"
#include "editor/build_runner.h"
#include "editor/settings_store.h"
#include "ui/window/main_window.h"

namespace kantholz::ui::testing {

const lettering::Font* letteringFont();

// Runs the event loop until `done` holds or `limitMs` passed.
inline bool waitFor(const std::function<bool()>& done, int limitMs = 10000) { return test::waitFor(done, limitMs); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { window = openWindow(); }
  void TearDown() override { window.reset(); }

  // Opens the window and waits for the first build; without a runner the
  // builds run on the build thread as in the program.
  std::unique_ptr<MainWindow> openWindow(std::unique_ptr<editor::BuildRunner> runner = nullptr);
  editor::EditorApp& editor() { return *window->editor(); }
  std::string currentId() { return editor().currentTemplate()->id; }
  // Presses a key where the keyboard focus is (or on the window).
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // One recorded editor step: the plate's width.
  void changeWidth(double width);
  double number(const std::string& key);

  editor::MemorySettingsStore settings;
  std::unique_ptr<MainWindow> window;
};

}  // namespace kantholz::ui::testing
