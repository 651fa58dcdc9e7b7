/*
 * Draws the symbols of the lettering symbol table and lets the user search for and pick one. Each
 * symbol's path data becomes a painter path in a 24-unit box, cached per table row, and is scaled
 * into whatever rectangle it is painted in, both for icons and for the grid. SymbolListModel holds
 * pointers into the table, filtered by category and a folded search text, and marks the current
 * id. SymbolDelegate paints each one as a square button, and SymbolGrid sizes its cells and its
 * height to the width. SymbolPicker ties the search field and category list to the filter and
 * emits symbolChosen when a cell is clicked or pressed.
 */
#include "ui/panels/symbol_picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "lettering/svgpath.h"
#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/theme.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {
// The symbol's fill rule decides whether overlapping rings cut holes. y is negated on each point
// to undo the reader's upward axis.
QPainterPath makePath(const lettering::Symbol& symbol) {
  QPainterPath path;
  path.setFillRule(symbol.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  // The reader turns y upwards; the box is drawn with y down again.
  for (const geo::SimplePolygon& ring : lettering::pathDataToPolygons(symbol.d)) {
    // Empty rings are skipped, since they have no first point to move to.
    if (ring.empty()) continue;
    path.moveTo(ring.front().x, -ring.front().y);
    for (std::size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i].x, -ring[i].y);
    path.closeSubpath();
  }
  return path;
}

// Draws the symbol at the size asked for, so it stays sharp at any scale.
class SymbolIconEngine : public QIconEngine {
 public:
  // The symbol is held by reference, so it must outlive the icon and every clone of it.
  SymbolIconEngine(const lettering::Symbol& symbol, QString token) : symbol_(symbol), token_(std::move(token)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    paintSymbol(*painter, symbol_, rect, colour(mode));
  }

  // The pixmap starts transparent, and the symbol is painted over its full size, so outside the
  // glyph it stays see-through.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, token_); }

 private:
  // Disabled icons use the muted colour at 55 % opacity; all other modes use the token's theme
  // colour.
  QColor colour(QIcon::Mode mode) const {
    if (mode != QIcon::Disabled) return Theme::color(token_);
    QColor muted = Theme::color(QStringLiteral("muted"));
    muted.setAlphaF(0.55);
    return muted;
  }

  const lettering::Symbol& symbol_;
  QString token_;
};

}  // namespace

// --- drawing --------------------------------------------------------------------

QPainterPath symbolPath(const lettering::Symbol& symbol) {
  // One path per table row, made the first time it is drawn.
  const std::span<const lettering::Symbol> table = lettering::symbolTable();
  // The cache is sized once to the table, with one empty slot per row until that row is first
  // drawn.
  static std::vector<std::optional<QPainterPath>> paths(table.size());
  // A symbol that does not lie inside the table's storage gets a fresh path on every call and is
  // never cached.
  if (&symbol < table.data() || &symbol >= table.data() + table.size()) return makePath(symbol);
  // The slot is the symbol's position in the table, taken from its address.
  std::optional<QPainterPath>& path = paths[static_cast<std::size_t>(&symbol - table.data())];
  if (!path) path = makePath(symbol);
  return *path;
}

// Paths are drawn in a 24 by 24 unit box, so a 48 by 48 rect scales by 2 on each axis. save and
// restore undo the translation and scale for the caller.
void paintSymbol(QPainter& painter, const lettering::Symbol& symbol, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 24.0, rect.height() / 24.0);
  painter.fillPath(symbolPath(symbol), color);
  painter.restore();
}

// QIcon takes ownership of the engine.
QIcon symbolIcon(const lettering::Symbol& symbol, const QString& colorToken) {
  return QIcon(new SymbolIconEngine(symbol, colorToken));
}

// --- filtering ------------------------------------------------------------------

QString foldForSearch(const QString& text) {
  // Decomposition splits accented letters into a base letter and combining marks. Dropping the
  // non-spacing marks and lowering the case turns "Öl" into "ol", so searches ignore accents and
  // case.
  const QString split = text.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(split.size());
  for (const QChar c : split)
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  return out.toLower();
}

// An empty category or an empty query lets every symbol through that step. The query must already
// be folded; label and id are folded here. Underscores in the id become spaces, so the query
// "arrow left" finds the id arrow_left.
bool symbolMatches(const lettering::Symbol& symbol, std::string_view category, const QString& foldedQuery) {
  if (!category.empty() && symbol.cat != category) return false;
  if (foldedQuery.isEmpty()) return true;
  QString id = qs(symbol.id);
  id.replace(QLatin1Char('_'), QLatin1Char(' '));
  return foldForSearch(qs(symbol.label) + QLatin1Char(' ') + id).contains(foldedQuery);
}

// An empty filter shows the whole table.
SymbolListModel::SymbolListModel(QObject* parent) : QAbstractListModel(parent) { setFilter({}, {}); }

