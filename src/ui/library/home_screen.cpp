/*
 * Shows the library home screen over the editor window. It has a side column with "Alle Dateien",
 * the folder list, a sync status line and a slot that borrows the host's account widgets, and a
 * main area whose stack holds the card grid and an empty-state page. render() is the one path from
 * the store to the widgets: it rebuilds folder rows and file cards for scope_ and lets
 * setEmptyState choose the page. Store signals re-render only while the screen is shown; show()
 * takes the chrome, renders and starts a sync, and hide() gives the chrome back. Menu actions run
 * as coroutines that await a dialog, then call the store or host, checking a QPointer first.
 */
#include "ui/library/home_screen.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

#include "catalogue/catalogue.h"
#include "library/library_store.h"
#include "ui/common/brand_name.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/stepped_animation.h"
#include "ui/common/theme.h"
#include "ui/dialogs/template_picker.h"
#include "ui/library/home_cards.h"
#include "ui/library/library_dialogs.h"

namespace kantholz::ui {
namespace {
// Fixed width of the side column.
constexpr int kSideWidth = 248;
// Lowest card width layoutCards allows; with the gap it gives the smallest cell, 238 px.
constexpr int kMinCardWidth = 220;
// Delay before the new-file button takes focus after show().
constexpr int kFocusDelayMs = 30;
// Duration of one sweep of the placeholder shimmer.
constexpr int kShimmerMs = 1400;
// The sync icon and the shimmer move 15 times a second: smooth enough for a
// turning icon and a soft band of light, and the first download, which
// runs beside them, keeps its time.
constexpr int kStepMs = 66;

// Wraps a name in German quotation marks for dialog texts.
QString quoted(const std::string& name) { return QStringLiteral("„%1“").arg(QString::fromStdString(name)); }

// Singular only for exactly one; 0 gives "0 Dateien".
QString fileCount(std::size_t n) { return n == 1 ? QStringLiteral("1 Datei") : QStringLiteral("%1 Dateien").arg(n); }

}  // namespace

// Only the text; SyncLine::setState pairs it with an icon and a colour.
QString syncLineText(library::SyncState state, int pending) {
  switch (state) {
    case library::SyncState::Syncing:
      return QStringLiteral("Wird abgeglichen …");
    case library::SyncState::Offline:
      // Offline with nothing pending, or with a negative count, reads just "Offline"; 1 gives the
      // singular line and 3 gives "Offline · 3 Änderungen warten".
      if (pending <= 0) return QStringLiteral("Offline");
      return pending == 1 ? QStringLiteral("Offline · 1 Änderung wartet")
                          : QStringLiteral("Offline · %1 Änderungen warten").arg(pending);
    case library::SyncState::Error:
      return QStringLiteral("Abgleich fehlgeschlagen");
    default:
      // Idle and any other state read as fully synchronised.
      return QStringLiteral("Alles synchronisiert");
  }
}

// --- the synchronisation line ---------------------------------------------------------

SyncLine::SyncLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("syncLine"));
  // The link goes under the text: "Offline · 2 Änderungen warten" fills
  // the side column's width on its own.
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(18 + 22, 8, 12, 8);  // room for the icon, drawn by paintEvent
  rows->setSpacing(2);
  label_ = plainLabel(QString(), "syncText", this);
  rows->addWidget(label_);
  retry_ = new QPushButton(QStringLiteral("Erneut versuchen"), this);
  retry_->setObjectName(QStringLiteral("syncRetry"));
  retry_->setCursor(Qt::PointingHandCursor);
  // setState shows it only in the Offline and Error states.
  retry_->hide();
  rows->addWidget(retry_, 0, Qt::AlignLeft);
  connect(retry_, &QPushButton::clicked, this, &SyncLine::retry);
  // One 1200 ms turn, stepped every kStepMs; each step repaints only the 40 px icon strip, not the
  // label.
  spin_ = new SteppedAnimation(1200, kStepMs, this);
  connect(spin_, &SteppedAnimation::stepped, this, [this] {
    update(QRect(0, 0, 18 + 22, height()));  // the icon's strip
  });
  // Runs once so icon_, tone_ and the text are set before the first paint.
  setState(library::SyncState::Idle, 0);
}

