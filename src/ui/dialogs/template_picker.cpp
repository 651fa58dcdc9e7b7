/*
 * Builds the new-file template picker: a search field, a wrapping row of category tabs, and below
 * them one titled card grid per category. TemplatePicker rebuilds these sections on each search
 * edit and each tab click. It filters searchTemplates' matches by the checked tab and lists them
 * in categories() order. CardGrid and TabRow lay out their children themselves and report height
 * for width. TemplateCard paints its picture through templatePicture, which decodes each
 * template's image once per run. templatePickerDialog opens the picker on the dialog stack and
 * awaits it, returning the first chosen id, or nothing if the dialog closes first.
 */
#include "ui/dialogs/template_picker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "catalogue/catalogue.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/icons.h"
#include "ui/common/theme.h"
#include "ui/pictures/pictures.h"

namespace kantholz::ui {
namespace {

constexpr QSize kPickerLimit{920, 780};
constexpr QSizeF kPickerShare{0.95, 0.92};
// The narrowest column CardGrid allows before it drops to fewer columns.
constexpr int kMinColumn = 190;
constexpr int kGap = 12;
// Card height beyond the 4:3 picture, holding the name and description.
constexpr int kCardText = 64;
constexpr int kFocusDelayMs = 40;
// Shows around and behind pictures, and behind the fallback icon.
const QColor kPictureBackground(0x15, 0x17, 0x1c);

// Word-wrapped text in as many lines as fit the rectangle; the last one
// shown ends with "…" when the text goes on.
void drawClampedText(QPainter& p, const QRect& rect, const QString& text) {
  const QFontMetrics metrics(p.font());
  // At least one line, even in a rectangle shorter than a line. A 31 px rectangle with 14 px
  // spacing allows two lines.
  const int lines = std::max(1, rect.height() / metrics.lineSpacing());
  QTextLayout layout(text, p.font());
  layout.beginLayout();
  int y = rect.top();
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(rect.width());
    const QString part = text.mid(line.textStart(), line.textLength());
    // True only on the last allowed line while text still follows it.
    const bool last = i == lines - 1 && line.textStart() + line.textLength() < text.size();
    // Eliding the whole rest from this line's start puts "…" where the text is cut. Other lines
    // are trimmed of the space left at the break.
    const QString shown =
        last ? metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width()) : part.trimmed();
    p.drawText(QPoint(rect.left(), y + metrics.ascent()), shown);
    y += metrics.lineSpacing();
  }
  layout.endLayout();
}

