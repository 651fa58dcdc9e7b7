// One application for all widget tests, on the offscreen platform unless
// another is asked for, with the real theme and without motion (animations
// end at once, so tests see final states).
#include <gtest/gtest.h>
#include <QApplication>

#include "ui/common/theme.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kantholz::ui::Theme::apply(app);
  kantholz::ui::Theme::setReducedMotion(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
