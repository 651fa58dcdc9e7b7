// One QApplication for all widget tests. Without a display of its own the
// run uses the offscreen platform; under xvfb-run QT_QPA_PLATFORM=xcb wins.
#include <gtest/gtest.h>
#include <QApplication>

#include "ui/form_fixture.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kantholz::ui::testing::applyTheme(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