// Picks the icon and colour token for each state; paintEvent reads both.
void SyncLine::setState(library::SyncState state, int pending) {
  switch (state) {
    case library::SyncState::Syncing:
      icon_ = QStringLiteral("sync");
      tone_ = QStringLiteral("text2");
      break;
    case library::SyncState::Offline:
      icon_ = QStringLiteral("cloud_off");
      tone_ = QStringLiteral("warning");
      break;
    case library::SyncState::Error:
      icon_ = QStringLiteral("error");
      tone_ = QStringLiteral("danger");
      break;
    default:
      icon_ = QStringLiteral("cloud_done");
      tone_ = QStringLiteral("success");
  }
  label_->setText(syncLineText(state, pending));
  // The tone property is set on the label and the label is restyled, so its text colour follows
  // the state.
  label_->setProperty("tone", tone_);
  Theme::repolish(label_);
  retry_->setVisible(state == library::SyncState::Offline || state == library::SyncState::Error);
  if (state == library::SyncState::Syncing) {
    // The one animation that keeps turning when motion is reduced, slowly.
    spin_->setPeriod(Theme::reducedMotion() ? 2400 : 1200);
    spin_->start();
  } else {
    spin_->stop();
  }
  // Repaints the whole line, since both the icon and the text may change.
  update();
}

QString SyncLine::text() const { return label_->text(); }

void SyncLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF icon(18, label_->geometry().center().y() - 7.5, 16, 16);  // beside the first line
  // Turns about the icon's centre: move there, rotate, move back. A phase of 0.25 turns it 90°.
  p.translate(icon.center());
  p.rotate(-spin_->phase() * 360);  // the arrows of the sync icon turn anticlockwise
  p.translate(-icon.center());
  themedIcon(icon_, tone_).paint(&p, icon.toRect());
}

// --- the screen ----------------------------------------------------------------------

HomeScreen::HomeScreen(HomeHost& host, library::LibraryStore& store, DialogStack& dialogs, QWidget* window)
    : QWidget(window), host_(host), store_(store), dialogs_(dialogs), window_(window) {
  setObjectName(QStringLiteral("homeScreen"));
  setAttribute(Qt::WA_StyledBackground);
  // Click focus lets the screen hold focus, so its keyPressEvent can see Escape.
  setFocusPolicy(Qt::ClickFocus);
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  columns->addWidget(buildSide());
  // The main area takes all the width left beside the fixed side column.
  columns->addWidget(buildMain(), 1);

  // Created after the build calls, since its handler uses cardDelegate_, cardModel_ and cards_.
  shimmer_ = new SteppedAnimation(kShimmerMs, kStepMs, this);
  // The phase goes to the delegate before the repaints are queued, so each paint reads the new
  // value.
  connect(shimmer_, &SteppedAnimation::stepped, this, [this](qreal phase) {
    cardDelegate_->setShimmer(phase);
    // Only the placeholder cards, not the whole grid.
    for (int row = 0; row < cardModel_->rowCount(); ++row)
      cards_->viewport()->update(cards_->visualRect(cardModel_->index(row)));
  });

  connect(&store_, &library::LibraryStore::changed, this, &HomeScreen::onStoreChanged);
  connect(&store_, &library::LibraryStore::stateChanged, this, &HomeScreen::onStateChanged);
  // Lets eventFilter follow the window's size.
  window_->installEventFilter(this);
  // The application-wide filter lets Escape from any of this screen's widgets close it; the
  // destructor removes it.
  qApp->installEventFilter(this);
  // Covers the whole window and starts hidden; show() reveals it.
  setGeometry(window_->rect());
  setVisible(false);
  // Shows the store's state before its first signal arrives.
  syncLine_->setState(store_.state(), store_.pending());
}