int SymbolListModel::rowCount(const QModelIndex& parent) const {
  // A flat list, so an item has no child rows.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

// An index outside the shown rows gives an empty value for every role.
QVariant SymbolListModel::data(const QModelIndex& index, int role) const {
  const lettering::Symbol* symbol = symbolAt(index);
  if (!symbol) return {};
  switch (role) {
    case Qt::DisplayRole:  // the view's type-ahead and screen readers
    case Qt::AccessibleTextRole:
      return qs(symbol->label);
    case Qt::ToolTipRole:
      return plainToolTip(qs(symbol->label));
    case IdRole:
      return qs(symbol->id);
    case CurrentRole:
      return symbol->id == current_;
    default:
      return {};
  }
}

// The query is trimmed and folded once for the whole table. The model is reset rather than changed
// row by row, and the rows stay in table order.
void SymbolListModel::setFilter(const std::string& category, const QString& query) {
  const QString folded = foldForSearch(query.trimmed());
  beginResetModel();
  shown_.clear();
  for (const lettering::Symbol& symbol : lettering::symbolTable())
    if (symbolMatches(symbol, category, folded)) shown_.push_back(&symbol);
  endResetModel();
}

// Only the CurrentRole of the old and the new row is reported as changed. Either row may have no
// index when it is filtered out or the id is empty.
void SymbolListModel::setCurrent(const std::string& id) {
  if (id == current_) return;
  const QModelIndex before = indexOf(current_);
  current_ = id;
  const QModelIndex after = indexOf(current_);
  if (before.isValid()) emit dataChanged(before, before, {CurrentRole});
  if (after.isValid()) emit dataChanged(after, after, {CurrentRole});
}

// Checks the row against the shown list, so stale or foreign rows give null instead of reading out
// of range.
const lettering::Symbol* SymbolListModel::symbolAt(const QModelIndex& index) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return nullptr;
  return shown_[static_cast<std::size_t>(index.row())];
}

// A linear search over the shown rows; an id that is filtered out gives an invalid index.
QModelIndex SymbolListModel::indexOf(const std::string& id) const {
  for (std::size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i]->id == id) return index(static_cast<int>(i));
  return {};
}

// --- the grid ----------------------------------------------------------------------

void SymbolDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The delegate only draws rows of a SymbolListModel; for any other model it draws nothing.
  const auto* model = qobject_cast<const SymbolListModel*>(index.model());
  const lettering::Symbol* symbol = model ? model->symbolAt(index) : nullptr;
  if (!symbol) return;
  const bool current = index.data(SymbolListModel::CurrentRole).toBool();
  const bool hover = option.state & QStyle::State_MouseOver;
  // Focus only counts while the window is active, so an inactive window shows no focus edge.
  const bool focus = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active);

  // A square button in the middle of its grid cell, the gap around it.
  const qreal side = std::min(option.rect.width(), option.rect.height()) - (SymbolGrid::kPitch - SymbolGrid::kCell);
  // Taking kPitch minus kCell from the shorter side keeps that same gap around the face however
  // wide the cell grows.
  const QRectF face(QRectF(option.rect).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QColor fill = Theme::color(QStringLiteral("raised"));
  QColor edge = Theme::color(QStringLiteral("line2"));
  // Current wins over focus, and focus over hover; only the current symbol changes the fill.
  if (current) {
    fill = QColor(255, 122, 26, 33);  // the accent tint
    edge = Theme::color(QStringLiteral("accent"));
  } else if (focus) {
    edge = Theme::color(QStringLiteral("text2"));
  } else if (hover) {
    edge = Theme::color(QStringLiteral("muted"));
  }
  painter->setPen(QPen(edge, 1));
  painter->setBrush(fill);
  painter->drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter->restore();

  const QColor ink = Theme::color(current ? QStringLiteral("accent")
                                  : hover ? QStringLiteral("text")
                                          : QStringLiteral("text2"));
  // The glyph takes 60 % of the face, rounded to whole pixels, and is centred on it.
  const qreal glyph = std::round(side * 0.6);
  paintSymbol(*painter, *symbol, QRectF(face.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), ink);
}

// The hint follows the view's grid size, which fitHeight widens, and falls back to kPitch when no
// grid size is set.
QSize SymbolDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The whole grid cell: the cells grow with the picker's width.
  if (const auto* view = qobject_cast<const QListView*>(option.widget); view && view->gridSize().isValid())
    return view->gridSize();
  return {SymbolGrid::kPitch, SymbolGrid::kPitch};
}

// Nothing is ever selected; the current symbol is shown through CurrentRole instead. The height is
// fixed, and fitHeight sets it.
SymbolGrid::SymbolGrid(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("symbolGrid"));
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setUniformItemSizes(true);
  setGridSize({kPitch, kPitch});
  setSpacing(0);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(kPitch / 2);
  setMouseTracking(true);  // hover faces
  setCursor(Qt::PointingHandCursor);
  setFrameShape(QFrame::NoFrame);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractItemView::clicked, this, &SymbolGrid::chosen);
}

