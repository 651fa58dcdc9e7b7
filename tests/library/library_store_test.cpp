// The library store and its synchronisation against the real server: local
// changes, the conflict rules, edits made while the server is being talked
// to, offline work, the triggers, and refusals.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

#include "library/answers.h"
#include "library/library_store.h"
#include "library/thumbnail.h"
#include "raw_peer.h"
#include "support.h"
#include "tcp_proxy.h"

using namespace kantholz::library;
using namespace kantholz::test;
using namespace std::chrono_literals;

namespace {

// The label value tells which save a version came from; folders carry no record and give "".
std::string markerOf(const LibraryItem& it) { return it.data ? (*it.data)["values"]["label"].get<std::string>() : ""; }

// Saves a plate file through the store. Without an id a new file is made, and with one that file
// is replaced; without thumb the picture is left as it is.
LibraryItem save(Device& d, const std::string& name, const std::string& marker,
                 std::optional<std::string> parent = std::nullopt, std::optional<std::string> id = std::nullopt,
                 std::optional<QByteArray> thumb = std::nullopt) {
  SaveFileRequest r;
  r.id = std::move(id);
  r.parent = std::move(parent);
  r.name = name;
  r.data = projectRecord("plate", marker);
  r.thumb = std::move(thumb);
  return run(d.store().saveFile(std::move(r)));
}

std::vector<std::string> names(const std::vector<LibraryItem>& items) {
  std::vector<std::string> out;
  for (const auto& it : items) out.push_back(it.name);
  return out;
}

// The items as both devices and the server must agree on them.
std::map<std::string, std::string> contentOf(LibraryStore& s) {
  // One line per item, keyed by id: the name, the parent or "-", the marker and the revision.
  // Comparing two maps therefore checks that devices agree on all four.
  std::map<std::string, std::string> out;
  for (const auto& it : s.list())
    out[it.id] =
        it.name + "|" + (it.parent ? *it.parent : "-") + "|" + markerOf(it) + "|" + std::to_string(it.revision);
  return out;
}

// Each test gets a fresh account on the shared server. Device "A" uses the account's own token;
// any other name signs in again and gets a token of its own.
class Store : public ::testing::Test {
 protected:
  TestServer& server = sharedServer();
  TestAccount account = newAccount(server, "store");

  std::unique_ptr<Device> device(const std::string& name) {
    const std::string token = name == "A" ? account.token : signInAgain(server, account, name);
    auto d = std::make_unique<Device>(server.base(), token, account.userId);
    d->sync();  // the first run that opening starts is over before a test begins
    return d;
  }
};

}  // namespace

TEST_F(Store, LocalChangesAreListedAndKeptAcrossRestart) {
  auto a = device("A");
  a->sync();
  a->api().setToken(std::nullopt);  // local work only
  LibraryStore& s = a->store();
  for (const char* n : {"Zebra", "Äpfel", "apfel", "Birne"}) run(s.createFolder(n));
  const LibraryItem blank = run(s.createFolder("   "));
  EXPECT_EQ(blank.name, "Neues Projekt");
  // Sorted without regard to case and with "Ä" next to "A", so the order is "apfel", "Äpfel",
  // "Birne"; the blank folder became "Neues Projekt".
  EXPECT_EQ(names(s.folders()), (std::vector<std::string>{"apfel", "Äpfel", "Birne", "Neues Projekt", "Zebra"}));

  const LibraryItem first = save(*a, "  Türschild  ", "1");
  EXPECT_EQ(first.name, "Türschild");
  EXPECT_EQ(first.templateId, "plate");
  EXPECT_EQ(first.revision, 0);
  EXPECT_TRUE(first.dirty);
  // The pause gives the second file a later time, and files() lists the newest first.
  spin(5ms);
  const LibraryItem second = save(*a, "", "2", blank.id);
  EXPECT_EQ(second.name, "Unbenannt");
  EXPECT_EQ(names(s.files()), (std::vector<std::string>{"Unbenannt", "Türschild"}));
  // files() with no argument lists every file, with nullopt only those at the top, and with an id
  // only those in that folder.
  EXPECT_EQ(names(s.files(std::nullopt)), (std::vector<std::string>{"Türschild"}));
  EXPECT_EQ(names(s.files(blank.id)), (std::vector<std::string>{"Unbenannt"}));

  run(s.rename(first.id, "   "));  // a blank name changes nothing
  EXPECT_EQ(s.get(first.id)->name, "Türschild");
  run(s.move(blank.id, first.id));  // folders do not move
  EXPECT_FALSE(s.get(blank.id)->parent);
  auto copy = run(s.duplicate(first.id));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Türschild (Kopie)");
  EXPECT_NE(copy->id, first.id);
  EXPECT_TRUE(copy->thumbDirty);
  EXPECT_EQ(*copy->data, *first.data);
  EXPECT_FALSE(run(s.duplicate(blank.id)));  // folders are not duplicated
  // Eight waiting changes: five folders, two files and the copy. The blank rename, the folder move
  // and the folder duplicate added none.
  EXPECT_EQ(s.pending(), 8);

  const auto before = s.list();
  // A restart reads everything back from the local database, in the same order and with the same
  // times. The device never reached the server, so it is not synced.
  a->restart();
  const auto after = a->store().list();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].updatedAt, before[i].updatedAt);
  }
  EXPECT_EQ(a->store().pending(), 8);
  EXPECT_FALSE(a->store().synced());
}