// One template: its picture, its name in bold and its description.
class TemplateCard : public QAbstractButton {
 public:
  // Stores a reference, so the definition must outlive the card.
  TemplateCard(const TemplateDef& def, QWidget* parent) : QAbstractButton(parent), def_(def) {
    setObjectName(QStringLiteral("templateCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setText(QString::fromStdString(def.name));
    setToolTip(QString());
  }
  const TemplateDef& def() const { return def_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it is drawn sharp.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(card, 10, 10);
    p.fillPath(outline, Theme::color(QStringLiteral("panel")));
    // The picture is 4:3: a 200 px wide card gets 150 px.
    const int pictureHeight = static_cast<int>(std::lround(width() * 0.75));
    const QRect picture(0, 0, width(), pictureHeight);
    p.save();
    QPainterPath top;
    top.setFillRule(Qt::WindingFill);  // the two parts overlap: their union
    // A rounded rectangle for the top corners, plus a plain rectangle from y = 10 down that
    // squares off the bottom corners.
    top.addRoundedRect(QRectF(picture).adjusted(0.5, 0.5, -0.5, 0), 10, 10);
    top.addRect(QRectF(0.5, 10, width() - 1, pictureHeight - 10));
    p.setClipPath(top.simplified());
    // This runs on each repaint; templatePicture caches the decoded image, but not the scaled
    // pixmap.
    p.drawPixmap(picture, templatePicture(def_.id, picture.size(), devicePixelRatioF()));
    p.restore();

    QFont name = font();
    name.setPixelSize(13);
    name.setWeight(QFont::DemiBold);
    p.setFont(name);
    p.setPen(Theme::color(QStringLiteral("text")));
    const QRect nameRect(12, pictureHeight + 9, width() - 24, 18);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(name).elidedText(QString::fromStdString(def_.name), Qt::ElideRight, nameRect.width()));
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(Theme::color(QStringLiteral("text2")));
    // The description runs from 3 px under the name to 10 px above the card's bottom edge.
    const QRect description(12, nameRect.bottom() + 3, width() - 24, height() - nameRect.bottom() - 10);
    drawClampedText(p, description, QString::fromStdString(def_.description));

    // WA_Hover makes the card repaint on enter and leave, so the outline follows the mouse.
    const bool lit = underMouse() || hasFocus();
    p.setPen(QPen(Theme::color(lit ? QStringLiteral("accent") : QStringLiteral("line")), lit ? 1.5 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
  }

 private:
  const TemplateDef& def_;
};

// Cards in columns of at least 190 pixels that fill the width.
class CardGrid : public QWidget {
 public:
  explicit CardGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(QWidget* card) { cards_.push_back(card); }

  bool hasHeightForWidth() const override { return true; }
  // Four cards at 600 px wide give 3 columns and 2 rows: 2·208 + 12 = 428.
  int heightForWidth(int width) const override {
    const Metrics m = metrics(width);
    // Rows round up, so a partly filled last row still counts.
    const int rows = (static_cast<int>(cards_.size()) + m.columns - 1) / m.columns;
    // An empty grid takes no height.
    return rows == 0 ? 0 : rows * m.cardHeight + (rows - 1) * kGap;
  }
  QSize sizeHint() const override {
    // Three minimum columns with two gaps: 594 px.
    const int w = 3 * kMinColumn + 2 * kGap;
    return {w, heightForWidth(w)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const Metrics m = metrics(width());
    for (std::size_t i = 0; i < cards_.size(); ++i) {
      const int col = static_cast<int>(i) % m.columns;
      const int row = static_cast<int>(i) / m.columns;
      cards_[i]->setGeometry(col * (m.cardWidth + kGap), row * (m.cardHeight + kGap), m.cardWidth, m.cardHeight);
    }
  }

 private:
  struct Metrics {
    int columns;
    int cardWidth;
    int cardHeight;
  };
  static Metrics metrics(int width) {
    // 600 px gives (612)/(202) = 3 columns; 400 px gives 2; 100 px still gives 1.
    const int columns = std::max(1, (width + kGap) / (kMinColumn + kGap));
    // 600 px and 3 columns give (600 − 24)/3 = 192 px cards, and then lround(144) + 64 = 208 px
    // high.
    const int cardWidth = std::max(1, (width - (columns - 1) * kGap) / columns);
    return {columns, cardWidth, static_cast<int>(std::lround(cardWidth * 0.75)) + kCardText};
  }
  std::vector<QWidget*> cards_;
};

// The category tabs in rows that wrap at the dialog's width (ten tabs do
// not fit a narrow window side by side).
class TabRow : public QWidget {
 public:
  explicit TabRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(QWidget* tab) { tabs_.push_back(tab); }

  bool hasHeightForWidth() const override { return true; }
  // apply = false only measures, without moving the tabs.
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override {
    int width = 0;
    // The preferred width puts all tabs in one row.
    for (QWidget* t : tabs_) width += t->sizeHint().width() + kTabGap;
    return {width, heightForWidth(width)};
  }
  // A zero minimum lets the row shrink and wrap instead of forcing the dialog wider.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  static constexpr int kTabGap = 6;
  // Lays the tabs out left to right in rows; returns the height used.
  int place(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget* t : tabs_) {
      const QSize size = t->sizeHint();
      // A tab wraps to a new row when it overflows, unless it is the first in its row. This way a
      // tab wider than the row is still placed.
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += rowHeight + kTabGap;
        rowHeight = 0;
      }
      if (apply) t->setGeometry(x, y, size.width(), size.height());
      x += size.width() + kTabGap;
      rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
  }
  std::vector<QWidget*> tabs_;
};

// Emitted when the dialog closes; templatePickerDialog awaits it.
class PickerDone : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void finished();
};

// The dialog's content; refilters at every keystroke and tab.
class TemplatePicker : public QWidget {
 public:
  // Receives the chosen template id; templatePickerDialog sets it.
  std::function<void(const std::string&)> chosen;

  explicit TemplatePicker(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("templatePicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(DialogStack::titleLabel(QStringLiteral("Neue Datei"), this));
    layout->addWidget(DialogStack::textLabel(QStringLiteral("Womit möchtest du anfangen?"), this));

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("pickerSearch"));
    search_->setPlaceholderText(QStringLiteral("Suchen, z. B. Raspberry, Haken, Zahnrad"));
    search_->setInputMethodHints(Qt::ImhNoPredictiveText);
    search_->addAction(themedIcon(QStringLiteral("search"), QStringLiteral("muted")), QLineEdit::LeadingPosition);
    layout->addWidget(search_);

    auto* tabs = new TabRow(this);
    tabs->setObjectName(QStringLiteral("pickerTabs"));
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    const auto addTab = [&](const QString& label, const QString& category) {
      // "Platten & Schilder": a single & would mark a shortcut letter.
      auto* b = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), tabs);
      b->setObjectName(QStringLiteral("pickerTab"));
      b->setCheckable(true);
      // An empty category marks "Alle", which refilter treats as no filter.
      b->setProperty("category", category);
      b->setCursor(Qt::PointingHandCursor);
      group_->addButton(b);
      tabs->add(b);
      return b;
    };
    addTab(QStringLiteral("Alle"), QString())->setChecked(true);
    for (const std::string& c : categories()) addTab(QString::fromStdString(c), QString::fromStdString(c));
    layout->addWidget(tabs);

    results_ = new QWidget(this);
    results_->setObjectName(QStringLiteral("pickerResults"));
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 4, 0, 0);
    resultsLayout_->setSpacing(10);
    layout->addWidget(results_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 0);
    row->addStretch(1);
    row->addWidget(DialogStack::cancelButton(this));
    layout->addLayout(row);

