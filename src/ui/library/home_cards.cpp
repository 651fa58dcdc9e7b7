/*
 * Paints the home screen's file cards and folder rows and turns clicks and tooltips on them into
 * signals. FileCardModel holds the cards or, in placeholder mode, reports six rows whose card() is
 * null, and the delegate draws those rows as grey shimmering blocks; FolderModel holds the folder
 * rows. Each delegate works out the picture, name and "more" areas from the cell rectangle through
 * static helpers, so paint, editorEvent and helpEvent agree on where they lie. Card pictures are
 * decoded from thumbnail bytes when a card is first painted and kept in a cache keyed by item id.
 */
#include "ui/library/home_cards.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

#include "library/thumbnail.h"
#include "ui/common/icons.h"
#include "ui/common/theme.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {

// Corner radius shared by the card outline, the border and the rounded top of the picture area.
constexpr int kRadius = 12;
constexpr int kPad = 14;
// Side of the square "more" button; nameRect subtracts it too, so the name never runs under the
// button.
constexpr int kMoreSize = 28;
// Rows rowCount reports in placeholder mode; card() returns null for each, and paint draws grey
// blocks for them.
constexpr int kPlaceholderCards = 6;
// Filled under the picture first; it stays visible behind the fallback icon when a card has no
// usable thumbnail.
const QColor kPictureBackground(0x15, 0x17, 0x1c);

QColor token(const char* name) { return Theme::color(QLatin1String(name)); }

// Takes the font by value, so the caller's base font keeps its size and weight.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

void drawIcon(QPainter* painter, const QString& name, const char* colour, const QRect& rect) {
  themedIcon(name, QLatin1String(colour)).paint(painter, rect);
}

// Only works because the views in home_screen.cpp set WA_Hover and mouse tracking on their
// viewports.
bool hovered(const QStyleOptionViewItem& option) { return option.state & QStyle::State_MouseOver; }

// Casts without a check; callers reach it only after testing for a mouse release or double-click.
QPoint eventPos(QEvent* event) { return static_cast<QMouseEvent*>(event)->position().toPoint(); }

}  // namespace

// Compares calendar dates, not 24-hour spans.
QString formatItemDate(qint64 milliseconds, const QDateTime& now) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(milliseconds);  // local time, as `now`
  // An item changed at 23:50 and viewed at 00:10 gives 1, so "gestern, 23:50". A time in the
  // future gives a negative count and falls through to the date form.
  const qint64 days = t.date().daysTo(now.date());
  if (days == 0) return QStringLiteral("heute, ") + t.toString(QStringLiteral("HH:mm"));
  if (days == 1) return QStringLiteral("gestern, ") + t.toString(QStringLiteral("HH:mm"));
  static const char* const months[] = {"Jan.", "Feb.", "März",  "Apr.", "Mai",  "Juni",
                                       "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."};
  // month() runs from 1 to 12, hence the -1; 3 December gives "3. Dez.".
  QString text = QStringLiteral("%1. %2").arg(t.date().day()).arg(QString::fromUtf8(months[t.date().month() - 1]));
  // The year is added only when it differs from now's, e.g. "3. Dez. 2025" seen in a later year.
  if (t.date().year() != now.date().year()) text += QStringLiteral(" %1").arg(t.date().year());
  return text;
}

// --- file cards ----------------------------------------------------------------------

int FileCardModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Placeholder mode wins over cards_; setPlaceholders(true) also empties cards_.
  return placeholders_ ? kPlaceholderCards : static_cast<int>(cards_.size());
}

QVariant FileCardModel::data(const QModelIndex& index, int role) const {
  // card() is null for placeholder and out-of-range rows, so those rows answer every role with an
  // empty QVariant.
  const FileCard* c = card(index.row());
  if (!c) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(c->item.name);
    case IdRole:
      return QString::fromStdString(c->item.id);
    default:
      return {};
  }
}

// A full reset, so the view asks for every row again; setting cards always ends placeholder mode.
void FileCardModel::setCards(std::vector<FileCard> cards) {
  beginResetModel();
  cards_ = std::move(cards);
  placeholders_ = false;
  endResetModel();
}