TEST_F(Store, RemovingAFileNeverUploadedSendsNothing) {
  auto a = device("A");
  int requests = 0;
  // Counts only requests other than GET, since a run still pulls changes.
  QObject::connect(&a->api(), &ApiClient::requestStarted, [&](const QString& m, const QString&) {
    if (m != "GET") ++requests;
  });
  const LibraryItem f = save(*a, "Entwurf", "1");
  run(a->store().remove(f.id));
  EXPECT_FALSE(a->store().get(f.id));
  // A file that never reached the server leaves no tombstone to send.
  EXPECT_EQ(a->store().pending(), 0);
  a->sync();
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(serverItems(server, account.token).empty());
  EXPECT_EQ(a->store().state(), SyncState::Idle);
}

TEST_F(Store, RemovingAFolderRemovesItsFilesOnEveryDevice) {
  auto a = device("A");
  auto b = device("B");
  const LibraryItem folder = run(a->store().createFolder("Werkstatt"));
  save(*a, "Schild", "1", folder.id);
  save(*a, "Box", "2", folder.id);
  const LibraryItem outside = save(*a, "Haken", "3");
  a->sync();
  b->sync();
  // The folder and its three files.
  EXPECT_EQ(b->store().list().size(), 4u);

  run(a->store().remove(folder.id));
  EXPECT_EQ(a->store().pending(), 3);  // the folder and its two files, as tombstones
  EXPECT_EQ(names(a->store().list()), (std::vector<std::string>{"Haken"}));
  a->sync();
  EXPECT_EQ(a->store().pending(), 0);
  b->sync();
  EXPECT_EQ(names(b->store().list()), (std::vector<std::string>{"Haken"}));
  EXPECT_EQ(serverItems(server, account.token).size(), 1u);
  EXPECT_TRUE(b->store().get(outside.id));
}

TEST_F(Store, FileWhoseFolderIsGoneIsUploadedWithoutFolder) {
  auto a = device("A");
  // The parent id names no folder that exists anywhere. The upload drops it, so the server stores
  // a null parent and the local item loses its parent too.
  const LibraryItem f = save(*a, "Waise", "1", std::string("0b1f6c1e-5d07-4c5a-9a55-000000000000"));
  a->sync();
  EXPECT_FALSE(a->store().get(f.id)->parent);
  EXPECT_FALSE(a->store().get(f.id)->dirty);
  EXPECT_TRUE(serverItems(server, account.token).at(f.id)["parent"].is_null());
}

