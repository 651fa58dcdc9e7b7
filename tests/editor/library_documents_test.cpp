// The open instance as a library document: autosave one save at a time,
// saving a draft, new files, opening, changes from other devices, import
// and export, against an in-memory library and recording dialogs.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "editor/editor_app.h"
#include "editor/fakes.h"
#include "editor/project_file.h"

namespace kantholz::editor {
namespace {

using namespace std::chrono_literals;
using testing::FakePreview;
using testing::FakeToast;
using testing::FakeView;
using testing::TemplateProbe;
using testing::waitFor;

// The library in memory. Saves may be held until the test lets them go, or fail.
class FakeStore : public DocumentStore {
 public:
  // Keyed by file id. file() reads from here, and saveFile() and remote() write here.
  std::map<std::string, LibraryFile> items;
  std::map<std::string, std::string> folders;
  // Each save is recorded as it begins, before any hold or failure, so saves that fail or are
  // still held are counted too.
  std::vector<FileSave> saves;  // in the order they began
  int running = 0;
  // The peak of running. Tests expect 1, which shows that saves never overlapped.
  int mostAtOnce = 0;
  // While set, every save loops in 1 ms sleeps, so the test decides when the save finishes.
  bool hold = false;
  // When not empty, the save throws this text after it has left the running count.
  std::string failWith;
  int syncs = 0;
  // Numbers files saved without an id, so the first new file is "datei-1".
  int nextId = 1;