void FileCardModel::setPlaceholders(bool on) {
  // Skips the reset when nothing would change: turning off while already off, or turning on while
  // on with no cards held.
  if (on == placeholders_ && (!on || cards_.empty())) return;
  beginResetModel();
  placeholders_ = on;
  // After placeholders are turned off again, the model shows no rows until the next setCards.
  if (on) cards_.clear();
  endResetModel();
}

const FileCard* FileCardModel::card(int row) const {
  // Null marks a placeholder or missing row; paint draws grey blocks for it and the event handlers
  // ignore it.
  if (placeholders_ || row < 0 || row >= static_cast<int>(cards_.size())) return nullptr;
  // The pointer stays valid only until the next setCards or setPlaceholders replaces cards_.
  return &cards_[static_cast<std::size_t>(row)];
}

FileCardDelegate::FileCardDelegate(FileCardModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Insets half the gap on every side, so two neighbouring cells leave a full kGap between their
// cards: a 238-wide cell gives a 220-wide card.
QRect FileCardDelegate::cardRect(const QRect& cell) { return cell.adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2); }

QRect FileCardDelegate::pictureRect(const QRect& cell) {
  const QRect card = cardRect(cell);
  // The picture spans the card's top at 4:3, so a 220-wide card gets a 165-high picture.
  return {card.left(), card.top(), card.width(), static_cast<int>(std::lround(card.width() * 0.75))};
}

QRect FileCardDelegate::moreRect(const QRect& cell) {
  const QRect card = cardRect(cell);
  const QRect picture = pictureRect(cell);
  // Sits 8 px in from the card's right edge and 10 px below the picture, beside the name line.
  return {card.right() - 8 - kMoreSize, picture.bottom() + 10, kMoreSize, kMoreSize};
}

QRect FileCardDelegate::nameRect(const QRect& cell) {
  const QRect card = cardRect(cell);
  const QRect picture = pictureRect(cell);
  // Leaves kPad on the left and the button plus kPad on the right, so a 220-wide card gives a
  // 164-wide name box; the text lines and placeholder bars are placed from this box.
  return {card.left() + kPad, picture.bottom() + 12, card.width() - 2 * kPad - kMoreSize, 18};
}

// Returns the cell set by HomeScreen::layoutCards whatever the option says, which suits the view's
// uniform item sizes.
QSize FileCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return cell_; }

QPixmap FileCardDelegate::picture(const library::LibraryItem& item, QSize size, qreal ratio) const {
  // Without thumbnail bytes nothing is decoded or cached, and paint draws the fallback icon.
  if (item.thumb.isEmpty()) return {};
  const QString key = QString::fromStdString(item.id);
  // Device pixels: a 220×165 picture at a ratio of 2 needs 440×330.
  const QSize pixels = size * ratio;
  // A cached pixmap is reused only if it came from the same thumbnail bytes at the same pixel
  // size, so a new thumbnail, a resize or a screen with another ratio means a new decode.
  if (Picture* p = pictures_.object(key); p && p->thumb == item.thumb && p->pixmap.size() == pixels) return p->pixmap;
  QPixmap pixmap;
  // Only a checked WebP or JPEG goes to the decoder, with its format named.
  if (const auto image = library::readThumbnail(item.thumb)) {
    QBuffer buffer;
    buffer.setData(image->bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, image->format);
    // With detection off, the reader uses only the format readThumbnail named.
    reader.setAutoDetectImageFormat(false);
    const QSize source(image->width, image->height);
    // Scales to cover the target: an 800×800 source for a 440×330 area is read at 440×440.
    reader.setScaledSize(source.scaled(pixels, Qt::KeepAspectRatioByExpanding));
    const QImage decoded = reader.read();
    if (!decoded.isNull()) {
      // Cover the area, cut around the centre.
      const QRect crop(QPoint((decoded.width() - pixels.width()) / 2, (decoded.height() - pixels.height()) / 2),
                       pixels);
      pixmap = QPixmap::fromImage(decoded.copy(crop));
      // Gives the pixmap the logical size of the picture rectangle.
      pixmap.setDevicePixelRatio(ratio);
      // Counts successful decodes only; cache hits and failures leave it unchanged.
      ++decoded_;
    }
  }
  // Failures are cached too, as a null pixmap, so an unreadable thumbnail is not tried again until
  // its bytes or the size change. The cache owns the Picture and replaces any older entry for this
  // id; at the default cost of 1 it holds up to 400 pictures.
  pictures_.insert(key, new Picture{item.thumb, pixmap});
  return pixmap;
}