TEST_F(Store, FileEditedOnTwoDevicesEndsAsTwoFiles) {
  auto a = device("A");
  auto b = device("B");
  const QByteArray picture = pictureUrl("webp");
  const LibraryItem f = save(*a, "Schild", "basis", std::nullopt, std::nullopt, picture);
  a->sync();
  b->sync();
  save(*a, "Schild", "von A", std::nullopt, f.id);
  save(*b, "Schild", "von B", std::nullopt, f.id);
  // Both edits start from the same revision, and A's reaches the server first.
  a->sync();
  b->sync();  // B sees A's newer revision while its own edit waits

  // B keeps the server's version under the original id and moves its own edit to a new file, named
  // after the original with "Konflikt" and a date and time.
  const auto files = b->store().files();
  ASSERT_EQ(files.size(), 2u);
  const LibraryItem same = *b->store().get(f.id);
  EXPECT_EQ(same.name, "Schild");
  EXPECT_EQ(markerOf(same), "von A");
  const LibraryItem copy = files[0].id == f.id ? files[1] : files[0];
  EXPECT_TRUE(QRegularExpression(R"(^Schild \(Konflikt \d\d\.\d\d\., \d\d:\d\d\)$)")
                  .match(QString::fromStdString(copy.name))
                  .hasMatch())
      << copy.name;
  EXPECT_EQ(markerOf(copy), "von B");
  EXPECT_EQ(copy.thumb, same.thumb);  // the copy keeps its picture
  // The copy is uploaded as a new file and pulled by A, after which both devices hold the same
  // items.
  b->sync();                          // the copy goes up as a new file
  a->sync();
  EXPECT_EQ(contentOf(a->store()), contentOf(b->store()));
  EXPECT_EQ(serverItems(server, account.token).at(copy.id)["thumb"], picture.toStdString());
}

TEST_F(Store, FolderRenamedOnTwoDevicesKeepsTheLocalName) {
  auto a = device("A");
  auto b = device("B");
  const LibraryItem folder = run(a->store().createFolder("Werkstatt"));
  a->sync();
  b->sync();
  run(a->store().rename(folder.id, "Alpha"));
  run(b->store().rename(folder.id, "Beta"));
  a->sync();
  b->sync();
  // B keeps its own name and makes no copy for a folder; the same run uploads it, so A's next pull
  // takes "Beta".
  EXPECT_EQ(b->store().get(folder.id)->name, "Beta");
  EXPECT_EQ(b->store().folders().size(), 1u);
  a->sync();
  EXPECT_EQ(a->store().get(folder.id)->name, "Beta");
  EXPECT_EQ(contentOf(a->store()), contentOf(b->store()));
}

// Both orders of delete against edit end with the edit. After all the runs, both devices and the
// server hold the edited X and Y and nothing else.
TEST_F(Store, DeleteAgainstEditTheEditWinsBothWays) {
  auto a = device("A");
  auto b = device("B");
  const LibraryItem x = save(*a, "X", "x0");
  const LibraryItem y = save(*a, "Y", "y0");
  a->sync();
  b->sync();
  // X: deleted on the server first, edited here afterwards -> uploaded again.
  run(a->store().remove(x.id));
  a->sync();
  save(*b, "X", "x1", std::nullopt, x.id);
  // Y: edited elsewhere first, deleted here afterwards -> comes back.
  save(*a, "Y", "y1", std::nullopt, y.id);
  a->sync();
  run(b->store().remove(y.id));
  b->sync();
  b->sync();
  a->sync();
  for (Device* d : {a.get(), b.get()}) {
    ASSERT_TRUE(d->store().get(x.id));
    EXPECT_EQ(markerOf(*d->store().get(x.id)), "x1");
    ASSERT_TRUE(d->store().get(y.id));
    EXPECT_EQ(markerOf(*d->store().get(y.id)), "y1");
    EXPECT_EQ(d->store().files().size(), 2u);
  }
  EXPECT_EQ(serverItems(server, account.token).size(), 2u);
}

// A's own upload appears in the next change list at the revision A already holds. That must not
// count as a conflict, so no copy appears and the third edit goes up normally.
TEST_F(Store, OwnUploadInTheChangeListIsNoConflict) {
  auto a = device("A");
  const LibraryItem f = save(*a, "Schild", "1");
  a->sync();
  save(*a, "Schild", "2", std::nullopt, f.id);
  a->sync();  // the pull lists A's own upload at the revision A already has
  save(*a, "Schild", "3", std::nullopt, f.id);
  a->sync();
  EXPECT_EQ(a->store().files().size(), 1u);
  EXPECT_EQ(markerOf(*a->store().get(f.id)), "3");
  EXPECT_EQ(serverItems(server, account.token).at(f.id)["data"]["values"]["label"], "3");
}

