// The local item database: records and cursor survive a reopen, an id keeps
// its place when it is replaced, and file names never leave their folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "library/item_database.h"
#include "support.h"

using namespace kantholz::library;
using namespace kantholz::test;

namespace {

// A file item with every field set away from its default, so the reopen test sees each one come
// back. updatedAt, 1767225600123, is larger than 2^32 and needs 64-bit storage.
LibraryItem fileItem(const std::string& id, const std::string& name) {
  LibraryItem it;
  it.id = id;
  it.name = name;
  it.templateId = "plate";
  it.data = std::make_shared<const Json>(projectRecord("plate", name));
  it.thumb = "data:image/webp;base64,AAAA";
  it.thumbDirty = true;
  it.revision = 4;
  it.updatedAt = 1767225600123;
  it.dirty = true;
  return it;
}

}  // namespace

// Writes in one session and reads in the next. "a" is put and then deleted, and "b" is replaced
// after "f" was added, so all() must give "b" before "f" and nothing else.
TEST(ItemDatabase, RecordsAndCursorSurviveReopen) {
  const QString path = QDir(tempFolder("kantholz-idb")).filePath("a.sqlite");
  {
    auto db = run(ItemDatabase::open(path));
    run(db->put(fileItem("b", "Zweite")));
    run(db->put(fileItem("a", "Erste")));
    LibraryItem folder;
    folder.id = "f";
    folder.kind = ItemKind::Folder;
    folder.name = "Werkstatt";
    run(db->put(folder));
    run(db->put(fileItem("b", "Zweite, umbenannt")));  // replaced: keeps its place
    run(db->del("a"));
    run(db->setMeta("since", "42"));
    // Closing before the block ends means the second open starts from what was written to the
    // file.
    run(db->close());
  }
  auto db = run(ItemDatabase::open(path));
  auto items = run(db->all());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "b");
  EXPECT_EQ(items[0].name, "Zweite, umbenannt");
  EXPECT_EQ(*items[0].data, projectRecord("plate", "Zweite, umbenannt"));
  EXPECT_EQ(items[0].data->begin().key(), "format");  // member order kept
  EXPECT_EQ(items[0].thumb, "data:image/webp;base64,AAAA");
  EXPECT_TRUE(items[0].thumbDirty);
  EXPECT_EQ(items[0].revision, 4);
  EXPECT_EQ(items[0].updatedAt, 1767225600123);
  EXPECT_TRUE(items[0].dirty);
  // An item put without a parent reads back without one, and a folder reads back without a record
  // or a picture.
  EXPECT_FALSE(items[0].parent);
  EXPECT_EQ(items[1].id, "f");
  EXPECT_TRUE(items[1].isFolder());
  EXPECT_FALSE(items[1].data);
  EXPECT_TRUE(items[1].thumb.isEmpty());
  EXPECT_EQ(run(db->getMeta("since")), std::optional<std::string>("42"));
  // A key never set gives nullopt rather than an empty string.
  EXPECT_EQ(run(db->getMeta("other")), std::nullopt);
  run(db->close());
}

TEST(ItemDatabase, UnknownSchemaVersionIsRefused) {
  const QString path = QDir(tempFolder("kantholz-idb")).filePath("b.sqlite");
  {
    auto db = run(ItemDatabase::open(path));
    run(db->close());
  }
  {
    // A newer program's file.
    QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
    // A second connection, named "raw", writes a schema version the code does not know.
    raw.setDatabaseName(path);
    ASSERT_TRUE(raw.open());
    QSqlQuery(raw).exec("PRAGMA user_version=2");
    raw.close();
  }
  // removeDatabase runs after the QSqlDatabase object is gone, since Qt warns about removing a
  // connection that is still in use.
  QSqlDatabase::removeDatabase("raw");
  // Opening a file with an unknown user_version must throw instead of reading it.
  EXPECT_THROW(run(ItemDatabase::open(path)), DatabaseError);
}

TEST(ItemDatabase, ClosedDatabaseRefusesWrites) {
  auto db = run(ItemDatabase::open(QDir(tempFolder("kantholz-idb")).filePath("c.sqlite")));
  run(db->close());
  EXPECT_THROW(run(db->put(fileItem("x", "X"))), DatabaseError);
}

TEST(ItemDatabase, FileNamesStayInTheirFolder) {
  // A name is the shown prefix, the id and ".sqlite"; an empty id gives the offline database.
  EXPECT_EQ(ItemDatabase::fileName("4f0c2a7e-9d1b-4c55-8e2a-0b7d3c1e9f60"),
            "kantholz-projekte-4f0c2a7e-9d1b-4c55-8e2a-0b7d3c1e9f60.sqlite");
  EXPECT_EQ(ItemDatabase::fileName(""), "kantholz-projekte-offline.sqlite");
  // Ids with separators, "..", a drive path or non-ASCII must still give a name with the prefix
  // and no way out of the folder.
  for (const char* hostile : {"../../etc/passwd", "a/b", "..", "C:\\x", "ä"}) {
    const QString name = ItemDatabase::fileName(QString::fromUtf8(hostile));
    EXPECT_TRUE(name.startsWith("kantholz-projekte-")) << hostile;
    EXPECT_FALSE(name.contains('/') || name.contains('\\') || name.contains("..")) << name.toStdString();
  }
  // Distinct ids must map to distinct files, so "a/b" cannot become "a_b" and share its file.
  EXPECT_NE(ItemDatabase::fileName("a/b"), ItemDatabase::fileName("a_b"));
}
