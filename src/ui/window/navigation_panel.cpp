/*
 * Builds the sidebar column from top to bottom and fills its scroll area with template groups.
 * Each catalogue category that has matches gets one collapsible header and a block of row buttons.
 * Every search edit rebuilds the whole list through renderNavList, which throws away the old Group
 * records, so any pointer into groups_ lasts only until the next rebuild. The set of closed
 * categories is read from the settings once, as a JSON array; toggleGroup and setCurrent change
 * it, and writeClosed stores it again. currentId_ survives rebuilds, and markCurrent applies the
 * "current" mark again after each one.
 */
#include "ui/window/navigation_panel.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "catalogue/catalogue.h"
#include "kantholz_version.h"
#include "ui/common/brand_name.h"
#include "ui/common/elided_label.h"
#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/theme.h"

namespace kantholz::ui {
namespace {
// Labels inside a button leave the pointer to the button.
void passPointer(QWidget* w) { w->setAttribute(Qt::WA_TransparentForMouseEvents); }

// Returns an empty set when the stored text is missing or is not a JSON array, and skips elements
// that are not strings, so ["A", 3] yields {"A"}.
QSet<QString> readClosed(editor::SettingsStore& settings) {
  QSet<QString> closed;
  const QByteArray text = QByteArray::fromStdString(settings.readOr(kNavClosedKey, ""));
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  if (!doc.isArray()) return closed;
  for (const QJsonValue& v : doc.array())
    if (v.isString()) closed.insert(v.toString());
  return closed;
}

// "Keine Vorlage für „{text}“." without the characters that once broke markup.
QString noMatchText(const QString& query) {
  QString shown = query;
  // The characters are removed rather than escaped, so the query "a<b>" shows as "ab".
  shown.remove(QLatin1Char('&')).remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('"'));
  return QStringLiteral("Keine Vorlage für „%1“.").arg(shown);
}

}  // namespace

NavigationPanel::NavigationPanel(editor::SettingsStore& settings, QWidget* parent)
    : QFrame(parent), settings_(settings), closed_(readClosed(settings)) {
  setObjectName(QStringLiteral("sidebar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Brand.
  layout->addWidget(brandRow(30, QMargins(18, 18, 18, 14), this));

  // The file buttons: they act once a library is attached.
  auto* files = new QWidget(this);
  auto* filesRow = new QHBoxLayout(files);
  filesRow->setContentsMargins(14, 0, 14, 0);
  filesRow->setSpacing(8);
  projectsButton_ = new QPushButton(themedIcon(QStringLiteral("grid_view")), QStringLiteral("Projekte"), files);
  projectsButton_->setObjectName(QStringLiteral("projectsButton"));
  projectsButton_->setToolTip(QStringLiteral("Projekte (Strg+O)"));
  saveButton_ = new QPushButton(themedIcon(QStringLiteral("save")), QStringLiteral("Speichern"), files);
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  saveButton_->setToolTip(QStringLiteral("Speichern (Strg+S)"));
  for (QPushButton* b : {projectsButton_, saveButton_}) {
    b->setProperty("class", QStringLiteral("fileButton"));
    b->setIconSize(QSize(16, 16));
    // Both start disabled; the getters hand the buttons out so the owner can enable them.
    b->setEnabled(false);
    // A stretch of 1 on each button makes the two share the row width equally.
    filesRow->addWidget(b, 1);
  }
  connect(projectsButton_, &QPushButton::clicked, this, &NavigationPanel::projectsClicked);
  connect(saveButton_, &QPushButton::clicked, this, &NavigationPanel::saveClicked);
  layout->addWidget(files);

  projectLine_ = new ElidedLabel(this);
  projectLine_->setObjectName(QStringLiteral("projectLine"));
  layout->addWidget(projectLine_);

  // Search over the templates; stays in place while the list scrolls.
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("navSearch"));
  search_->setPlaceholderText(QStringLiteral("Vorlage suchen"));
  search_->setInputMethodHints(Qt::ImhNoPredictiveText);
  search_->addAction(themedIcon(QStringLiteral("search"), QStringLiteral("muted")), QLineEdit::LeadingPosition);
  // The filter lets Escape clear a non-empty search before the field itself sees the key (see
  // eventFilter).
  search_->installEventFilter(this);
  auto* searchBox = new QWidget(this);
  auto* searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(14, 4, 14, 8);
  searchRow->addWidget(search_);
  layout->addWidget(searchBox);
  // Each keystroke rebuilds the whole list.
  connect(search_, &QLineEdit::textChanged, this, &NavigationPanel::renderNavList);
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    // Enter picks the first row of the first open group, and nothing happens when no row is shown.
    // A non-empty query opens every group, so during a search this is the first match.
    const auto shown = shownTemplates();
    if (!shown.empty()) emit templateChosen(shown.front());
  });

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("navScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
  // A resizable widget makes the list follow the viewport width; with the horizontal bar off, rows
  // never scroll sideways.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(scroll_, 1);

  accountArea_ = new QWidget(this);
  accountArea_->setObjectName(QStringLiteral("accountArea"));
  accountArea_->hide();
  layout->addWidget(accountArea_);

  auto* foot = new QWidget(this);
  foot_ = foot;
  foot->setObjectName(QStringLiteral("navFoot"));
  auto* footRow = new QHBoxLayout(foot);
  footRow->setContentsMargins(18, 10, 14, 12);
  footRow->addWidget(plainLabel(QStringLiteral("Version %1").arg(QLatin1String(kVersion)), "navVersion", foot));
  footRow->addStretch(1);
  // The doubled ampersand shows one literal "&", because a single one would mark a mnemonic in
  // button text.
  aboutLink_ = new QPushButton(QStringLiteral("Info && Updates"), foot);
  aboutLink_->setObjectName(QStringLiteral("footLink"));
  aboutLink_->setCursor(Qt::PointingHandCursor);
  connect(aboutLink_, &QPushButton::clicked, this, &NavigationPanel::aboutClicked);
  footRow->addWidget(aboutLink_);
  layout->addWidget(foot);

  // The first render runs before any setCurrent call, so the groups exist when a template is
  // marked.
  renderNavList();
}

