// The home screen's two lists as model/view: the file cards in a grid and
// the folder rows of the side column. One painted delegate per list keeps
// the screen smooth with thousands of files; pictures are decoded only when
// a card is drawn, and kept for the cards drawn again.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QDateTime>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>
#include <string>
#include <vector>

#include "library/library_item.h"

class QVariantAnimation;

namespace kantholz::ui {

// "heute, 14:05", "gestern, 09:05", "3. Dez." or "3. Dez. 2025" (local time).
QString formatItemDate(qint64 milliseconds, const QDateTime& now = QDateTime::currentDateTime());

struct FileCard {
  library::LibraryItem item;
  QString folder;        // the folder's name, shown while "Alle Dateien" is shown; "" otherwise
  QString templateName;  // "Unbekannte Vorlage" for an id the catalogue lacks
  QString date;          // formatItemDate of the last change
  bool current = false;  // the open document
};

class FileCardModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void setCards(std::vector<FileCard> cards);
  // Six grey cards while the library is loaded for the first time.
  void setPlaceholders(bool on);
  bool placeholders() const { return placeholders_; }
  const FileCard* card(int row) const;
  const std::vector<FileCard>& cards() const { return cards_; }

 private:
  std::vector<FileCard> cards_;
  bool placeholders_ = false;
};

class FileCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit FileCardDelegate(FileCardModel& model, QObject* parent = nullptr);

  static constexpr int kGap = 18;  // between cards
  static constexpr int kTextHeight = 74;

  // Where the parts of a card lie in its cell.
  static QRect cardRect(const QRect& cell);
  static QRect pictureRect(const QRect& cell);
  static QRect moreRect(const QRect& cell);
  static QRect nameRect(const QRect& cell);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  void setCellSize(QSize size) { cell_ = size; }
  // 0…1: the shimmer of the placeholder cards.
  void setShimmer(qreal phase) { shimmer_ = phase; }
  // Pictures decoded so far (for the benchmark).
  int decodedPictures() const { return decoded_; }

 signals:
  void openRequested(const QString& id);
  // The "more" button of a card at this rectangle (in viewport coordinates).
  void menuRequested(const QString& id, const QRect& button);

 private:
  QPixmap picture(const library::LibraryItem& item, QSize size, qreal ratio) const;

  struct Picture {
    QByteArray thumb;  // what it was decoded from
    QPixmap pixmap;
  };
  FileCardModel& model_;
  QSize cell_{238, 240};
  qreal shimmer_ = 0;
  mutable QCache<QString, Picture> pictures_{400};
  mutable int decoded_ = 0;
};

struct FolderRow {
  std::string id;
  QString name;
  int files = 0;
  bool current = false;
};

class FolderModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void setRows(std::vector<FolderRow> rows);
  const FolderRow* row(int row) const;
  const std::vector<FolderRow>& rows() const { return rows_; }

 private:
  std::vector<FolderRow> rows_;
};

class FolderDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit FolderDelegate(FolderModel& model, QObject* parent = nullptr);
  static constexpr int kRowHeight = 34;
  static QRect moreRect(const QRect& row);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 signals:
  void folderChosen(const QString& id);
  void menuRequested(const QString& id, const QRect& button);

 private:
  FolderModel& model_;
};

}  // namespace kantholz::ui