// The side column: brand, "Alle Dateien", the folders, the sync line and
// the slot for the account chrome.
QWidget* HomeScreen::buildSide() {
  auto* side = new QFrame(this);
  side->setObjectName(QStringLiteral("homeSide"));
  side->setFixedWidth(kSideWidth);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->setSpacing(0);
  sideLayout->addWidget(brandRow(30, QMargins(18, 18, 18, 14), side));

  auto* allBox = new QWidget(side);
  auto* allRow = new QHBoxLayout(allBox);
  allRow->setContentsMargins(10, 2, 10, 6);
  allFiles_ = new QPushButton(allBox);
  allFiles_->setObjectName(QStringLiteral("homeAll"));
  allFiles_->setCursor(Qt::PointingHandCursor);
  auto* allInner = new QHBoxLayout(allFiles_);
  allInner->setContentsMargins(10, 0, 10, 0);
  allInner->setSpacing(10);
  auto* allIcon = new QLabel(allFiles_);
  allIcon->setPixmap(themedIcon(QStringLiteral("grid_view"), QStringLiteral("text2")).pixmap(16, 16));
  allInner->addWidget(allIcon);
  allInner->addWidget(plainLabel(QStringLiteral("Alle Dateien"), "homeAllName", allFiles_), 1);
  allCount_ = plainLabel(QStringLiteral("0"), "homeAllCount", allFiles_);
  allInner->addWidget(allCount_);
  // The icon and labels ignore the mouse, so every click on the row reaches the button.
  for (QWidget* w : allFiles_->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  allRow->addWidget(allFiles_);
  sideLayout->addWidget(allBox);
  // No folder means "Alle Dateien".
  connect(allFiles_, &QPushButton::clicked, this, [this] { showFolder(std::nullopt); });

  auto* head = new QWidget(side);
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(20, 10, 12, 4);
  headRow->addWidget(plainLabel(QStringLiteral("Projekte"), "homeSectionHead", head), 1);
  newFolder_ = new QToolButton(head);
  newFolder_->setObjectName(QStringLiteral("homeNewFolder"));
  newFolder_->setIcon(themedIcon(QStringLiteral("add")));
  newFolder_->setToolTip(QStringLiteral("Neues Projekt"));
  newFolder_->setCursor(Qt::PointingHandCursor);
  headRow->addWidget(newFolder_);
  sideLayout->addWidget(head);
  connect(newFolder_, &QToolButton::clicked, this, &HomeScreen::newFolder);

  folderModel_ = new FolderModel(this);
  folderDelegate_ = new FolderDelegate(*folderModel_, this);
  folders_ = new QListView(side);
  folders_->setObjectName(QStringLiteral("homeFolders"));
  folders_->setModel(folderModel_);
  folders_->setItemDelegate(folderDelegate_);
  folders_->setFrameShape(QFrame::NoFrame);
  // No selection or editing: the delegate handles clicks in editorEvent and emits signals.
  folders_->setSelectionMode(QAbstractItemView::NoSelection);
  folders_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Mouse tracking and WA_Hover give the delegate the MouseOver state for its hover drawing and
  // its more button.
  folders_->setMouseTracking(true);
  folders_->viewport()->setAttribute(Qt::WA_Hover);
  folders_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  folders_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // All rows share kRowHeight, so the view can skip measuring each one.
  folders_->setUniformItemSizes(true);
  folders_->setFocusPolicy(Qt::NoFocus);
  // Shown instead of the list when there are no folders; render switches between the two.
  folderHint_ = plainLabel(QStringLiteral("Projekte bündeln zusammengehörige Dateien."), "homeFolderHint", side);
  folderHint_->setWordWrap(true);
  folderHint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* folderBox = new QWidget(side);
  auto* folderLayout = new QVBoxLayout(folderBox);
  folderLayout->setContentsMargins(10, 0, 10, 8);
  folderLayout->setSpacing(0);
  folderLayout->addWidget(folderHint_);
  folderLayout->addWidget(folders_, 1);
  sideLayout->addWidget(folderBox, 1);
  connect(folderDelegate_, &FolderDelegate::folderChosen, this,
          [this](const QString& id) { showFolder(id.toStdString()); });
  connect(folderDelegate_, &FolderDelegate::menuRequested, this,
          [this](const QString& id, const QRect& button) { openFolderMenu(id.toStdString(), button); });

  syncLine_ = new SyncLine(side);
  sideLayout->addWidget(syncLine_);
  // Retry asks the store for another sync.
  connect(syncLine_, &SyncLine::retry, this, [this] { auto syncing = store_.sync(); });
  // Stays empty until takeChrome moves the host's widgets into it.
  chromeSlot_ = new QVBoxLayout;
  chromeSlot_->setContentsMargins(0, 0, 0, 0);
  chromeSlot_->setSpacing(0);
  sideLayout->addLayout(chromeSlot_);
  return side;
}

// The main area: title and buttons above the cards or the empty state.
QWidget* HomeScreen::buildMain() {
  auto* main = new QWidget(this);
  main->setObjectName(QStringLiteral("homeMain"));
  auto* mainLayout = new QVBoxLayout(main);
  mainLayout->setContentsMargins(28, 24, 19, 0);
  mainLayout->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 9, 0);
  header->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = plainLabel(QStringLiteral("Alle Dateien"), "homeTitle", main);
  subtitle_ = plainLabel(QString(), "homeSubtitle", main);
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  header->addLayout(titles, 1);
  import_ = new QPushButton(themedIcon(QStringLiteral("upload")), QStringLiteral("Datei importieren"), main);
  import_->setObjectName(QStringLiteral("homeImport"));
  newFile_ = new QPushButton(themedIcon(QStringLiteral("add"), QStringLiteral("onAccent")),
                             QStringLiteral("Neue Datei"), main);
  newFile_->setObjectName(QStringLiteral("homeNewFile"));
  newFile_->setProperty("class", QStringLiteral("accent"));
  close_ = new QToolButton(main);
  close_->setObjectName(QStringLiteral("homeClose"));
  close_->setIcon(themedIcon(QStringLiteral("close")));
  close_->setToolTip(QStringLiteral("Zurück zum Editor (Esc)"));
  // The three header buttons share a cursor, icon size and vertical centring.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{import_, newFile_, close_}) {
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(16, 16));
    header->addWidget(b, 0, Qt::AlignVCenter);
  }
  mainLayout->addLayout(header);
  connect(import_, &QPushButton::clicked, this, &HomeScreen::importIntoScope);
  connect(newFile_, &QPushButton::clicked, this, &HomeScreen::newFileFromPicker);
  // Closing goes through hide(), which refuses while no document is open.
  connect(close_, &QToolButton::clicked, this, &HomeScreen::hide);

  // stack_ must exist before the next two calls, which create their pages as its children.
  stack_ = new QStackedWidget(main);
  stack_->addWidget(buildCards());
  // Page order is cards, then empty state; setEmptyState switches by widget, not by index.
  stack_->addWidget(buildEmptyState());
  mainLayout->addWidget(stack_, 1);
  return main;
}

