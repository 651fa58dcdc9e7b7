// The symbol picker of a symbol element: a search entry and a category list
// over a grid of every symbol of the table that passes both, each drawn from
// its own shape. Also the drawing of a symbol for icons.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "lettering/symbols.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kantholz::ui {

// --- drawing --------------------------------------------------------------------

// The symbol's outline in its 24-unit box (y down), with the fill rule the
// symbol asks for (even-odd or non-zero).
QPainterPath symbolPath(const lettering::Symbol& symbol);
// The symbol filled in one colour into `rect`.
void paintSymbol(QPainter& painter, const lettering::Symbol& symbol, const QRectF& rect, const QColor& color);
// The symbol as an icon in a palette colour ("text2", "accent", …), sharp at
// any size.
QIcon symbolIcon(const lettering::Symbol& symbol, const QString& colorToken = QStringLiteral("text2"));

// --- filtering ------------------------------------------------------------------

// Lower case with the accents dropped (Häkchen -> hakchen), for searching.
QString foldForSearch(const QString& text);
// Whether a symbol passes the picker's filters: `category` empty or equal to
// its category, and `foldedQuery` (already folded and trimmed) empty or part
// of the folded "label id" with every underscore read as a space.
bool symbolMatches(const lettering::Symbol& symbol, std::string_view category, const QString& foldedQuery);

// The symbols that pass the filters, in table order; one marked as current.
class SymbolListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, CurrentRole };

  explicit SymbolListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // `category` empty: every category; the query is trimmed and folded here.
  void setFilter(const std::string& category, const QString& query);
  void setCurrent(const std::string& id);
  const lettering::Symbol* symbolAt(const QModelIndex& index) const;
  QModelIndex indexOf(const std::string& id) const;

 private:
  std::vector<const lettering::Symbol*> shown_;
  std::string current_;
};

// One square cell per symbol: the raised button face, the symbol in the text
// colour; the current one in the accent colour on an accent tint.
class SymbolDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The grid: as tall as its rows, scrolling beyond the cap.
class SymbolGrid : public QListView {
  Q_OBJECT
 public:
  static constexpr int kCell = 36;   // the smallest button edge
  static constexpr int kPitch = 40;  // the smallest cell: a button and the gap beside it
  static constexpr int kMaxHeight = 236;

  explicit SymbolGrid(QWidget* parent = nullptr);
  // Fits the height to the rows of the current filter.
  void fitHeight();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 signals:
  void chosen(const QModelIndex& index);
};

class SymbolPicker : public QWidget {
  Q_OBJECT
 public:
  explicit SymbolPicker(QWidget* parent = nullptr);

  // Marks the element's current symbol (an unknown id marks none).
  void setCurrent(const std::string& id);

  QLineEdit* searchEntry() const { return search_; }
  QComboBox* categoryList() const { return category_; }
  SymbolGrid* grid() const { return grid_; }
  QLabel* emptyLabel() const { return empty_; }
  SymbolListModel* model() const { return model_; }

 signals:
  // A click on a symbol: its id.
  void symbolChosen(const std::string& id);

 private:
  void refilter();

  QLineEdit* search_;
  QComboBox* category_;
  SymbolListModel* model_;
  SymbolGrid* grid_;
  QLabel* empty_;
};

}  // namespace kantholz::ui