void SymbolGrid::fitHeight() {
  const int count = model() ? model()->rowCount() : 0;
  const QMargins m = contentsMargins();
  const int width = this->width() - m.left() - m.right();
  // The cells share the width evenly, at least kPitch each.
  const auto layoutFor = [count](int w, int* pitch) {
    const int columns = std::max(1, w / kPitch);
    *pitch = std::max(kPitch, w / columns);
    return (count + columns - 1) / columns * *pitch;
  };
  int pitch = kPitch;
  int height = layoutFor(width, &pitch);
  // Beyond the cap a scroll bar takes part of the width.
  if (height > kMaxHeight) height = layoutFor(width - verticalScrollBar()->sizeHint().width() - 2, &pitch);
  // The grid size is only set when it changes, so an unchanged width does not lay the items out
  // again.
  if (gridSize() != QSize(pitch, pitch)) setGridSize({pitch, pitch});
  // Up to kMaxHeight the whole grid shows; beyond that it scrolls.
  setFixedHeight(std::min(kMaxHeight, height) + m.top() + m.bottom());
}

// Refits after the base class has resized, so each new width gets new cells and a new height.
void SymbolGrid::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  fitHeight();
}

// Any other key goes to the list view, which moves the focus between cells.
void SymbolGrid::keyPressEvent(QKeyEvent* event) {
  // Enter and Space press the symbol that has the keyboard focus.
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
    emit chosen(currentIndex());
    return;
  }
  QListView::keyPressEvent(event);
}

// --- the picker ------------------------------------------------------------------

SymbolPicker::SymbolPicker(QWidget* parent) : QWidget(parent) {
  // Builds the search field and category list above the grid, with a label that replaces the grid
  // when nothing matches.
  setObjectName(QStringLiteral("symbolPicker"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* filters = new QHBoxLayout;
  filters->setContentsMargins(0, 0, 0, 0);
  filters->setSpacing(6);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("symbolSearch"));
  search_->setPlaceholderText(QStringLiteral("Symbol suchen"));
  search_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  search_->addAction(themedIcon(QStringLiteral("search"), QStringLiteral("muted")), QLineEdit::LeadingPosition);
  filters->addWidget(search_, 1);
  category_ = new FormComboBox(this);
  category_->setMinimumContentsLength(6);
  category_->addItem(QStringLiteral("Alle Kategorien"), QString());
  for (std::string_view cat : lettering::symbolCategories()) category_->addItem(qs(cat), qs(cat));
  category_->setAccessibleName(QStringLiteral("Kategorie"));
  // Wide enough for "Alle Kategorien"; the search takes the rest.
  category_->ensurePolished();
  // The width is sized to the text of the first entry plus room for the frame and arrow, and the
  // popup is as wide as its widest entry.
  category_->setMinimumWidth(category_->fontMetrics().horizontalAdvance(category_->itemText(0)) + 44);
  category_->view()->setMinimumWidth(category_->view()->sizeHintForColumn(0) + 24);
  filters->addWidget(category_);
  layout->addLayout(filters);

  model_ = new SymbolListModel(this);
  grid_ = new SymbolGrid(this);
  grid_->setModel(model_);
  grid_->setItemDelegate(new SymbolDelegate(grid_));
  grid_->setAccessibleName(QStringLiteral("Symbole"));
  layout->addWidget(grid_);
  empty_ = plainLabel(QStringLiteral("Kein Symbol gefunden."), QStringLiteral("symbolEmpty"), this);
  empty_->hide();
  layout->addWidget(empty_);

  // Typing and choosing a category both rebuild the filter at once.
  connect(search_, &QLineEdit::textChanged, this, &SymbolPicker::refilter);
  connect(category_, &QComboBox::currentIndexChanged, this, &SymbolPicker::refilter);
  // The picked symbol is marked in the model before symbolChosen is emitted. The id is copied to a
  // std::string for the signal.
  connect(grid_, &SymbolGrid::chosen, this, [this](const QModelIndex& index) {
    const lettering::Symbol* symbol = model_->symbolAt(index);
    if (!symbol) return;
    const std::string id(symbol->id);
    model_->setCurrent(id);
    emit symbolChosen(id);
  });
}

// Only marks the symbol; unlike a click it emits no symbolChosen.
void SymbolPicker::setCurrent(const std::string& id) { model_->setCurrent(id); }

// The filter takes the category from the list's data and the raw search text. The grid and the
// empty label take turns showing, the height is refit to the new number of rows, and the list goes
// back to the top.
void SymbolPicker::refilter() {
  model_->setFilter(category_->currentData().toString().toStdString(), search_->text());
  const bool any = model_->rowCount() > 0;
  grid_->setVisible(any);
  empty_->setVisible(!any);
  grid_->fitHeight();
  grid_->scrollToTop();
}

}  // namespace kantholz::ui