// Draws in layers: the card fill, the clipped picture area, the text or placeholder bars, then the
// border last so it lies over the picture's edge.
void FileCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect cell = option.rect;
  // The half-pixel inset puts the 1 px antialiased border on pixel centres.
  const QRectF card = QRectF(cardRect(cell)).adjusted(0.5, 0.5, -0.5, -0.5);
  const QRect pic = pictureRect(cell);
  const FileCard* c = model_.card(index.row());

  QPainterPath outline;
  outline.addRoundedRect(card, kRadius, kRadius);
  painter->fillPath(outline, token("panel"));

  // The picture area: rounded at the top with the card.
  painter->save();
  QPainterPath top;
  top.setFillRule(Qt::WindingFill);  // the two parts overlap: their union
  // Rounded on all corners; the rectangle added next covers the lower corners, so only the top
  // ones stay round. The bottom edge is not inset, so the picture meets the text area.
  top.addRoundedRect(QRectF(pic).adjusted(0.5, 0.5, -0.5, 0), kRadius, kRadius);
  top.addRect(QRectF(pic.left() + 0.5, pic.top() + kRadius, pic.width() - 1, pic.height() - kRadius));
  // The clip also keeps the hover-enlarged pixmap and the shimmer band inside the rounded shape.
  painter->setClipPath(top.simplified());
  painter->fillRect(pic, kPictureBackground);
  if (!c) {
    // A placeholder: grey blocks with a band of light passing over them.
    const QColor block = token("raised");
    painter->fillRect(pic, block);
    // The band is half the picture wide and moves with shimmer_: at 0 it lies just left of the
    // picture, at 0.5 it covers the right half, and from 0.75 on it is past the right edge, so the
    // light crosses in the first three quarters of each cycle.
    QLinearGradient shine(pic.left() + (shimmer_ * 2 - 0.5) * pic.width(), 0, pic.left() + (shimmer_ * 2) * pic.width(),
                          0);
    shine.setColorAt(0, QColor(255, 255, 255, 0));
    // Peak opacity is 12 of 255, a faint highlight over the raised colour.
    shine.setColorAt(0.5, QColor(255, 255, 255, 12));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter->fillRect(pic, shine);
  } else {
    // Asks for the picture at the device's pixel ratio, so it is decoded at full resolution on
    // high-density screens.
    const QPixmap pixmap = picture(c->item, pic.size(), painter->device()->devicePixelRatioF());
    if (!pixmap.isNull()) {
      QRectF target(pic);
      // On hover the picture grows 1.5% on each side around its centre: a 220×165 picture is drawn
      // about 6.6×5 px larger, and the clip cuts it back.
      if (hovered(option)) {
        const qreal dx = pic.width() * 0.015;
        const qreal dy = pic.height() * 0.015;
        target.adjust(-dx, -dy, dx, dy);
      }
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawPixmap(target, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
    } else {
      // With no pixmap, the fallback icon grows from 48 to 50 px on hover, centred in the picture.
      const int side = hovered(option) ? 50 : 48;
      drawIcon(painter, QStringLiteral("view_in_ar"), "line2",
               QRect(pic.center().x() - side / 2, pic.center().y() - side / 2, side, side));
    }
  }
  painter->restore();

  const QFont base = option.font;
  if (!c) {
    const QRect name = nameRect(cell);
    painter->setPen(Qt::NoPen);
    painter->setBrush(token("raised"));
    // Three bars stand in for the name, folder and date lines, at 2/3, 1/2 and 1/3 of the name
    // box's width.
    painter->drawRoundedRect(QRect(name.left(), name.top() + 2, name.width() * 2 / 3, 12), 4, 4);
    painter->drawRoundedRect(QRect(name.left(), name.top() + 26, name.width() / 2, 10), 4, 4);
    painter->drawRoundedRect(QRect(name.left(), name.top() + 44, name.width() / 3, 10), 4, 4);
  } else {
    const QRect name = nameRect(cell);
    painter->setFont(sized(base, 13, QFont::DemiBold));
    painter->setPen(token("text"));
    const QFontMetrics nameMetrics(painter->font());
    // Names longer than the box end in an ellipsis; helpEvent shows the whole name as a tooltip.
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(QString::fromStdString(c->item.name), Qt::ElideRight, name.width()));

    painter->setFont(sized(base, 12));
    const QFontMetrics small(painter->font());
    painter->setPen(token("muted"));
    // Starts 5 px below the name and runs kMoreSize further right than it, out to the card's inner
    // padding.
    const QRect line2(name.left(), name.bottom() + 5, name.width() + kMoreSize, 16);
    // folder is filled only in the all-files view, giving "folder · template"; otherwise only the
    // template shows.
    const QString where = c->folder.isEmpty() ? c->templateName : c->folder + QStringLiteral(" · ") + c->templateName;
    painter->drawText(line2, Qt::AlignLeft | Qt::AlignVCenter, small.elidedText(where, Qt::ElideRight, line2.width()));

    QRect line3(name.left(), line2.bottom() + 3, line2.width(), 16);
    painter->drawText(line3, Qt::AlignLeft | Qt::AlignVCenter, c->date);
    // For unsynced changes, the date is followed by " · ", a 13 px warning icon and an elided
    // warning text, each placed by moving x past the measured width of what came before.
    if (c->item.dirty) {
      int x = line3.left() + small.horizontalAdvance(c->date);
      const QString dot = QStringLiteral(" · ");
      painter->drawText(QRect(x, line3.top(), 40, line3.height()), Qt::AlignLeft | Qt::AlignVCenter, dot);
      x += small.horizontalAdvance(dot);
      drawIcon(painter, QStringLiteral("cloud_off"), "warning", QRect(x, line3.center().y() - 6, 13, 13));
      // 13 px of icon plus a 4 px gap.
      x += 17;
      painter->setPen(token("warning"));
      painter->drawText(QRect(x, line3.top(), line3.right() - x, line3.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        small.elidedText(QStringLiteral("Noch nicht hochgeladen"), Qt::ElideRight, line3.right() - x));
    }

    const QRect more = moreRect(cell);
    // The button's backdrop shows only on hover; its icon is always drawn.
    if (hovered(option)) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(token("raised"));
      painter->drawRoundedRect(more, 7, 7);
    }
    drawIcon(painter, QStringLiteral("more_horiz"), "text2", more.adjusted(5, 5, -5, -5));
  }

  painter->setBrush(Qt::NoBrush);
  const bool current = c && c->current;
  // The open document gets a 2 px accent border, a hovered card a line2 border, and the rest the
  // plain line colour; placeholders are never current.
  QPen border(current ? token("accent") : hovered(option) ? token("line2") : token("line"), current ? 2 : 1);
  painter->setPen(border);
  // The 2 px stroke is inset another half pixel so it stays inside the card outline.
  painter->drawRoundedRect(current ? card.adjusted(0.5, 0.5, -0.5, -0.5) : card, kRadius, kRadius);
  painter->restore();
}