  std::optional<LibraryFile> file(const std::string& id) const override {
    auto it = items.find(id);
    if (it == items.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> folderName(const std::string& id) const override {
    auto it = folders.find(id);
    if (it == folders.end()) return std::nullopt;
    return it->second;
  }
  QCoro::Task<LibraryFile> saveFile(FileSave save) override {
    saves.push_back(save);
    ++running;
    mostAtOnce = std::max(mostAtOnce, running);
    while (hold) {
      auto sleeping = QCoro::sleepFor(1ms);  // named: GCC 12 may destroy a co_await temporary twice
      co_await sleeping;
    }
    --running;
    // running is decremented before the throw, so a failed save does not stay counted as running.
    if (!failWith.empty()) throw std::runtime_error(failWith);
    LibraryFile f;
    // A given id is kept. Otherwise the file gets the next "datei-N" id.
    f.id = save.id ? *save.id : "datei-" + std::to_string(nextId++);
    f.parent = save.parent;
    f.name = save.name;
    f.data = std::make_shared<const Json>(save.data);
    // The revision is only copied from the stored item, so a save never advances it. New revisions
    // arrive only through remote(). A new file keeps the default revision.
    if (auto it = items.find(f.id); it != items.end()) f.revision = it->second.revision;
    // Marks the stored item as changed on this device. Tests clear it on a copy when the upload
    // has settled.
    f.dirty = true;
    items[f.id] = f;
    // Emitted after the item is stored, so listeners reading file() see the new state.
    emit changed();
    co_return f;
  }
  // Only counts its calls.
  QCoro::Task<> sync() override {
    ++syncs;
    co_return;
  }

  // Another device's change arrives.
  void remote(LibraryFile f) {
    // Replaces the whole entry and emits the same signal a local save emits.
    items[f.id] = std::move(f);
    emit changed();
  }
  void removeRemotely(const std::string& id) {
    items.erase(id);
    emit changed();
  }
};

// Dialog answers are set by the test in advance. An unset answer returns nullopt, which the app
// treats as cancelled.
class FakeDocumentView : public DocumentView {
 public:
  bool homeShown = false;
  int homeHides = 0;
  std::optional<SaveAsChoice> saveAsAnswer;
  std::vector<std::pair<std::string, std::optional<std::string>>> saveAsAsked;
  std::optional<ProjectFileText> openAnswer;
  std::vector<std::pair<std::string, std::string>> written;  // suggested name, text
  int thumbnails = 0;

  void showHome() override { homeShown = true; }
  void hideHome() override {
    homeShown = false;
    ++homeHides;
  }
  // The counter is incremented before use, so the first picture ends in "Bild1" and each later
  // save gets a different picture.
  std::string thumbnail() override { return "data:image/webp;base64,Bild" + std::to_string(++thumbnails); }
  // Records the suggested name and folder, then returns whatever saveAsAnswer holds.
  QCoro::Task<std::optional<SaveAsChoice>> saveAsDialog(std::string name, std::optional<std::string> folder) override {
    saveAsAsked.emplace_back(name, folder);
    std::optional<SaveAsChoice> answer = saveAsAnswer;
    co_return answer;
  }
  // (Copies: QCoro moves out of a returned lvalue.)
  QCoro::Task<std::optional<ProjectFileText>> openProjectFile() override {
    std::optional<ProjectFileText> answer = openAnswer;
    co_return answer;
  }
  // Records the suggested name and the text, and reports a path under /tmp.
  QCoro::Task<std::optional<std::string>> saveProjectFile(std::string text, std::string suggested) override {
    written.emplace_back(suggested, text);
    co_return "/tmp/" + suggested;
  }
};

// Wraps the task in a coroutine that sets a flag, then runs the event loop until the flag is set
// or waitFor's two seconds pass. A failed ASSERT only returns from finish(); the test itself
// continues.
template <typename T>
void finish(QCoro::Task<T>&& task) {
  bool done = false;
  auto wrapper = [&]() -> QCoro::Task<> {
    co_await task;
    done = true;
  };
  // Kept in a named variable so the wrapper exists for the whole wait.
  auto running = wrapper();
  ASSERT_TRUE(waitFor([&] { return done; }));
}

// Only the 30 is short enough to elapse within waitFor's default two seconds, which the first
// autosave test depends on. The two minute-long durations do not elapse during a test.
constexpr EditorTiming kTiming{60000, 60000, 30};

class LibraryDocumentTest : public ::testing::Test {
 protected:
  // The templates, document view and store are all set before select(), so every test starts on a
  // box draft that the app can save into the store.
  void SetUp() override {
    templates = {box, plate};
    app = std::make_unique<EditorApp>(BuildContext{}, settings, preview, view, toast, kTiming,
                                      std::make_unique<SynchronousRunner>());
    app->setTemplates(&templates);
    app->setDocumentView(&docs);
    app->setStore(&store);
    app->select(templates[0]);
  }

  // Serialises and parses back, so the test data has the same shape as a record the app writes.
  Json record(const TemplateDef& def, ParamValues values, const ElementList& els = {}) {
    return parseJsonLimited(serializeProject(def, projectValues(def, values), els));
  }
  // Defaults to the name "Kiste" and revision 1. dirty keeps the LibraryFile default.
  LibraryFile file(const std::string& id, const Json& data, long long revision = 1) {
    LibraryFile f;
    f.id = id;
    f.name = "Kiste";
    f.data = std::make_shared<const Json>(data);
    f.revision = revision;
    return f;
  }
  // Opens a stored box file with the given width.
  void openBox(double width, long long revision = 1) {
    // The file always has the id "k1". It is put into the store before opening, so later saves and
    // remote changes refer to a known item.
    LibraryFile f = file("k1", record(box, ParamValues{{"width", width}}), revision);
    store.items[f.id] = f;
    finish(app->openItem(f));
  }
  // One edit the way the form makes it: set the value, report the change, rebuild. The rebuild is
  // what schedules the autosave.
  void change(const std::string& key, ParamValue value) {
    app->setValue(key, std::move(value));
    app->onParams();
    app->rebuild();
  }
  double number(const std::string& key) const { return numberValue(app->values(), key); }

  TemplateProbe probe;
  TemplateDef box = testing::boxTemplate(probe);
  TemplateDef plate = testing::plateTemplate(probe);
  std::vector<TemplateDef> templates;
  MemorySettingsStore settings;
  FakePreview preview;
  FakeView view;
  FakeToast toast;
  FakeStore store;
  FakeDocumentView docs;
  std::unique_ptr<EditorApp> app;
};

TEST(ExportFileName, ForbiddenRunsBecomeOneUnderscoreAndEmptyNamesBecomeProjekt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Schild: Büro/Flur", "Schild_ Büro_Flur.kantholz"},
      {"???", "_.kantholz"},
      {"   ", "Projekt.kantholz"},
      {"", "Projekt.kantholz"},
      {" a<>|b ", "a_b.kantholz"},
      {"\\\\server\\x", "_server_x.kantholz"},
      {"Regal \"Keller\"", "Regal _Keller_.kantholz"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(exportFileName(name), expected) << name;
}

// Two edits inside the autosave wait produce one save that carries the later width, 41, and the
// first thumbnail.
TEST_F(LibraryDocumentTest, AChangeIsSavedOnceAfterTheWaitWithItsPicture) {
  openBox(30);
  EXPECT_FALSE(app->dirty());
  EXPECT_FALSE(docs.homeShown);
  EXPECT_EQ(view.line.text, "Kiste");
  change("width", 40.0);
  change("width", 41.0);
  EXPECT_TRUE(app->dirty());
  EXPECT_TRUE(app->autosavePending());
  EXPECT_TRUE(store.saves.empty());
  ASSERT_TRUE(waitFor([&] { return !store.saves.empty() && !app->saving(); }));
  ASSERT_EQ(store.saves.size(), 1u);
  const FileSave& s = store.saves[0];
  EXPECT_EQ(s.id, "k1");
  EXPECT_EQ(s.name, "Kiste");
  EXPECT_EQ(s.data["values"]["width"], 41);
  EXPECT_EQ(s.data["app"], "0.12.1");
  EXPECT_EQ(s.thumb, "data:image/webp;base64,Bild1");
  EXPECT_FALSE(app->dirty());
  EXPECT_FALSE(app->autosavePending());
}

// The hold keeps the first save running. The second save must wait for it instead of overlapping,
// and the third adds nothing.
TEST_F(LibraryDocumentTest, SavesRunOneAfterAnotherAndEachWritesItsOwnState) {
  openBox(30);
  store.hold = true;
  change("width", 40.0);
  auto first = app->autosave();
  change("width", 50.0);
  auto second = app->autosave();
  // Nothing new: the state of the second save is queued already.
  auto third = app->autosave();
  ASSERT_TRUE(waitFor([&] { return store.saves.size() == 1; }));
  EXPECT_TRUE(app->saving());
  // Gives a queued second save the chance to start wrongly while the first is still held.
  QCoreApplication::processEvents();
  EXPECT_EQ(store.saves.size(), 1u);  // the second waits for the first
  store.hold = false;
  ASSERT_TRUE(waitFor([&] { return !app->saving(); }));
  ASSERT_EQ(store.saves.size(), 2u);
  EXPECT_EQ(store.mostAtOnce, 1);
  EXPECT_EQ(store.saves[0].data["values"]["width"], 40);
  EXPECT_EQ(store.saves[1].data["values"]["width"], 50);
  EXPECT_FALSE(app->dirty());
}

// The failed attempt is still recorded, so the retry is save number two. The toast prefixes the
// store's message, and the document stays dirty until the retry succeeds.
TEST_F(LibraryDocumentTest, AFailedSaveSaysSoStaysDirtyAndTheNextRebuildTriesAgain) {
  openBox(30);
  store.failWith = "Platte voll";
  change("width", 40.0);
  finish(app->flushAutosave());
  ASSERT_EQ(toast.shown.size(), 1u);
  EXPECT_EQ(toast.shown[0], "Speichern fehlgeschlagen: Platte voll");
  EXPECT_FALSE(toast.ok[0]);
  EXPECT_TRUE(app->dirty());
  store.failWith.clear();
  app->rebuild();
  EXPECT_TRUE(app->autosavePending());
  ASSERT_TRUE(waitFor([&] { return store.saves.size() == 2 && !app->saving(); }));
  EXPECT_FALSE(app->dirty());
}

// The unsaved width of 80 belongs to k1 and the box template. It is saved there after the held
// save finishes, even though the app now shows a plate draft without an id.
TEST_F(LibraryDocumentTest, ChoosingAnotherTemplateSavesTheDocumentAsItWas) {
  openBox(30);
  store.hold = true;
  change("width", 70.0);
  auto before = app->autosave();  // a save under way…
  change("width", 80.0);
  app->navigate(templates[1]);  // …and the document left while it runs
  EXPECT_EQ(app->currentTemplate()->id, "plate");
  EXPECT_FALSE(app->doc().id);
  store.hold = false;
  ASSERT_TRUE(waitFor([&] { return !app->saving(); }));
  ASSERT_EQ(store.saves.size(), 2u);
  EXPECT_EQ(store.saves[1].id, "k1");
  EXPECT_EQ(store.saves[1].data["template"], "box");
  EXPECT_EQ(store.saves[1].data["values"]["width"], 80);
}

// A draft has no id, so saving it opens the dialog with the template's name and no folder. The new
// document's title then shows the folder name read through folderName().
TEST_F(LibraryDocumentTest, SavingADraftAsksForNameAndFolderAndMakesItADocument) {
  change("width", 44.0);
  docs.saveAsAnswer = SaveAsChoice{"Werkbank", "ordner-1"};
  store.folders["ordner-1"] = "Keller";
  finish(app->saveProject());
  ASSERT_EQ(docs.saveAsAsked.size(), 1u);
  EXPECT_EQ(docs.saveAsAsked[0].first, "Testkiste");
  EXPECT_FALSE(docs.saveAsAsked[0].second);
  ASSERT_EQ(store.saves.size(), 1u);
  EXPECT_FALSE(store.saves[0].id);
  EXPECT_EQ(store.saves[0].parent, "ordner-1");
  EXPECT_EQ(store.saves[0].data["values"]["width"], 44);
  ASSERT_TRUE(app->doc().id);
  EXPECT_EQ(app->doc().name, "Werkbank");
  EXPECT_EQ(app->doc().parent, "ordner-1");
  EXPECT_FALSE(app->dirty());
  EXPECT_EQ(view.line.text, "Keller / Werkbank");
  EXPECT_EQ(view.window, "Werkbank · Kantholz");
  EXPECT_EQ(toast.shown.back(), "Gespeichert und wird mit deinem Konto abgeglichen");

  // A document: saved at once and synchronised.
  change("width", 45.0);
  // Now the document has an id, so the save runs without a dialog. Across both saves exactly one
  // sync has happened.
  finish(app->saveProject());
  EXPECT_EQ(store.saves.size(), 2u);
  EXPECT_EQ(store.syncs, 1);
  EXPECT_EQ(toast.shown.back(), "Gespeichert");
}

// saveAsAnswer is unset, so the dialog is cancelled and nothing is saved. Without a store, no
// dialog is opened at all.
TEST_F(LibraryDocumentTest, ACancelledSaveDialogOrNoLibraryChangesNothing) {
  finish(app->saveProject());
  EXPECT_EQ(docs.saveAsAsked.size(), 1u);
  EXPECT_TRUE(store.saves.empty());
  EXPECT_FALSE(app->doc().id);
  EXPECT_TRUE(toast.shown.empty());
  app->setStore(nullptr);
  finish(app->saveProject());
  EXPECT_EQ(docs.saveAsAsked.size(), 1u);
}

// A new file starts from the template defaults, width 86, rather than from the remembered draft of
// 120. Its default elements are laid out, so element 1 has x = 10.
TEST_F(LibraryDocumentTest, ANewFileStartsFromTheDefaultsLaidOutAndKeepsTheRememberedDraft) {
  app->select(templates[1]);
  change("width", 120.0);
  const std::string remembered = settings.readOr("kantholz.v2.plate", "");
  ASSERT_NE(remembered.find("120"), std::string::npos);
  docs.homeShown = true;
  finish(app->newFile("plate", std::string("ordner-2")));
  ASSERT_EQ(store.saves.size(), 1u);
  const FileSave& s = store.saves[0];
  EXPECT_EQ(s.name, "Platte / Schild");
  EXPECT_EQ(s.parent, "ordner-2");
  EXPECT_EQ(s.data["values"]["width"], 86);
  ASSERT_EQ(s.data["elements"].size(), 3u);
  EXPECT_EQ(s.data["elements"][1]["x"], 10);  // laid out
  EXPECT_FALSE(s.thumb->empty());
  EXPECT_EQ(app->doc().id, "datei-1");
  EXPECT_EQ(app->doc().parent, "ordner-2");
  EXPECT_FALSE(app->dirty());
  EXPECT_FALSE(docs.homeShown);
  // Creating the file leaves the remembered draft of the plate untouched.
  EXPECT_EQ(settings.readOr("kantholz.v2.plate", ""), remembered);

  // An unknown template id saves nothing.
  finish(app->newFile("gibt-es-nicht", std::nullopt));
  EXPECT_EQ(store.saves.size(), 1u);
}

TEST_F(LibraryDocumentTest, AnItemThatIsNoProjectIsRefusedAndTheOpenInstanceStays) {
  change("width", 33.0);
  // Each refused record gives its own message. A null Json counts as not being a project.
  const std::pair<Json, const char*> cases[] = {
      {Json::object({{"format", "anders"}}), "Die Datei ist kein Kantholz-Projekt."},
      {Json::object({{"format", "kantholz-projekt"}, {"version", 1}, {"template", "weg"}}),
       "Die Vorlage „weg“ gibt es in dieser Version nicht."},
      {Json(), "Die Datei ist kein Kantholz-Projekt."},
  };
  // After every refusal, the draft in progress, with width 33 and no id, stays as it was.
  for (const auto& [data, message] : cases) {
    finish(app->openItem(file("x", data)));
    EXPECT_EQ(toast.shown.back(), message);
    EXPECT_FALSE(toast.ok.back());
    EXPECT_EQ(number("width"), 33);
    EXPECT_FALSE(app->doc().id);
  }
}

// The security "WPA" with no stored password triggers a toast and a note. Both last only until a
// password is entered.
TEST_F(LibraryDocumentTest, OpeningAWifiCodeAsksForItsPasswordAgain) {
  Json qr = Json::object({{"id", "q"},
                          {"kind", "qr"},
                          {"x", 0},
                          {"y", 0},
                          {"rot", 0},
                          {"size", 20},
                          {"qrMode", "wifi"},
                          {"security", "WPA"}});
  Json data = record(plate, ParamValues{}, {});
  data["elements"] = Json::array({qr});
  finish(app->openItem(file("p", data)));
  EXPECT_EQ(app->currentTemplate()->id, "plate");
  EXPECT_EQ(toast.shown.back(), "WLAN-Passwort bitte neu eingeben. Es wird aus Sicherheitsgründen nie gespeichert");
  // The code is marked, and noted, until the password is entered again.
  const std::string note = "QR-Code: Das WLAN-Passwort fehlt. Der Code ist unvollständig, bis du es neu eingibst.";
  ASSERT_EQ(app->elements().size(), 1u);
  EXPECT_TRUE(app->passwordAwaited(app->elements()[0]));
  EXPECT_EQ(std::count(view.notes.begin(), view.notes.end(), note), 1);
  PlateElement entered = app->elements()[0];
  entered.set("password", "geheim123");
  app->elementChanged(entered);
  app->rebuild();
  // Entering the password clears the mark, and after the rebuild the note is gone as well.
  EXPECT_FALSE(app->passwordAwaited(app->elements()[0]));
  EXPECT_EQ(std::count(view.notes.begin(), view.notes.end(), note), 0);
  // A code added by hand is not one that lost its password.
  app->addElement("qr");
  PlateElement added = app->elements().back();
  added.set("qrMode", "wifi");
  EXPECT_FALSE(app->passwordAwaited(added));

  // With "nopass" there is no password to miss, so opening shows no toast.
  data["elements"][0]["security"] = "nopass";
  toast.shown.clear();
  finish(app->openItem(file("p", data)));
  EXPECT_TRUE(toast.shown.empty());
}

// The deleted document keeps its name but loses its id. The next save therefore goes through the
// dialog again, suggesting that name.
TEST_F(LibraryDocumentTest, ADocumentDeletedElsewhereBecomesADraftWithItsName) {
  openBox(30);
  store.removeRemotely("k1");
  EXPECT_FALSE(app->doc().id);
  EXPECT_EQ(app->doc().name, "Kiste");
  EXPECT_EQ(toast.shown.back(),
            "Die Datei wurde auf einem anderen Gerät gelöscht. Mit „Speichern“ legst du sie neu an.");
  EXPECT_EQ(view.line.text, "Kiste · nicht gespeichert");
  // "Speichern" asks for name and folder again.
  finish(app->saveProject());
  ASSERT_EQ(docs.saveAsAsked.size(), 1u);
  EXPECT_EQ(docs.saveAsAsked[0].first, "Kiste");
}

// Only content is compared. A new revision and name update the document and its title, but trigger
// no rebuild and no toast.
TEST_F(LibraryDocumentTest, ARemoteRevisionIsLoadedOnlyWhenItsContentDiffers) {
  openBox(30, 1);
  // The same content under a new revision and name: no reload, no toast.
  LibraryFile same = file("k1", record(box, ParamValues{{"width", 30.0}}), 2);
  same.name = "Kiste neu";
  const int builds = probe.builds;
  store.remote(same);
  EXPECT_EQ(app->doc().revision, 2);
  EXPECT_EQ(view.line.text, "Kiste neu");
  EXPECT_EQ(probe.builds, builds);
  EXPECT_TRUE(toast.shown.empty());

  // Different content is loaded, and the document stays clean.
  store.remote(file("k1", record(box, ParamValues{{"width", 90.0}}), 3));
  EXPECT_EQ(number("width"), 90);
  EXPECT_EQ(app->doc().revision, 3);
  EXPECT_EQ(toast.shown.back(), "Auf einem anderen Gerät geändert, neuer Stand geladen");
  EXPECT_FALSE(app->dirty());
}

// An unsaved local edit is never overwritten. The remote state is saved beside it as a new file
// whose name starts with "Kiste (Konflikt ".
TEST_F(LibraryDocumentTest, ARemoteChangeNeverReplacesLocalWorkAndIsKeptAsACopy) {
  openBox(30, 1);
  change("width", 35.0);  // not yet saved
  store.remote(file("k1", record(box, ParamValues{{"width", 90.0}}), 2));
  EXPECT_EQ(number("width"), 35);
  EXPECT_TRUE(app->dirty());
  // The other device's state lies beside it as a new file.
  ASSERT_TRUE(waitFor([&] { return store.saves.size() == 1; }));
  EXPECT_FALSE(store.saves[0].id);
  EXPECT_EQ(store.saves[0].data["values"]["width"].get<double>(), 90);
  EXPECT_TRUE(store.saves[0].name.starts_with("Kiste (Konflikt ")) << store.saves[0].name;
  ASSERT_TRUE(waitFor([&] { return !toast.shown.empty(); }));
  EXPECT_NE(toast.shown.back().find("als „Kiste (Konflikt "), std::string::npos) << toast.shown.back();
  // And the local state is what the document saves.
  finish(app->autosave());
  ASSERT_EQ(store.saves.size(), 2u);
  EXPECT_EQ(store.saves[1].id, "k1");
  EXPECT_EQ(store.saves[1].data["values"]["width"].get<double>(), 35);

  // While a save runs, the same.
  change("width", 36.0);
  store.hold = true;
  auto saving = app->autosave();
  store.remote(file("k1", record(box, ParamValues{{"width", 91.0}}), 3));
  EXPECT_EQ(number("width"), 36);
  store.hold = false;
  // saves[2] is the held autosave of width 36, started before the remote change. saves[3] is the
  // conflict copy with width 91.
  ASSERT_TRUE(waitFor([&] { return !app->saving() && store.saves.size() == 4; }));
  EXPECT_EQ(store.saves[3].data["values"]["width"].get<double>(), 91);
  EXPECT_EQ(number("width"), 36);

  // Unpushed local changes of the item keep it too, without a copy.
  change("width", 37.0);
  // A remote item still marked dirty is neither loaded nor copied, and its revision is not taken.
  LibraryFile unpushed = file("k1", record(box, ParamValues{{"width", 92.0}}), 4);
  unpushed.dirty = true;
  store.remote(unpushed);
  EXPECT_EQ(number("width"), 37);
  EXPECT_LT(app->doc().revision, 4);
  EXPECT_EQ(store.saves.size(), 4u);
}

// The returning item holds exactly the state this device saved. That counts as no remote change,
// so the newer local edit stays and no copy is made, but the revision is taken.
TEST_F(LibraryDocumentTest, ThisDevicesOwnUploadComingBackIsNoRemoteChange) {
  openBox(30, 1);
  change("width", 35.0);
  finish(app->autosave());
  change("width", 40.0);  // edited again before the upload came back
  const std::size_t saves = store.saves.size();
  // The upload of the saved state settles under a new revision.
  LibraryFile pushed = store.items["k1"];
  pushed.revision = 2;
  pushed.dirty = false;
  store.remote(pushed);
  EXPECT_EQ(number("width"), 40);
  EXPECT_EQ(store.saves.size(), saves);  // no copy of its own state
  EXPECT_TRUE(toast.shown.empty());
  EXPECT_EQ(app->doc().revision, 2);
}

// record() marks the saved state as a history point before the remote state is taken over. Undo
// therefore steps from 90 to 35 and then to 30.
TEST_F(LibraryDocumentTest, ARemoteChangeTakenOverCanBeUndone) {
  openBox(30, 1);
  change("width", 35.0);
  finish(app->autosave());
  app->record();
  store.remote(file("k1", record(box, ParamValues{{"width", 90.0}}), 2));
  EXPECT_EQ(number("width"), 90);
  EXPECT_EQ(toast.shown.back(), "Auf einem anderen Gerät geändert, neuer Stand geladen");
  EXPECT_FALSE(app->dirty());
  // The history goes on: the own state is one undo away, the one before it two.
  app->undo();
  EXPECT_EQ(number("width"), 35);
  app->undo();
  EXPECT_EQ(number("width"), 30);
}

// The elements are stored without a layout, so they all open at x = 0. The layout moves them to 0,
// 10 and 20, and the app treats that as an undoable edit that makes the document dirty.
TEST_F(LibraryDocumentTest, AutoLayoutOfASavedPlateIsAnEditThatIsSavedAndUndone) {
  // Three elements on top of each other, as a plate stored before its layout.
  ElementList els{newElement("qr"), newElement("text"), newElement("symbol")};
  els[0].set("id", "a");
  els[1].set("id", "b");
  els[2].set("id", "c");
  LibraryFile f = file("p1", record(plate, ParamValues{}, els), 1);
  store.items[f.id] = f;
  finish(app->openItem(f));
  ASSERT_EQ(app->currentTemplate()->id, "plate");
  change("thickness", 3.0);
  finish(app->autosave());
  app->record();
  ASSERT_FALSE(app->dirty());
  const std::size_t saves = store.saves.size();

  app->autoLayout();
  EXPECT_EQ(app->elements()[1].x(), 10);
  EXPECT_TRUE(app->dirty());
  EXPECT_TRUE(app->canUndo());
  finish(app->autosave());
  ASSERT_EQ(store.saves.size(), saves + 1);
  const Json saved = store.saves.back().data["elements"];
  EXPECT_EQ(saved[1]["x"], 10);
  EXPECT_EQ(saved[2]["x"], 20);

  // Its upload coming back changes nothing.
  LibraryFile pushed = store.items["p1"];
  pushed.revision = 2;
  pushed.dirty = false;
  store.remote(pushed);
  EXPECT_EQ(app->elements()[1].x(), 10);
  EXPECT_TRUE(toast.shown.empty());

  app->undo();
  EXPECT_EQ(app->elements()[1].x(), 0);
}

// A refused import saves nothing and leaves the library open. An accepted one takes its name from
// the file name without the extension, whatever the extension's case, and opens in the folder
// given.
TEST_F(LibraryDocumentTest, ImportStoresTheFileInTheFolderAndARefusedFileAddsNothing) {
  docs.homeShown = true;
  docs.openAnswer = ProjectFileText{"/home/a/Werkstatt/Regal.KANTHOLZ", "{\"format\": \"falsch\"}"};
  finish(app->importFile(std::string("ordner-3")));
  EXPECT_EQ(toast.shown.back(), "Importieren fehlgeschlagen: Die Datei ist kein Kantholz-Projekt.");
  EXPECT_TRUE(store.saves.empty());
  EXPECT_TRUE(docs.homeShown);

  docs.openAnswer->text = serializeProject(box, projectValues(box, ParamValues{{"width", 77.0}}), {});
  finish(app->importFile(std::string("ordner-3")));
  ASSERT_EQ(store.saves.size(), 1u);
  EXPECT_EQ(store.saves[0].name, "Regal");
  EXPECT_EQ(store.saves[0].parent, "ordner-3");
  EXPECT_EQ(store.saves[0].data["values"]["width"], 77);
  EXPECT_EQ(app->doc().name, "Regal");
  EXPECT_TRUE(app->doc().id);
  EXPECT_FALSE(docs.homeShown);
  EXPECT_EQ(toast.shown.back(), "Datei importiert und in deinem Konto gespeichert");
}

// Text that is not valid JSON gets its own message. A valid project is saved to the root, with no
// parent, and named after the file name from its Windows path.
TEST_F(LibraryDocumentTest, ALaunchFileIsImportedIntoTheRootOrSaysWhyNot) {
  finish(app->openFromText("C:\\Daten\\Türschild.kantholz", "kein json"));
  EXPECT_EQ(toast.shown.back(), "Die Datei ist kein gültiges Kantholz-Projekt.");
  EXPECT_TRUE(store.saves.empty());
  finish(
      app->openFromText("C:\\Daten\\Türschild.kantholz", serializeProject(box, projectValues(box, ParamValues{}), {})));
  ASSERT_EQ(store.saves.size(), 1u);
  EXPECT_EQ(store.saves[0].name, "Türschild");
  EXPECT_FALSE(store.saves[0].parent);
}

// The stored record is written as it is, with its own "app" and "saved" fields, indented by two
// spaces and ending in a newline. An item without data writes nothing.
TEST_F(LibraryDocumentTest, ExportWritesTheStoredRecordAsItIs) {
  Json data = record(box, ParamValues{{"width", 12.5}});
  data["app"] = "0.11.0";
  data["saved"] = "2025-01-02T03:04:05.678Z";
  LibraryFile f = file("k9", data);
  f.name = "Schild: Büro/Flur";
  finish(app->exportItem(f));
  ASSERT_EQ(docs.written.size(), 1u);
  EXPECT_EQ(docs.written[0].first, "Schild_ Büro_Flur.kantholz");
  const std::string& text = docs.written[0].second;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("\n  \"app\": \"0.11.0\",\n"), std::string::npos);
  EXPECT_NE(text.find("\"saved\": \"2025-01-02T03:04:05.678Z\""), std::string::npos);
  EXPECT_EQ(numberValue(parseProject(text, templates).values, "width"), 12.5);
  EXPECT_EQ(toast.shown.back(), "Datei exportiert");

  LibraryFile folder = f;
  folder.data.reset();
  finish(app->exportItem(folder));
  EXPECT_EQ(docs.written.size(), 1u);
}

// Signing out removes the id and drops the queued autosave. processEvents() gives a dropped save
// the chance to start anyway.
TEST_F(LibraryDocumentTest, SigningOutTurnsTheDocumentIntoADraftAndDropsQueuedSaves) {
  openBox(30);
  change("width", 60.0);
  EXPECT_TRUE(app->autosavePending());
  app->setStore(nullptr);
  EXPECT_FALSE(app->doc().id);
  EXPECT_FALSE(app->autosavePending());
  EXPECT_EQ(view.line.text, "Testkiste · nicht gespeichert");
  QCoreApplication::processEvents();
  EXPECT_TRUE(store.saves.empty());
}

// Leaving for the library remembers the changed draft under the template's key and says so in one
// toast per change. Signing out does the same.
TEST_F(LibraryDocumentTest, AChangedDraftLeftForTheLibraryIsRememberedAndSaysWhere) {
  // Nothing changed: the library opens without a word.
  app->showHome();
  EXPECT_TRUE(docs.homeShown);
  EXPECT_TRUE(toast.shown.empty());

  // Changed, its build not back yet (the debounce still waits).
  app->setValue("width", 44.0);
  app->onParams();
  // The value is remembered even though its build has not run yet.
  app->showHome();
  const std::string remembered = settings.entries().at("kantholz.v2.box");
  EXPECT_NE(remembered.find("\"width\":44"), std::string::npos) << remembered;
  ASSERT_EQ(toast.shown.size(), 1u);
  EXPECT_EQ(toast.shown.back(),
            "„Testkiste“ ist nicht gespeichert und bleibt als Entwurf der Vorlage „Testkiste“ auf diesem Gerät erhalten.");
  // Told once per change.
  app->showHome();
  EXPECT_EQ(toast.shown.size(), 1u);
  // It opens again with its template.
  openBox(30);
  app->navigate(plate);
  app->navigate(box);
  EXPECT_EQ(number("width"), 44);

  // Signing out with a changed draft says so as well.
  change("width", 45.0);
  app->setStore(nullptr);
  EXPECT_EQ(toast.shown.size(), 2u);
  EXPECT_NE(settings.entries().at("kantholz.v2.box").find("\"width\":45"), std::string::npos);
}

}  // namespace
}  // namespace kantholz::editor