void NavigationPanel::setProjectLine(const editor::ProjectLine& line) {
  projectLine_->setText(QString::fromStdString(line.text));
  projectLine_->setToolTip(QString::fromStdString(line.tooltip));
  // Repolish only on a real change, because style sheets pick up a dynamic property only when the
  // widget is repolished.
  if (projectLine_->property("draft").toBool() != line.draft) {
    projectLine_->setProperty("draft", line.draft);
    Theme::repolish(projectLine_);
  }
}

void NavigationPanel::setCurrent(const TemplateDef& def) {
  currentId_ = def.id;
  const QString category = QString::fromStdString(def.category);
  // Removing the current template's category from closed_ stores the change, so its group stays
  // open across searches and restarts. Nothing is written when the category was not closed.
  if (closed_.remove(category)) writeClosed();
  // findGroup returns null when a search hides the category; the next render without a search
  // opens it anyway, because it is no longer in closed_.
  if (Group* g = findGroup(category)) setGroupOpen(*g, true);
  markCurrent();
}

void NavigationPanel::renderNavList() {
  const QString query = search_->text().trimmed();
  const std::vector<const TemplateDef*> matches =
      query.isEmpty() ? searchTemplates("") : searchTemplates(query.toStdString());

  // The records go first, because their widget pointers belong to the old list that is about to be
  // deleted.
  groups_.clear();
  empty_ = nullptr;
  // takeWidget detaches the old list and deleteLater frees it only after control returns to the
  // event loop, so its widgets outlive the current event.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("navList"));
  auto* layout = new QVBoxLayout(list_);
  layout->setContentsMargins(10, 0, 10, 12);
  layout->setSpacing(2);

  // The no-match label is then the only content, since every group below is skipped for lacking
  // members.
  if (matches.empty()) {
    empty_ = plainLabel(noMatchText(query), "navEmpty", list_);
    empty_->setWordWrap(true);
    layout->addWidget(empty_);
  }
  // Groups follow catalogue order, not match order, and a match whose category is not among
  // categories() appears in no group.
  for (const std::string& cat : categories()) {
    std::vector<const TemplateDef*> members;
    for (const TemplateDef* def : matches)
      if (def->category == cat) members.push_back(def);
    if (members.empty()) continue;
    const QString category = QString::fromStdString(cat);
    const bool containsCurrent =
        std::any_of(members.begin(), members.end(), [&](const TemplateDef* d) { return d->id == currentId_; });

    // During a search every group is open; otherwise a group is open unless it is closed, and the
    // group holding the current template is always open. Example: closed_ = {"A"}, the current
    // template is in A and the query is empty, so A opens.
    Group group{category, nullptr, nullptr, {}, !query.isEmpty() || !closed_.contains(category) || containsCurrent};
    group.header = new QPushButton(list_);
    group.header->setObjectName(QStringLiteral("navGroupHeader"));
    group.header->setCursor(Qt::PointingHandCursor);
    group.header->setAutoDefault(true);  // Enter acts like Space
    auto* head = new QHBoxLayout(group.header);
    head->setContentsMargins(8, 0, 8, 0);
    head->setSpacing(6);
    QLabel* title = plainLabel(category.toUpper(), "navGroupName", group.header);
    QFont spaced = title->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    title->setFont(spaced);
    // The count covers only the members found here, so during a search it counts only the matching
    // templates.
    QLabel* count = plainLabel(QString::number(members.size()), "navGroupCount", group.header);
    auto* chevron = new QLabel(group.header);
    chevron->setObjectName(QStringLiteral("navChevron"));
    chevron->setTextFormat(Qt::PlainText);
    chevron->setFixedSize(14, 14);
    // The labels let the pointer through, so a click anywhere on the head reaches the header
    // button.
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(count), static_cast<QWidget*>(chevron)})
      passPointer(w);
    head->addWidget(title);
    head->addStretch(1);
    head->addWidget(count);
    head->addWidget(chevron);
    layout->addWidget(group.header);

    group.rows = new QWidget(list_);
    auto* rowsLayout = new QVBoxLayout(group.rows);
    rowsLayout->setContentsMargins(0, 0, 0, 6);
    rowsLayout->setSpacing(1);
    for (const TemplateDef* def : members) {
      auto* button = new QPushButton(group.rows);
      button->setObjectName(QStringLiteral("navRow"));
      button->setCursor(Qt::PointingHandCursor);
      button->setAutoDefault(true);
      auto* row = new QHBoxLayout(button);
      row->setContentsMargins(12, 0, 10, 0);
      row->setSpacing(10);
      auto* dot = new QLabel(button);
      dot->setObjectName(QStringLiteral("navDot"));
      dot->setTextFormat(Qt::PlainText);
      dot->setFixedSize(6, 6);
      QLabel* label = plainLabel(QString::fromStdString(def->name), "navRowName", button);
      passPointer(dot);
      passPointer(label);
      row->addWidget(dot);
      row->addWidget(label, 1);
      connect(button, &QPushButton::clicked, this, [this, def] { emit templateChosen(def); });
      rowsLayout->addWidget(button);
      group.members.push_back(Row{def, button});
    }
    layout->addWidget(group.rows);

    // The handler looks the group up by name rather than holding a Group pointer, because groups_
    // may reallocate in the push_back below and is rebuilt on every search.
    connect(group.header, &QPushButton::clicked, this, [this, category] { toggleGroup(category); });
    groups_.push_back(std::move(group));
  }
  // The trailing stretch keeps the groups at the top when the list is shorter than the viewport.
  layout->addStretch(1);
  // Applying the open state here also sets each chevron pixmap and the header's "open" property,
  // which the header construction above leaves unset.
  for (Group& g : groups_) setGroupOpen(g, g.open);
  scroll_->setWidget(list_);
  // Tab runs from the search through the list to the foot line (new rows
  // would otherwise come last in the window).
  QWidget* previous = search_;
  for (Group& g : groups_) {
    setTabOrder(previous, g.header);
    previous = g.header;
    for (Row& r : g.members) {
      setTabOrder(previous, r.button);
      previous = r.button;
    }
  }
  // After the last row, Tab moves on to the foot link.
  setTabOrder(previous, aboutLink_);
  // markCurrent runs after setWidget, so ensureWidgetVisible can scroll inside the new list.
  markCurrent();
}