// Returning true consumes the event so the view does no handling of its own; placeholder rows are
// never handled.
bool FileCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  const FileCard* c = model_.card(index.row());
  if (!c) return false;
  const QString id = QString::fromStdString(c->item.id);
  switch (event->type()) {
    // A single left click opens the file only from the picture and the menu only from the button;
    // clicks on the text lines do nothing.
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      const QPoint pos = eventPos(event);
      if (moreRect(option.rect).contains(pos)) {
        // The rectangle is in viewport coordinates; HomeScreen anchors the pop-up menu to it.
        emit menuRequested(id, moreRect(option.rect));
        return true;
      }
      if (pictureRect(option.rect).contains(pos)) {
        emit openRequested(id);
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      // A double click on the button is swallowed so it does not also open the file; anywhere else
      // on the card, it opens it.
      if (moreRect(option.rect).contains(eventPos(event))) return true;
      emit openRequested(id);
      return true;
    default:
      return false;
  }
}

bool FileCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  const FileCard* c = model_.card(index.row());
  if (!c || event->type() != QEvent::ToolTip) return false;
  const QPoint pos = event->pos();
  QString tip;
  if (moreRect(option.rect).contains(pos))
    tip = QStringLiteral("Mehr");
  else if (pictureRect(option.rect).contains(pos))
    tip = QStringLiteral("Öffnen");
  else if (nameRect(option.rect).contains(pos))
    tip = QString::fromStdString(c->item.name);
  if (tip.isEmpty()) {
    // Over other parts of the card any tooltip is hidden and the event is still consumed, so the
    // view shows none of its own.
    QToolTip::hideText();
    return true;
  }
  // Passing the cell rectangle closes the tooltip once the pointer leaves the card.
  QToolTip::showText(event->globalPos(), plainToolTip(tip), view->viewport(), option.rect);
  return true;
}