    connect(search_, &QLineEdit::textChanged, this, &TemplatePicker::refilter);
    // Enter picks the first card shown, which is the first in category order.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
      if (!cards_.empty() && chosen) chosen(cards_.front()->def().id);
    });
    connect(group_, &QButtonGroup::buttonClicked, this, &TemplatePicker::refilter);
    refilter();
    // The delayed focus lands on the search field once the dialog is open.
    QTimer::singleShot(kFocusDelayMs, search_, [s = search_] { s->setFocus(Qt::OtherFocusReason); });
  }

  // The cards shown, in order.
  const std::vector<TemplateCard*>& cards() const { return cards_; }

 private:
  void refilter() {
    // Cleared first, because the cards are about to be deleted with their grids.
    cards_.clear();
    while (QLayoutItem* item = resultsLayout_->takeAt(0)) {
      // Widgets are deleted later, and the layout items now.
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
    // With no checked tab every category is shown.
    const QString tab = group_->checkedButton() ? group_->checkedButton()->property("category").toString() : QString();
    const std::vector<const TemplateDef*> matches = searchTemplates(search_->text().trimmed().toStdString());
    for (const std::string& category : categories()) {
      if (!tab.isEmpty() && tab != QString::fromStdString(category)) continue;
      std::vector<const TemplateDef*> members;
      for (const TemplateDef* def : matches)
        if (def->category == category) members.push_back(def);
      // A category with no matches gets no header.
      if (members.empty()) continue;
      auto* head = new QLabel(results_);
      head->setObjectName(QStringLiteral("pickerSection"));
      head->setTextFormat(Qt::PlainText);
      head->setText(QString::fromStdString(category));
      resultsLayout_->addWidget(head);
      auto* grid = new CardGrid(results_);
      for (const TemplateDef* def : members) {
        auto* card = new TemplateCard(*def, grid);
        // The id is captured by value, so the handler does not depend on the matches vector.
        connect(card, &QAbstractButton::clicked, this, [this, id = def->id] {
          if (chosen) chosen(id);
        });
        grid->add(card);
        cards_.push_back(card);
      }
      resultsLayout_->addWidget(grid);
    }
    // When nothing matches, a hint replaces the sections, and Enter does nothing.
    if (cards_.empty()) {
      auto* none = new QLabel(results_);
      none->setObjectName(QStringLiteral("pickerEmpty"));
      none->setTextFormat(Qt::PlainText);
      none->setText(QStringLiteral("Keine Vorlage gefunden. Andere Suchbegriffe probieren."));
      resultsLayout_->addWidget(none);
    }
  }

  QLineEdit* search_;
  QButtonGroup* group_;
  QWidget* results_;
  QVBoxLayout* resultsLayout_;
  std::vector<TemplateCard*> cards_;
};

}  // namespace