void NavigationPanel::setGroupOpen(Group& group, bool open) {
  group.open = open;
  group.rows->setVisible(open);
  group.header->setProperty("open", open);
  // The chevron is found among the header's children by its object name.
  if (auto* chevron = group.header->findChild<QLabel*>(QStringLiteral("navChevron")))
    chevron->setPixmap(
        themedIcon(open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), QStringLiteral("muted"))
            .pixmap(14, 14));
}

void NavigationPanel::toggleGroup(const QString& category) {
  Group* group = findGroup(category);
  // An unknown category is ignored.
  if (!group) return;
  const bool open = !group->open;
  setGroupOpen(*group, open);
  // Only choices made without a search are remembered.
  if (!search_->text().trimmed().isEmpty()) return;
  if (open)
    closed_.remove(category);
  else
    closed_.insert(category);
  // Every toggle made outside a search is written at once.
  writeClosed();
}

// Example: catalogue [A, B, C] and closed_ {C, X, A} store ["A","C","X"]. Catalogue names come
// first in catalogue order, then names the catalogue no longer lists, which are kept.
void NavigationPanel::writeClosed() {
  QJsonArray names;
  // In catalogue order, so the stored text does not depend on hashing.
  for (const std::string& cat : categories())
    if (closed_.contains(QString::fromStdString(cat))) names.append(QString::fromStdString(cat));
  // The leftover names come in QSet iteration order, and only these can vary between runs.
  for (const QString& name : closed_)
    if (std::find(categories().begin(), categories().end(), name.toStdString()) == categories().end())
      names.append(name);
  settings_.writeQuietly(kNavClosedKey, QJsonDocument(names).toJson(QJsonDocument::Compact).toStdString());
}