TEST_F(Store, EditDuringItsOwnUploadIsUploadedAgain) {
  auto a = device("A");
  a->sync();
  const LibraryItem f = save(*a, "Schild", "1");
  bool edited = false;
  // Fires as the PUT of f starts and saves a second version while the upload is under way; the
  // flag keeps later PUTs from editing again.
  QObject::connect(&a->api(), &ApiClient::requestStarted, [&](const QString& method, const QString& path) {
    if (method == "PUT" && path.endsWith(QString::fromStdString(f.id)) && !edited) {
      edited = true;
      auto t = a->store().saveFile({f.id, std::nullopt, "Schild", projectRecord("plate", "2"), std::nullopt});
    }
  });
  a->sync();
  ASSERT_TRUE(edited);
  const LibraryItem mid = *a->store().get(f.id);
  // The finished upload set the revision to 1, but the edit made during it keeps the item dirty
  // for the next run.
  EXPECT_TRUE(mid.dirty);
  EXPECT_EQ(mid.revision, 1);  // based on the upload that went through
  EXPECT_EQ(markerOf(mid), "2");
  a->sync();
  EXPECT_FALSE(a->store().get(f.id)->dirty);
  EXPECT_EQ(a->store().files().size(), 1u);
  EXPECT_EQ(serverItems(server, account.token).at(f.id)["data"]["values"]["label"], "2");
}

TEST_F(Store, FileRemovedDuringItsFirstUploadIsDeletedOnTheServer) {
  auto a = device("A");
  const LibraryItem f = save(*a, "Kurzlebig", "1");
  QObject::connect(&a->api(), &ApiClient::requestStarted, [&](const QString& method, const QString&) {
    // Removes the file as its first upload starts.
    if (method == "PUT") auto t = a->store().remove(f.id);
  });
  a->sync();
  EXPECT_FALSE(a->store().get(f.id));
  // The second run deletes the uploaded item on the server. After a restart and a further run,
  // nothing comes back.
  a->sync();
  EXPECT_EQ(a->store().pending(), 0);
  EXPECT_TRUE(serverItems(server, account.token).empty());
  a->restart();
  a->sync();
  EXPECT_TRUE(a->store().list().empty());
}

TEST_F(Store, EditDuringADownloadIsKeptAsConflictCopy) {
  auto a = device("A");
  auto b = device("B");
  const LibraryItem f = save(*a, "Schild", "1");
  a->sync();
  b->sync();
  save(*a, "Schild", "von A", std::nullopt, f.id);
  a->sync();
  // Saves B's own edit while the GET of f is under way.
  QObject::connect(&b->api(), &ApiClient::requestStarted, [&](const QString& method, const QString& path) {
    if (method == "GET" && path.endsWith(QString::fromStdString(f.id)))
      auto t = b->store().saveFile({f.id, std::nullopt, "Schild", projectRecord("plate", "von B"), std::nullopt});
  });
  b->sync();
  std::set<std::string> markers;
  for (const auto& it : b->store().files()) markers.insert(markerOf(it));
  // Neither version is lost: the server's stays under the original id, and B's edit is the other
  // file.
  EXPECT_EQ(markers, (std::set<std::string>{"von A", "von B"}));
  EXPECT_EQ(markerOf(*b->store().get(f.id)), "von A");
}

TEST_F(Store, WithoutATokenSyncDoesNothing) {
  auto a = device("A");
  a->sync();
  save(*a, "Schild", "1");
  // With the token gone no run starts: no state change is signalled, and the file stays waiting.
  a->api().setToken(std::nullopt);
  std::vector<SyncState> states;
  QObject::connect(&a->store(), &LibraryStore::stateChanged, [&](SyncState s) { states.push_back(s); });
  const SyncState before = a->store().state();
  a->sync();
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(a->store().state(), before);
  EXPECT_EQ(a->store().pending(), 1);
}

TEST_F(Store, OfflineChangesWaitAndGoUpWhenTheNetworkReturns) {
  // Going through a proxy lets the test take the server away and give it back.
  TcpProxy proxy(server.port());
  Device a(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), account.token, account.userId);
  a.sync();
  // Upstream 0, together with cutting every open connection, leaves the server unreachable, so the
  // run ends Offline with both files waiting.
  proxy.setUpstream(0);  // the server is out of reach
  proxy.cutAll();
  save(a, "Eins", "1");
  save(a, "Zwei", "2");
  a.sync();
  EXPECT_EQ(a.store().state(), SyncState::Offline);
  EXPECT_EQ(a.store().pending(), 2);
  proxy.setUpstream(server.port());
  // The network's online signal starts a run by itself; no sync call follows.
  emit a.network().online();
  EXPECT_TRUE(waitUntil([&] { return a.store().state() == SyncState::Idle && a.store().pending() == 0; }));
  EXPECT_EQ(serverItems(server, account.token).size(), 2u);
}