bool hasTemplatePicture(const std::string& templateId) { return !pictures::picture(templateId).isEmpty(); }

QPixmap templatePicture(const std::string& templateId, QSize size, qreal ratio) {
  // The pixmap holds the physical pixels and is painted in logical ones. For example, 200×150 at
  // ratio 2 is 400×300 pixels.
  QPixmap out(size * ratio);
  out.setDevicePixelRatio(ratio);
  out.fill(kPictureBackground);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Decoded once per run: the cards repaint on every hover.
  static QHash<QString, QImage> decoded;
  const QString key = QString::fromStdString(templateId);
  auto it = decoded.find(key);
  // A failed decode is cached too, as a null image, so it is not retried.
  if (it == decoded.end()) it = decoded.insert(key, QImage::fromData(pictures::picture(templateId), "WEBP"));
  const QImage& picture = *it;
  if (!picture.isNull()) {
    const QSizeF target(size);
    // The picture is scaled to cover the card and centred, cropping the overflow. A 400×400
    // picture on 200×150 is drawn 200×200 at y = −25.
    const QSizeF covered = QSizeF(picture.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    p.drawImage(
        QRectF(QPointF((target.width() - covered.width()) / 2, (target.height() - covered.height()) / 2), covered),
        picture);
  } else {
    // With no picture, the icon takes a third of the shorter side, centred: 50 px on 200×150.
    const int side = std::min(size.width(), size.height()) / 3;
    themedIcon(QStringLiteral("view_in_ar"), QStringLiteral("line2"))
        .paint(&p, QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side));
  }
  return out;
}

QCoro::Task<std::optional<std::string>> templatePickerDialog(DialogStack& dialogs) {
  auto* picker = new TemplatePicker;
  auto* done = new PickerDone(&dialogs);
  auto result = std::make_shared<std::optional<std::string>>();
  const DialogStack::Dialog dialog =
      dialogs.openSizedDialog(picker, kPickerLimit, kPickerShare, [done] { emit done->finished(); });
  // Only the first choice counts; further clicks before the dialog closes are ignored.
  picker->chosen = [result, close = dialog.close](const std::string& id) {
    if (*result) return;
    *result = id;
    close();
  };
  auto finished = qCoro(done, &PickerDone::finished);
  co_await finished;
  done->deleteLater();
  // The result is nullopt when the dialog closed without a choice.
  co_return *result;
}

}  // namespace kantholz::ui

#include "template_picker.moc"