void NavigationPanel::markCurrent() {
  for (Group& g : groups_)
    for (Row& r : g.members) {
      const bool current = r.def->id == currentId_;
      // After a rebuild every button lacks the property, so only the current row counts as changed
      // and gets repolished.
      if (r.button->property("current").toBool() == current) continue;
      r.button->setProperty("current", current);
      Theme::repolish(r.button);
      // Scrolling to the row happens only when its group is open, keeping a 24 px vertical margin
      // around it.
      if (current && g.open) scroll_->ensureWidgetVisible(r.button, 0, 24);
    }
}

// Linear search; returns null for a category that is not shown.
NavigationPanel::Group* NavigationPanel::findGroup(const QString& category) {
  for (Group& g : groups_)
    if (g.category == category) return &g;
  return nullptr;
}

const NavigationPanel::Group* NavigationPanel::findGroup(const QString& category) const {
  for (const Group& g : groups_)
    if (g.category == category) return &g;
  return nullptr;
}

std::vector<QString> NavigationPanel::shownCategories() const {
  std::vector<QString> out;
  for (const Group& g : groups_) out.push_back(g.category);
  return out;
}

bool NavigationPanel::isGroupOpen(const QString& category) const {
  const Group* g = findGroup(category);
  // False for a category not in the list, whether it is filtered out or has no templates.
  return g && g->open;
}

// Closed groups contribute nothing; the order is group order, then row order.
std::vector<const TemplateDef*> NavigationPanel::shownTemplates() const {
  std::vector<const TemplateDef*> out;
  for (const Group& g : groups_)
    if (g.open)
      for (const Row& r : g.members) out.push_back(r.def);
  return out;
}

// empty_ is null while something matches, so this returns an empty string.
QString NavigationPanel::emptyText() const { return empty_ ? empty_->text() : QString(); }

bool NavigationPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape is swallowed only when there is text to clear, and clearing it triggers textChanged
    // and so a rebuild. With the field already empty, the key goes on to the base handler.
    if (key->key() == Qt::Key_Escape && !search_->text().isEmpty()) {
      search_->clear();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kantholz::ui