TEST_F(Store, RestartWithoutConnectionKeepsEverything) {
  TcpProxy proxy(server.port());
  QString folder;
  std::size_t count = 0;
  {
    Device a(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), account.token, account.userId);
    folder = a.folder();
    save(a, "Eins", "1");
    a.sync();
    EXPECT_TRUE(a.store().synced());
    save(a, "Zwei (nicht hochgeladen)", "2");
    count = a.store().list().size();
  }
  proxy.setUpstream(0);
  // A second device on the same folder, with the server out of reach, finds all the items, the
  // earlier successful sync and the one file not yet uploaded.
  Device again(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), account.token, account.userId, folder);
  again.sync();
  EXPECT_EQ(again.store().list().size(), count);
  EXPECT_TRUE(again.store().synced());
  EXPECT_EQ(again.store().state(), SyncState::Offline);
  EXPECT_EQ(again.store().pending(), 1);
}

TEST_F(Store, RefusedSessionSignalsAndShowsError) {
  Device a(server.base(), "ein-ungültiger-token", account.userId);
  int refused = 0;
  QObject::connect(&a.store(), &LibraryStore::unauthorized, [&] { ++refused; });
  a.sync();
  // The refused token makes the store signal unauthorized at least once and end in Error.
  EXPECT_GE(refused, 1);
  EXPECT_EQ(a.store().state(), SyncState::Error);
}

TEST_F(Store, RefusedItemStaysHereAndIsNotOfferedAgain) {
  auto a = device("A");
  LogCapture log;
  Json big = projectRecord("plate", "gross");
  // Puts the record over 2 MiB, which the server refuses as too large.
  big["values"]["blob"] = std::string(2 * 1024 * 1024 + 10, 'x');
  const LibraryItem f = run(a->store().saveFile({std::nullopt, std::nullopt, "Riesig", big, std::nullopt}));
  std::vector<std::pair<QString, QString>> refusals;
  QObject::connect(&a->store(), &LibraryStore::itemRefused,
                   [&](const QString& name, const QString& message) { refusals.emplace_back(name, message); });
  // The refusal does not fail the run. The item stays here, marked clean, so later runs do not
  // offer it again. The store logs the refusal and signals it once with the message, and never
  // logs the token.
  a->sync();
  EXPECT_EQ(a->store().state(), SyncState::Idle);
  EXPECT_FALSE(a->store().get(f.id)->dirty);
  EXPECT_EQ(a->store().pending(), 0);
  EXPECT_NE(log.text().find("Projekt abgelehnt: Riesig"), std::string::npos) << log.text();
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].first, "Riesig");
  EXPECT_TRUE(refusals[0].second.contains("zu groß")) << refusals[0].second.toStdString();
  EXPECT_EQ(log.text().find(account.token), std::string::npos);
  EXPECT_TRUE(serverItems(server, account.token).empty());
}

// refusalMessage prefers the server's non-empty message. Otherwise 413 with quota_exceeded gives
// the storage-full text, any other 413 gives the size text, and anything else gives a general
// refusal.
TEST(RefusalMessage, TheServersTextElseOneThatSaysWhy) {
  struct Case {
    int status;
    Json data;
    QString expected;
  } cases[] = {
      {413, Json{{"error", "quota_exceeded"}, {"message", "Voll (1 GiB)."}}, QStringLiteral("Voll (1 GiB).")},
      {413, Json{{"error", "quota_exceeded"}},
       QStringLiteral("Dein Speicher auf dem Kantholz-Server ist voll. Das Projekt bleibt auf diesem Gerät.")},
      {413, Json::object(),
       QStringLiteral("Das Projekt ist zu groß für den Kantholz-Server. Es bleibt auf diesem Gerät.")},
      {400, Json{{"message", ""}},
       QStringLiteral("Der Kantholz-Server hat das Projekt abgelehnt. Es bleibt auf diesem Gerät.")},
  };
  for (const auto& c : cases) EXPECT_EQ(refusalMessage(ApiResponse{c.status, c.data}), c.expected) << c.data.dump();
}