// The file cards, a list view in icon mode over the card model.
QWidget* HomeScreen::buildCards() {
  cardModel_ = new FileCardModel(this);
  cardDelegate_ = new FileCardDelegate(*cardModel_, this);
  cards_ = new QListView(stack_);
  cards_->setObjectName(QStringLiteral("homeCards"));
  cards_->setModel(cardModel_);
  cards_->setItemDelegate(cardDelegate_);
  // Icon mode with left-to-right flow and wrapping lays the cards out as a grid, and Adjust lays
  // it out again on every resize.
  cards_->setViewMode(QListView::IconMode);
  cards_->setFlow(QListView::LeftToRight);
  cards_->setWrapping(true);
  cards_->setResizeMode(QListView::Adjust);
  cards_->setMovement(QListView::Static);
  // Uniform sizes let the view use one sizeHint, the cell from layoutCards, for every row.
  cards_->setUniformItemSizes(true);
  // No spacing: the gap between cards lies inside each cell, through cardRect.
  cards_->setSpacing(0);
  cards_->setSelectionMode(QAbstractItemView::NoSelection);
  cards_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cards_->setDragEnabled(false);
  cards_->setFrameShape(QFrame::NoFrame);
  cards_->setMouseTracking(true);
  cards_->viewport()->setAttribute(Qt::WA_Hover);
  cards_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Each wheel step scrolls 24 px in per-pixel mode.
  cards_->verticalScrollBar()->setSingleStep(24);
  cards_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cards_->setFocusPolicy(Qt::NoFocus);
  // Viewport resizes reach eventFilter, which works out the grid again.
  cards_->viewport()->installEventFilter(this);
  connect(cardDelegate_, &FileCardDelegate::openRequested, this, [this](const QString& id) {
    // The id is looked up again; ids that have vanished or are not files are ignored.
    if (auto item = store_.get(id.toStdString()); item && item->isFile()) host_.openItem(*item);
  });
  connect(cardDelegate_, &FileCardDelegate::menuRequested, this,
          [this](const QString& id, const QRect& button) { openFileMenu(id.toStdString(), button); });

  return cards_;
}

