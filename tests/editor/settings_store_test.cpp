/*
 * Checks QSettingsStore, a text key-value store kept in an INI file: values written by one
 * instance are read by a fresh one on the same file, and a failing write throws while its quiet
 * form does not.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "editor/settings_store.h"

namespace kantholz::editor {
namespace {

TEST(QSettingsStore, KeepsTextsAcrossInstances) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.filePath("kantholz.ini").toStdString();
  const std::string record = R"({"values":{"width":86,"text":"Grüße\nZeile"},"elements":[]})";
  {
    QSettingsStore store(file);
    EXPECT_FALSE(store.read("kantholz.v2.plate"));
    store.write("kantholz.v2.plate", record);
    store.write("kantholz.print", "{}");
  }
  QSettingsStore again(file);
  EXPECT_EQ(again.read("kantholz.v2.plate"), record);
  EXPECT_EQ(again.readOr("kantholz.print", "x"), "{}");
  EXPECT_EQ(again.readOr("kantholz.nav.closed", "vorgabe"), "vorgabe");
}

TEST(QSettingsStore, AFailedWriteIsReportedAndIgnoredByTheQuietForm) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A file where the folder of the settings file would have to be.
  const std::string blocker = dir.filePath("datei").toStdString();
  // The settings folder path names this file, so a write cannot create it.
  std::ofstream(blocker) << "x";
  QSettingsStore store(blocker + "/kantholz.ini");
  EXPECT_THROW(store.write("kantholz.print", "{}"), std::runtime_error);
  store.writeQuietly("kantholz.print", "{}");
  EXPECT_EQ(store.readOr("kantholz.v2.box", "vorgabe"), "vorgabe");
}

}  // namespace
}  // namespace kantholz::editor