TEST_F(Store, ALargeChangeListIsFollowedPageByPageInOneRun) {
  // The server answers in pages of three changes.
  auto a = device("A");
  auto b = device("B");
  const LibraryItem folder = run(a->store().createFolder(QStringLiteral("Regal")));
  std::set<std::string> ids{folder.id};
  // A folder and seven files make eight changes; at three per page that is pages of 3, 3 and 2,
  // all of which B's single run must fetch.
  for (int i = 0; i < 7; ++i) ids.insert(save(*a, "Fach " + std::to_string(i), std::to_string(i), folder.id).id);
  a->sync();
  ASSERT_EQ(a->store().pending(), 0);
  b->sync();
  std::set<std::string> arrived;
  for (const auto& it : b->store().list()) arrived.insert(it.id);
  EXPECT_EQ(arrived, ids);
  EXPECT_EQ(b->store().files(folder.id).size(), 7u);
  EXPECT_EQ(b->store().state(), SyncState::Idle);
  EXPECT_EQ(contentOf(b->store()), contentOf(a->store()));
}

TEST_F(Store, ChangesGoUpAfterTheDelayAndArriveWithThePeriod) {
  auto a = device("A");
  auto b = device("B");
  // Options are set while the device is closed, so the next open uses them. A uploads 100 ms after
  // a save, and B pulls every 300 ms.
  a->close();
  a->options().syncDelay = 100ms;
  a->open();
  b->close();
  b->options().syncPeriod = 300ms;
  b->open();
  a->sync();
  b->sync();
  const LibraryItem f = save(*a, "Schild", "1");
  // No sync call follows, so only the delay and the period can carry the file across.
  EXPECT_TRUE(waitUntil([&] { return a->store().pending() == 0; }, 5s));
  EXPECT_TRUE(waitUntil([&] { return b->store().get(f.id).has_value(); }, 5s));
}

TEST_F(Store, PictureIsUploadedOnlyWhenItChanged) {
  auto a = device("A");
  std::vector<std::string> bodies;
  const QByteArray picture = pictureUrl("jpeg");
  const LibraryItem f = save(*a, "Schild", "1", std::nullopt, std::nullopt, picture);
  a->sync();
  // A save without a picture leaves thumbDirty unset, so the next upload does not resend the
  // picture, yet the server still holds it beside the new label.
  save(*a, "Schild", "2", std::nullopt, f.id);  // no new picture
  EXPECT_FALSE(a->store().get(f.id)->thumbDirty);
  a->sync();
  const Json onServer = serverItems(server, account.token).at(f.id);
  EXPECT_EQ(onServer["thumb"], picture.toStdString());
  EXPECT_EQ(onServer["data"]["values"]["label"], "2");
}

TEST_F(Store, FileUploadedAgainAfterADeletionKeepsItsPicture) {
  auto a = device("A");
  auto b = device("B");
  const QByteArray picture = pictureUrl("webp");
  const LibraryItem f = save(*a, "Schild", "1", std::nullopt, std::nullopt, picture);
  a->sync();
  b->sync();
  run(a->store().remove(f.id));
  a->sync();
  save(*b, "Schild", "2", std::nullopt, f.id);  // no new picture: B keeps the one it has
  b->sync();                                    // deleted there, edited here: uploaded again
  a->sync();
  ASSERT_TRUE(a->store().get(f.id));
  // The picture B held goes up with the file it uploads again, so A and the server have it after
  // the deletion.
  EXPECT_EQ(a->store().get(f.id)->thumb, picture);
  EXPECT_EQ(serverItems(server, account.token).at(f.id)["thumb"], picture.toStdString());
}

// ------------------------------------------------------------ untrusted answers