// What the main area shows when the scope has no files.
QWidget* HomeScreen::buildEmptyState() {
  empty_ = new QWidget(stack_);
  empty_->setObjectName(QStringLiteral("homeEmpty"));
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->setContentsMargins(0, 60, 0, 60);
  emptyLayout->setSpacing(10);
  // A stretch of 1 above and 2 below holds the content above the middle.
  emptyLayout->addStretch(1);
  emptyIcon_ = new QLabel(empty_);
  emptyIcon_->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyIcon_);
  emptyHeading_ = plainLabel(QString(), "homeEmptyHeading", empty_);
  emptyHeading_->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyHeading_);
  emptyText_ = plainLabel(QString(), "homeEmptyText", empty_);
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  emptyLayout->addWidget(emptyText_);
  emptyButton_ = new QPushButton(themedIcon(QStringLiteral("add"), QStringLiteral("onAccent")),
                                 QStringLiteral("Neue Datei"), empty_);
  emptyButton_->setObjectName(QStringLiteral("homeEmptyNewFile"));
  emptyButton_->setProperty("class", QStringLiteral("accent"));
  emptyButton_->setCursor(Qt::PointingHandCursor);
  emptyLayout->addWidget(emptyButton_, 0, Qt::AlignHCenter);
  emptyLayout->addStretch(2);
  connect(emptyButton_, &QPushButton::clicked, this, &HomeScreen::newFileFromPicker);
  return empty_;
}

HomeScreen::~HomeScreen() {
  // Removes the application-wide filter installed by the constructor.
  qApp->removeEventFilter(this);
  // Returns the borrowed chrome while it still sits in this screen's layout.
  giveChromeBack();
}

// --- showing ---------------------------------------------------------------------------

void HomeScreen::show() {
  setGeometry(window_->rect());
  setVisible(true);
  // Raised above its sibling widgets in the window.
  raise();
  shown_ = true;
  takeChrome();
  render();
  // The close button appears only when a document is open, the same rule hide() keeps.
  close_->setVisible(host_.currentId().has_value());
  // Focus is delayed and checked again because the screen may be hidden by then; with newFile_ as
  // the context, the call is dropped if the button is destroyed.
  QTimer::singleShot(kFocusDelayMs, newFile_, [this] {
    if (shown_ && newFile_->isVisible()) newFile_->setFocus(Qt::OtherFocusReason);
  });
  // Every show starts a sync.
  auto syncing = store_.sync();
}

void HomeScreen::hide() {
  // Stays open while no document is open, so Escape and the close button have nothing to go back
  // to.
  if (!shown_ || !host_.currentId()) return;
  shown_ = false;
  setVisible(false);
  giveChromeBack();
}

void HomeScreen::takeChrome() {
  // chromeTaken_ makes both calls idempotent, so the widgets are moved once and given back once.
  if (chromeTaken_) return;
  chromeTaken_ = true;
  for (QWidget* w : host_.chrome()) chromeSlot_->addWidget(w);
}

void HomeScreen::giveChromeBack() {
  if (!chromeTaken_) return;
  chromeTaken_ = false;
  host_.restoreChrome();
}

void HomeScreen::showFolder(const std::optional<std::string>& folder) {
  // nullopt selects all files; render drops an id that no longer names a folder.
  scope_ = folder;
  render();
}

// --- rendering ------------------------------------------------------------------------

