/*
 * Builds the data the library benchmarks run on. libraryOf writes a local SQLite library:
 * ItemDatabase first creates the database file, then the items table is filled directly in one
 * transaction with 20 folders and count − 20 plate files, each with a JSON project record from
 * plateRecord and the same WebP preview from previewPicture. RemoteLibrary uploads kPulled such
 * files to a test server, once per process through the function-local static in remoteLibrary.
 * StallMeter, between start and stop, records the longest wall-clock gap between turns of the
 * event loop and the most thread CPU time spent within one gap.
 */
#include "library_fill.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <time.h>

#include <stdexcept>

#include <vector>

#include "library/item_database.h"
#include "support.h"

namespace kantholz::bench {

using library::Json;

// Values depend on n only through n % 7, so they repeat every seven records; each record has three
// text elements offset by their index.
Json plateRecord(int n) {
  Json values = Json::object();
  for (const char* key : {"format", "width", "height", "thickness", "corner", "hole", "frame", "relief"})
    values[key] = 10 + n % 7;
  Json elements = Json::array();
  for (int i = 0; i < 3; ++i)
    elements.push_back(Json{{"id", "e" + std::to_string(i)},
                            {"kind", "text"},
                            {"x", 1.5 * i},
                            {"y", -2.25 * i},
                            {"rot", 0},
                            {"size", 8},
                            {"text", "Werkstatt " + std::to_string(n)},
                            {"weight", "bold"},
                            {"align", "center"}});
  return Json{{"format", "kantholz-projekt"},
              {"version", 1},
              {"app", "0.12.1"},
              {"template", "plate"},
              {"values", values},
              {"elements", elements},
              {"saved", "2026-03-01T14:05:09.123Z"}};
}

QByteArray previewPicture() {
  QImage image(480, 360, QImage::Format_RGB32);
  image.fill(QColor(21, 23, 28));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 480, 360);
  g.setColorAt(0, QColor(255, 122, 26));
  g.setColorAt(1, QColor(90, 60, 40));
  p.setBrush(g);
  p.drawRoundedRect(80, 70, 320, 220, 24, 24);
  p.setBrush(QColor(240, 240, 235));
  for (int i = 0; i < 6; ++i) p.drawEllipse(110 + 45 * i, 160, 30, 30);
  p.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "WEBP", 80);
  // Returns a data URL: the image encoded as WebP at quality 80, base64 after the data:image/webp
  // prefix; every file stores this same string.
  return "data:image/webp;base64," + buffer.data().toBase64();
}

QString libraryOf(int count) {
  const QString folder = test::tempFolder("kantholz-bench");
  const QString path = QDir(folder).filePath(library::ItemDatabase::fileName("bench"));
  // Opening and closing through ItemDatabase first leaves the file in the database's own layout
  // before the raw inserts below.
  test::run(test::run(library::ItemDatabase::open(path))->close());
  {
    // A named connection inside a block, so db and q are gone before removeDatabase is called; Qt
    // expects no QSqlDatabase to hold the connection at that point.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-fill");
    db.setDatabaseName(path);
    db.open();
    // One transaction for all rows; bind values are added by position, nine per row in column
    // order, while thumb_dirty, dirty and deleted are literal 0 in the statement.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(
        "INSERT INTO items (id, kind, parent, name, template, data, thumb, thumb_dirty, revision, updated_at, "
        "dirty, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, 0)");
    const QByteArray thumb = previewPicture();
    std::vector<QString> folders;
    for (int i = 0; i < 20; ++i) {
      folders.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));
      q.addBindValue(folders.back());
      q.addBindValue("folder");
      // A null parent puts every folder at the top level; data and thumb are null for folders as
      // well.
      q.addBindValue(QVariant(QMetaType::fromType<QString>()));
      q.addBindValue(QStringLiteral("Projekt %1").arg(i));
      q.addBindValue("");
      q.addBindValue(QVariant(QMetaType::fromType<QString>()));
      q.addBindValue(QVariant(QMetaType::fromType<QByteArray>()));
      q.addBindValue(1);
      q.addBindValue(1767225600000LL + i);
      q.exec();
    }
    // count − 20 files, so a count of 20 or less adds none.
    for (int i = 0; i < count - 20; ++i) {
      q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
      q.addBindValue("file");
      // The index is always 0 to 19: when i % 21 is 20 the file goes to folder 0, otherwise to
      // folder i % 20; e.g. i = 20 and i = 41 give 0, i = 25 gives 5.
      q.addBindValue(folders[static_cast<std::size_t>(i % 21 == 20 ? 0 : i % 20)]);
      q.addBindValue(QStringLiteral("Schild %1").arg(i));
      q.addBindValue("plate");
      q.addBindValue(QString::fromStdString(plateRecord(i).dump()));
      q.addBindValue(thumb);
      q.addBindValue(3);
      // updated_at grows by 1000 per file from the same base as the folders, so no two files share
      // a value.
      q.addBindValue(1767225600000LL + 1000 * i);
      q.exec();
    }
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase("bench-fill");
  return folder;
}

// account is built from server in the initialiser list, so server must be declared before account
// for it to exist first.
RemoteLibrary::RemoteLibrary() : account(test::newAccount(server, "bench")) {
  const std::string thumb = previewPicture().toStdString();
  for (int i = 0; i < kPulled; ++i) {
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Json body{{"kind", "file"},    {"parent", nullptr},      {"name", "Schild " + std::to_string(i)},
              {"baseRevision", 0}, {"data", plateRecord(i)}, {"thumb", thumb}};
    auto r = server.api().request("PUT", "/api/projects/" + id, body, account.token);
    // Any status but 201 throws with the raw reply; thrown from the static in remoteLibrary, this
    // leaves the static unbuilt, and the next call tries again.
    if (r.status != 201) throw std::runtime_error("upload failed: " + r.raw);
  }
}

RemoteLibrary& remoteLibrary() {
  static RemoteLibrary r;
  return r;
}

namespace {
qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

StallMeter::StallMeter() {
  // A zero interval makes the timer fire on each pass of the event loop, so a long gap between
  // firings means the loop did not turn.
  tick_.setInterval(0);
  QObject::connect(&tick_, &QTimer::timeout, [this] {
    const qint64 cpu = threadCpuNs();
    longest_ = std::max(longest_, gap_.nsecsElapsed());
    longestCpu_ = std::max(longestCpu_, cpu - cpuBefore_);
    gap_.restart();
    // The CPU time is read again after the bookkeeping, so the handler's own work is left out of
    // the next gap.
    cpuBefore_ = threadCpuNs();
  });
}

void StallMeter::start() {
  // Both maxima are reset, so each start begins a new measurement.
  longest_ = longestCpu_ = 0;
  cpuBefore_ = threadCpuNs();
  gap_.start();
  tick_.start();
}

void StallMeter::stop() { tick_.stop(); }

}  // namespace kantholz::bench