namespace {

const std::string kItemId = "4f0c2a7e-9d1b-4c55-8e2a-0b7d3c1e9f60";

// A change list with one file at revision 2 and the cursor at 9.
std::string listWith(const std::string& id) {
  return R"({"projects":[{"id":")" + id + R"(","kind":"file","revision":2,"deleted":false}],"now":9})";
}

// The answer to a GET of one item. thumb is pasted in as raw JSON, so callers pass a quoted string
// or null.
std::string itemAnswer(const std::string& id, const std::string& thumb) {
  return R"({"id":")" + id +
         R"(","kind":"file","parent":null,"name":"Fremd","template":"plate","data":{"template":"plate"},"thumb":)" +
         thumb + R"(,"revision":2,"updatedAt":5})";
}

// item is empty for the cases whose change list is already bad.
struct BadAnswerCase {
  const char* name;
  std::string list;  // the change list
  std::string item;  // GET of the one item
};

}  // namespace

class UntrustedAnswers : public ::testing::TestWithParam<BadAnswerCase> {};

// Each bad answer must fail the whole run and keep nothing: the store ends in Error, logs the
// failure, holds no items and is not synced, and it still holds nothing after a restart.
TEST_P(UntrustedAnswers, LeaveTheStoreAsItWasAndShowTheError) {
  RawPeer peer;
  peer.answerFor("/api/projects?since=", httpAnswer(200, GetParam().list));
  peer.answerFor("/api/projects/", httpAnswer(200, GetParam().item));
  Device d(QString::fromStdString(peer.base()), "t", "u1");
  LogCapture log;
  d.sync();
  EXPECT_EQ(d.store().state(), SyncState::Error);
  EXPECT_NE(log.text().find("Abgleich fehlgeschlagen"), std::string::npos);
  EXPECT_TRUE(d.store().list().empty());
  EXPECT_FALSE(d.store().synced());
  // The cursor did not move: the next run asks for the same changes.
  d.sync();
  const auto seen = peer.requests();
  int fromStart = 0;
  // The space after the 0 ends the path in the request line, so only cursor 0 matches, not 0
  // followed by more digits. At least two such requests show that the cursor stayed at its start.
  for (const auto& r : seen) fromStart += r.rfind("GET /api/projects?since=0 ", 0) == 0;
  EXPECT_GE(fromStart, 2);
  d.restart();
  EXPECT_TRUE(d.store().list().empty());
}