void HomeScreen::render() {
  // A deleted folder, or an id that is not a folder, falls back to all files.
  if (scope_) {
    const auto folder = store_.get(*scope_);
    if (!folder || !folder->isFolder()) scope_.reset();
  }
  const std::vector<library::LibraryItem> all = store_.files();
  std::map<std::string, int> counts;
  // One pass counts files per folder id; files without a folder count only in the total.
  for (const library::LibraryItem& f : all)
    if (f.parent) ++counts[*f.parent];

  // The "current" property marks "Alle Dateien" as selected when no folder is chosen.
  allFiles_->setProperty("current", !scope_.has_value());
  Theme::repolish(allFiles_);
  allCount_->setText(QString::number(all.size()));

  std::vector<FolderRow> rows;
  std::map<std::string, QString> folderNames;
  for (const library::LibraryItem& f : store_.folders()) {
    const QString name = QString::fromStdString(f.name);
    folderNames[f.id] = name;
    // counts[f.id] yields 0 for an empty folder; current compares the scope with this folder's id.
    rows.push_back({f.id, name, counts[f.id], scope_ == f.id});
  }
  folderHint_->setVisible(rows.empty());
  folders_->setVisible(!rows.empty());
  folderModel_->setRows(std::move(rows));

  const std::vector<library::LibraryItem> inScope = scope_ ? store_.files(scope_) : all;
  title_->setText(scope_ ? folderNames[*scope_] : QStringLiteral("Alle Dateien"));
  const library::SyncState state = store_.state();
  const bool unreachable = state == library::SyncState::Offline || state == library::SyncState::Error;
  // "Wird geladen …" shows only while the scope is empty, the store has not synced and its state
  // is neither Offline nor Error; otherwise the count shows, e.g. "0 Dateien".
  if (inScope.empty() && !store_.synced() && !unreachable)
    subtitle_->setText(QStringLiteral("Wird geladen …"));
  else
    subtitle_->setText(fileCount(inScope.size()));

  // An empty scope before the first sync gives "notLoaded" when Offline or Error, and otherwise
  // "loading" with placeholder cards; after a sync it gives "empty". A scope with files shows its
  // cards even before a sync.
  if (inScope.empty() && !store_.synced()) {
    setEmptyState(unreachable ? QStringLiteral("notLoaded") : QStringLiteral("loading"));
    return;
  }
  if (inScope.empty()) {
    setEmptyState(QStringLiteral("empty"));
    return;
  }
  // Shows the cards page and stops the shimmer; the placeholders end when setCards below replaces
  // them.
  setEmptyState(QString());
  const std::optional<std::string> current = host_.currentId();
  // One clock reading for the whole batch, so "heute" and "gestern" agree across cards.
  const QDateTime now = QDateTime::currentDateTime();
  std::vector<FileCard> cards;
  cards.reserve(inScope.size());
  for (const library::LibraryItem& f : inScope) {
    FileCard c;
    c.item = f;
    // The folder line is filled only in the all-files view, and only when the parent is a known
    // folder.
    if (!scope_ && f.parent)
      if (auto it = folderNames.find(*f.parent); it != folderNames.end()) c.folder = it->second;
    const TemplateDef* def = findTemplate(f.templateId);
    c.templateName = def ? QString::fromStdString(def->name) : QStringLiteral("Unbekannte Vorlage");
    c.date = formatItemDate(f.updatedAt, now);
    c.current = current == f.id;
    cards.push_back(std::move(c));
  }
  cardModel_->setCards(std::move(cards));
}

// Takes one of four states: "" shows the cards, "loading" the placeholders, and "notLoaded" or
// "empty" the empty page. emptyState() returns the last one set.
void HomeScreen::setEmptyState(const QString& state) {
  emptyState_ = state;
  const bool loading = state == QLatin1String("loading");
  cards_->setProperty("busy", loading);
  if (state.isEmpty() || loading) {
    if (loading) cardModel_->setPlaceholders(true);
    stack_->setCurrentWidget(cards_);
    // Under reduced motion the placeholders stay still.
    if (loading && !Theme::reducedMotion()) {
      shimmer_->start();
    } else {
      shimmer_->stop();
    }
    return;
  }
  shimmer_->stop();
  // Clearing the cards also ends placeholder mode.
  cardModel_->setCards({});
  const bool notLoaded = state == QLatin1String("notLoaded");
  emptyIcon_->setPixmap(
      themedIcon(notLoaded ? QStringLiteral("cloud_off") : QStringLiteral("view_in_ar"), QStringLiteral("muted"))
          .pixmap(44, 44));
  if (notLoaded) {
    emptyHeading_->setText(QStringLiteral("Deine Dateien sind noch nicht geladen"));
    emptyText_->setText(QStringLiteral("Sie erscheinen hier, sobald eine Verbindung zum Kantholz-Server besteht."));
  } else {
    emptyHeading_->setText(scope_ ? QStringLiteral("Dieses Projekt ist noch leer")
                                  : QStringLiteral("Noch keine Dateien"));
    emptyText_->setText(QStringLiteral("Leg eine neue Datei an oder importiere eine .kantholz-Datei."));
  }
  // No new-file button while the library is not loaded.
  emptyButton_->setVisible(!notLoaded);
  stack_->setCurrentWidget(empty_);
}

QString HomeScreen::emptyState() const { return emptyState_; }

// Every store change updates the sync line; the lists are rebuilt only while the screen is shown,
// since show() renders anyway.
void HomeScreen::onStoreChanged() {
  syncLine_->setState(store_.state(), store_.pending());
  if (shown_) render();
}