// --- folder rows --------------------------------------------------------------------------

int FolderModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
  const FolderRow* r = row(index.row());
  if (!r) return {};
  // Only the folder name is exposed, for display and accessibility.
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r->name;
  return {};
}

// Always a full reset; HomeScreen::render rebuilds every row each time.
void FolderModel::setRows(std::vector<FolderRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

const FolderRow* FolderModel::row(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(row)];
}

FolderDelegate::FolderDelegate(FolderModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

// A 26 px square, 4 px from the top and right, so it is centred vertically in a 34 px row.
QRect FolderDelegate::moreRect(const QRect& row) { return {row.right() - 4 - 26, row.top() + 4, 26, 26}; }

QSize FolderDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

void FolderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const FolderRow* r = model_.row(index.row());
  // Returns before save(), so nothing is left on the painter's stack.
  if (!r) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  if (r->current || hovered(option)) {
    painter->setPen(Qt::NoPen);
    // The current folder gets a translucent accent tint, which wins over the hover colour.
    painter->setBrush(r->current ? QColor(255, 122, 26, 33) : token("raised"));
    painter->drawRoundedRect(QRectF(row).adjusted(0, 1, 0, -1), 7, 7);
  }
  drawIcon(painter, r->current ? QStringLiteral("folder_open") : QStringLiteral("folder"),
           r->current ? "accent" : "text2", QRect(row.left() + 10, row.center().y() - 8, 16, 16));

  QFont font = option.font;
  font.setPixelSize(13);
  font.setWeight(r->current ? QFont::Medium : QFont::Normal);
  painter->setFont(font);
  const QFontMetrics metrics(font);
  const QString count = QString::number(r->files);
  // On hover the count gives way to the more button and the name ends 4 px before it; otherwise
  // room is kept for the count and an 8 px gap. A row from x 0 to 199 with a 14 px count gives a
  // 133 px name box.
  const int right = hovered(option) ? moreRect(row).left() - 4 : row.right() - 10;
  const int countWidth = hovered(option) ? 0 : metrics.horizontalAdvance(count);
  const QRect name(row.left() + 34, row.top(), right - countWidth - 8 - (row.left() + 34), row.height());
  painter->setPen(r->current ? token("text") : token("text2"));
  painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(r->name, Qt::ElideRight, name.width()));
  if (hovered(option)) {
    drawIcon(painter, QStringLiteral("more_horiz"), "text2", moreRect(row).adjusted(4, 4, -4, -4));
  } else {
    QFont small = font;
    small.setPixelSize(12);
    small.setWeight(QFont::Normal);
    painter->setFont(small);
    painter->setPen(token("muted"));
    // The count is right-aligned, ending 10 px from the row's right edge, in a box 4 px wider than
    // its text.
    painter->drawText(QRect(row.right() - 10 - countWidth - 4, row.top(), countWidth + 4, row.height()),
                      Qt::AlignRight | Qt::AlignVCenter, count);
  }
  painter->restore();
}

bool FolderDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  const FolderRow* r = model_.row(index.row());
  // Only left-button releases count, and each one on a real row is consumed.
  if (!r || event->type() != QEvent::MouseButtonRelease) return false;
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
  const QString id = QString::fromStdString(r->id);
  // The button opens the folder's menu; anywhere else on the row chooses the folder.
  if (moreRect(option.rect).contains(eventPos(event)))
    emit menuRequested(id, moreRect(option.rect));
  else
    emit folderChosen(id);
  return true;
}

bool FolderDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  const FolderRow* r = model_.row(index.row());
  if (!r || event->type() != QEvent::ToolTip) return false;
  // The full name serves as the tooltip because paint may elide it.
  const QString tip = moreRect(option.rect).contains(event->pos()) ? QStringLiteral("Mehr") : r->name;
  QToolTip::showText(event->globalPos(), plainToolTip(tip), view->viewport(), option.rect);
  return true;
}

}  // namespace kantholz::ui
