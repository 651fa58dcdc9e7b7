/*
 * Helpers behind ShellTest. They load one shared lettering font, open a window and wait for its
 * first build, send keys to the focused widget, and make one recorded width change. The window
 * must be open before editor(), changeWidth or number are used, since each reaches the editor
 * through it.
 */
#include "ui/shell_fixture.h"

#include "lettering/font.h"

namespace kantholz::ui::testing {

const lettering::Font* letteringFont() {
  // The function-local static loads the font once per test process, so every window opened
  // afterwards gets the same pointer.
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  return font.get();
}

std::unique_ptr<MainWindow> ShellTest::openWindow(std::unique_ptr<editor::BuildRunner> runner) {
  auto w = std::make_unique<MainWindow>(settings);
  w->show();
  w->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->startWith(letteringFont(), editor::EditorTiming{5, 20}, std::move(runner));
  // The first build runs on the build thread; tests start from its result.
  EXPECT_TRUE(waitFor([&] { return !w->editor()->building(); }));
  return w;
}

void ShellTest::press(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  QTest::keyClick(target ? target : window.get(), static_cast<Qt::Key>(key), modifiers);
}

void ShellTest::changeWidth(double width) {
  editor().setValue("width", width);
  editor().onParams();
  // The step is recorded only after the build has finished.
  ASSERT_TRUE(waitFor([&] { return !editor().building(); }));
  editor().record();
}

double ShellTest::number(const std::string& key) { return numberValue(editor().values(), key); }

}  // namespace kantholz::ui::testing