void HomeScreen::onStateChanged() {
  syncLine_->setState(store_.state(), store_.pending());
  // After the first sync, a state change alters only the sync line; before it, the state decides
  // between "loading" and "notLoaded" and sets the subtitle.
  if (shown_ && !store_.synced()) render();
}

void HomeScreen::layoutCards() {
  // The scroll bar's room is kept free, so the columns stay put when it comes.
  const int width = cards_->width() - cards_->verticalScrollBar()->sizeHint().width();
  // A width of 1000 px gives 1000 / 238 = 4 columns, cells 250 px wide, cards 232 px wide, and a
  // cell height of 174 + 74 + 18 = 266.
  const int columns = std::max(1, width / (kMinCardWidth + FileCardDelegate::kGap));
  // Below 238 px the cell stays 238 px wide, in one column.
  const int cell = std::max(kMinCardWidth + FileCardDelegate::kGap, width / columns);
  const int card = cell - FileCardDelegate::kGap;
  const QSize size(cell,
                   static_cast<int>(std::lround(card * 0.75)) + FileCardDelegate::kTextHeight + FileCardDelegate::kGap);
  // An unchanged size returns early and spares the view a relayout.
  if (cards_->gridSize() == size) return;
  // The delegate's sizeHint must match the grid, so both get the same size.
  cardDelegate_->setCellSize(size);
  cards_->setGridSize(size);
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutCards();
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
  // The window filter fires while hidden too, so the screen always matches the window's size.
  if (watched == window_ && event->type() == QEvent::Resize) {
    setGeometry(window_->rect());
  } else if (watched == cards_->viewport() && event->type() == QEvent::Resize) {
    layoutCards();
  } else if (event->type() == QEvent::KeyPress && shown_) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_Escape && widget && (widget == this || isAncestorOf(widget)) &&
        !dialogs_.hasOpenDialog() && !openPopMenu() && !QApplication::activePopupWidget()) {
      hide();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void HomeScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape that reaches the screen itself is accepted even when a dialog is open, so it does not
    // travel on to the window.
    if (!dialogs_.hasOpenDialog()) hide();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- menus and actions -------------------------------------------------------------------

namespace {
// Parameters are taken by value because the coroutine outlives its caller; the QPointer turns null
// if the screen is destroyed during the dialog, and the task then stops.
QCoro::Task<> renameItem(QPointer<HomeScreen> home, DialogStack& dialogs, library::LibraryStore& store, std::string id,
                         QString title, QString current) {
  auto asking = dialogs.promptText(title, QStringLiteral("Name"), current);
  const std::optional<QString> name = co_await asking;
  // An empty name means the dialog was dismissed.
  if (!home || !name) co_return;
  auto renaming = store.rename(id, *name);
  co_await renaming;
}

QCoro::Task<> moveItem(QPointer<HomeScreen> home, DialogStack& dialogs, library::LibraryStore& store, std::string id,
                       std::optional<std::string> current) {
  auto asking = moveDialog(dialogs, store, current);
  // An empty outer optional skips the move; the inner value, which may itself be empty, goes to
  // store.move as the destination.
  const std::optional<std::optional<std::string>> folder = co_await asking;
  if (!home || !folder) co_return;
  auto moving = store.move(id, *folder);
  co_await moving;
}

QCoro::Task<> removeItem(QPointer<HomeScreen> home, DialogStack& dialogs, library::LibraryStore& store, std::string id,
                         QString title, QString text) {
  auto asking = dialogs.confirmAction(title, text, QStringLiteral("Löschen"), true);
  const bool confirmed = co_await asking;
  if (!home || !confirmed) co_return;
  auto removing = store.remove(id);
  co_await removing;
}

QCoro::Task<> createFolder(QPointer<HomeScreen> home, DialogStack& dialogs, library::LibraryStore& store) {
  auto asking = dialogs.promptText(QStringLiteral("Neues Projekt"), QStringLiteral("Name des Projekts"), QString(),
                                   QStringLiteral("Anlegen"));
  const std::optional<QString> name = co_await asking;
  if (!home || !name) co_return;
  auto creating = store.createFolder(*name);
  const library::LibraryItem folder = co_await creating;
  // Checked again because the screen may be gone after the store call; if it is still there, the
  // new folder is shown.
  if (home) home->showFolder(folder.id);
}

QCoro::Task<> pickTemplate(QPointer<HomeScreen> home, DialogStack& dialogs, HomeHost& host,
                           std::optional<std::string> folder) {
  auto asking = templatePickerDialog(dialogs);
  const std::optional<std::string> id = co_await asking;
  // The folder captured when the picker opened is used, so the new file lands in the scope shown
  // at that time.
  if (home && id) host.newFile(*id, folder);
}

}  // namespace

// Looks the item up afresh; ids that have vanished or name folders are ignored.
void HomeScreen::openFileMenu(const std::string& id, const QRect& anchor) {
  const std::optional<library::LibraryItem> item = store_.get(id);
  if (!item || !item->isFile()) return;
  QPointer<HomeScreen> self(this);
  // Each action captures a copy of the item, so it works on the item as it was when the menu
  // opened.
  const library::LibraryItem file = *item;
  std::vector<MenuItem> items{
      {QStringLiteral("Öffnen"), QStringLiteral("open_in_new"), false, [this, file] { host_.openItem(file); }},
      {QStringLiteral("Umbenennen"), QStringLiteral("edit"), false,
       [this, self, file] {
         renameItem(self, dialogs_, store_, file.id, QStringLiteral("Datei umbenennen"),
                    QString::fromStdString(file.name));
       }},
      {QStringLiteral("Verschieben"), QStringLiteral("drive_file_move"), false,
       [this, self, file] { moveItem(self, dialogs_, store_, file.id, file.parent); }},
      {QStringLiteral("Duplizieren"), QStringLiteral("content_copy"), false,
       [this, file] { auto copying = store_.duplicate(file.id); }},
      {QStringLiteral("Als Datei exportieren"), QStringLiteral("file_download"), false,
       [this, file] { host_.exportItem(file); }},
      {QStringLiteral("Löschen"), QStringLiteral("delete"), true,
       [this, self, file] {
         removeItem(self, dialogs_, store_, file.id, QStringLiteral("Datei löschen?"),
                    QStringLiteral("%1 wird auf allen Geräten gelöscht.").arg(quoted(file.name)));
       }},
  };
  // The anchor is in the card viewport's coordinates, as the delegate emitted it.
  popMenu(cards_->viewport(), anchor, std::move(items));
}

void HomeScreen::openFolderMenu(const std::string& id, const QRect& anchor) {
  const std::optional<library::LibraryItem> item = store_.get(id);
  if (!item || !item->isFolder()) return;
  QPointer<HomeScreen> self(this);
  const library::LibraryItem folder = *item;
  std::vector<MenuItem> items{
      {QStringLiteral("Umbenennen"), QStringLiteral("edit"), false,
       [this, self, folder] {
         renameItem(self, dialogs_, store_, folder.id, QStringLiteral("Projekt umbenennen"),
                    QString::fromStdString(folder.name));
       }},
      {QStringLiteral("Löschen"), QStringLiteral("delete"), true,
       [this, self, folder] {
         // The file count is read when "Löschen" is chosen: 0 gives "„Name“ wird auf allen Geräten
         // gelöscht.", and 3 gives "„Name“ und alle 3 Dateien darin werden auf allen Geräten
         // gelöscht."
         const std::size_t n = store_.files(folder.id).size();
         QString text;
         if (n == 0)
           text = QStringLiteral("%1 wird auf allen Geräten gelöscht.").arg(quoted(folder.name));
         else
           text = QStringLiteral("%1 und %2 auf allen Geräten gelöscht.")
                      .arg(quoted(folder.name), n == 1 ? QStringLiteral("die Datei darin werden")
                                                       : QStringLiteral("alle %1 Dateien darin werden").arg(n));
         removeItem(self, dialogs_, store_, folder.id, QStringLiteral("Projekt löschen?"), text);
       }},
  };
  popMenu(folders_->viewport(), anchor, std::move(items));
}

// this converts to the QPointer that the coroutine checks after each wait.
void HomeScreen::newFolder() { createFolder(this, dialogs_, store_); }

// New files go into the folder being shown; in the all-files view, scope_ is nullopt.
void HomeScreen::newFileFromPicker() { pickTemplate(this, dialogs_, host_, scope_); }

// Imports into the folder being shown; in the all-files view, scope_ is nullopt.
void HomeScreen::importIntoScope() { host_.importFile(scope_); }

}  // namespace kantholz::ui