// Some change lists fail by their shape: a missing or negative cursor, a revision as text, an id
// with path characters or an unknown kind. Some item answers fail by naming another id, having
// data that is not an object, having a blank name or not being JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, UntrustedAnswers,
    ::testing::Values(
        BadAnswerCase{"listNotAList", R"({"projects":"alle","now":3})", ""},
        BadAnswerCase{"cursorMissing", R"({"projects":[]})", ""},
        BadAnswerCase{"cursorNegative", R"({"projects":[],"now":-4})", ""},
        BadAnswerCase{"revisionAsText", R"({"projects":[{"id":"a","kind":"file","revision":"2"}],"now":3})", ""},
        BadAnswerCase{"idLeavesThePath", listWith("../me"), ""},
        BadAnswerCase{"unknownKind", R"({"projects":[{"id":"a","kind":"ordner","revision":2}],"now":3})", ""},
        BadAnswerCase{"anotherItemsAnswer", listWith(kItemId), itemAnswer("someone-else", "null")},
        BadAnswerCase{"recordNotAnObject", listWith(kItemId),
                      R"({"id":")" + kItemId +
                          R"(","kind":"file","parent":null,"name":"X","data":[1],"revision":2,"updatedAt":5})"},
        BadAnswerCase{"blankName", listWith(kItemId),
                      R"({"id":")" + kItemId +
                          R"(","kind":"file","parent":null,"name":"  ","data":{},"revision":2,"updatedAt":5})"},
        BadAnswerCase{"notJson", listWith(kItemId), "<html>Wartung</html>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture that fails the checks is dropped, but the item itself is stored and the run ends Idle;
// only the thumbnail is lost.
TEST(UntrustedPictures, OnlyBoundedWebpAndJpegAreKept) {
  const QByteArray webp = pictureUrl("webp");
  const QByteArray huge = pictureUrl("jpeg", 5000, 8);  // wider than 4,096 px
  struct Case {
    std::string thumb;
    bool kept;
  } cases[] = {
      {'"' + webp.toStdString() + '"', true},
      {'"' + pictureUrl("jpeg").toStdString() + '"', true},
      {'"' + pictureUrl("png").toStdString() + '"', false},
      {'"' + huge.toStdString() + '"', false},
      {R"("data:image/webp;base64,bm90IGEgcGljdHVyZQ==")", false},
      {R"("data:image/webp;base64,@@@")", false},
      {R"("https://example.org/bild.webp")", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    RawPeer peer;
    peer.answerFor("/api/projects?since=", httpAnswer(200, listWith(kItemId)));
    peer.answerFor("/api/projects/", httpAnswer(200, itemAnswer(kItemId, c.thumb)));
    Device d(QString::fromStdString(peer.base()), "t", "u1");
    d.sync();
    // The first 60 characters name the case without printing a whole picture.
    EXPECT_EQ(d.store().state(), SyncState::Idle) << c.thumb.substr(0, 60);
    ASSERT_TRUE(d.store().get(kItemId)) << c.thumb.substr(0, 60);
    EXPECT_EQ(!d.store().get(kItemId)->thumb.isEmpty(), c.kept) << c.thumb.substr(0, 60);
  }
}

TEST(UntrustedPictures, ReaderGivesFormatAndSize) {
  auto webp = readThumbnail(pictureUrl("webp", 480, 360));
  ASSERT_TRUE(webp);
  EXPECT_EQ(webp->format, "webp");
  EXPECT_EQ(webp->width, 480);
  EXPECT_EQ(webp->height, 360);
  // A width of exactly 4096 is still accepted, while 5000 was refused above.
  auto jpeg = readThumbnail(pictureUrl("jpeg", 4096, 3));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->format, "jpeg");
  EXPECT_EQ(jpeg->width, 4096);
  // A payload of kMaxThumbnailUrlBytes plus the prefix is over the limit and gives no result.
  QByteArray tooLong = "data:image/webp;base64," + QByteArray(kMaxThumbnailUrlBytes, 'A');
  EXPECT_FALSE(readThumbnail(tooLong));
}

TEST(UntrustedAnswersUpload, AnUploadAnswerWithoutRevisionKeepsTheItemDirty) {
  RawPeer peer;
  peer.answerFor("/api/projects?since=", httpAnswer(200, R"({"projects":[],"now":1})"));
  // The upload answer has no revision key, so the run fails and the item stays dirty at revision
  // 0, still waiting.
  peer.answerFor("/api/projects/", httpAnswer(200, R"({"revisjon":3})"));
  Device d(QString::fromStdString(peer.base()), "t", "u1");
  d.sync();
  const LibraryItem f = save(d, "Schild", "1");
  LogCapture log;
  d.sync();
  EXPECT_EQ(d.store().state(), SyncState::Error);
  EXPECT_TRUE(d.store().get(f.id)->dirty);
  EXPECT_EQ(d.store().get(f.id)->revision, 0);
  EXPECT_EQ(d.store().pending(), 1);
}

TEST_F(Store, ClosingEndsALongPullAfterTheRequestUnderWay) {
  auto a = device("A");
  for (int i = 0; i < 40; ++i) save(*a, "Datei " + std::to_string(i), std::to_string(i));
  a->sync();
  // B is closed right away, so the handler below is connected before its first run starts.
  auto b = std::make_unique<Device>(server.base(), signInAgain(server, account, "B"), account.userId);
  b->close();
  int downloads = 0;
  std::optional<QCoro::Task<>> closing;
  QObject::connect(&b->api(), &ApiClient::requestStarted, [&](const QString& method, const QString& path) {
    // On the fifth item download the store is closed. The task is held in closing so the test can
    // wait for it to finish.
    if (method == "GET" && path.startsWith("/api/projects/") && ++downloads == 5) closing.emplace(b->store().close());
  });
  b->open();  // its first run pulls the 40 files
  ASSERT_TRUE(waitUntil([&] { return closing.has_value() && closing->isReady(); }));
  // Closing starts no further download, so the count stays at five.
  EXPECT_EQ(downloads, 5);
  // What arrived is kept, the cursor stays: the next run fetches the rest.
  auto reopened =
      std::make_unique<Device>(server.base(), signInAgain(server, account, "B2"), account.userId, b->folder());
  // The reopened device, with a new token on the same folder, holds at least four files, and one
  // run then brings it to all 40.
  EXPECT_GE(reopened->store().list().size(), 4u);
  reopened->sync();
  EXPECT_EQ(reopened->store().files().size(), 40u);
}
