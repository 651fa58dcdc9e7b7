/*
 * Shows modal dialogs inside one window as boxes on a backdrop that covers the whole window, kept
 * in a stack whose last entry is on top. open builds the backdrop and the box, records the entry
 * and the widget that had the focus, and returns the box with a close function that holds only a
 * weak reference to its entry. One event filter, installed on the window, the application, each
 * box and each wide content, lays entries out again on resize or layout requests and steers keys:
 * Escape closes the top dialog, stray keys pull the focus back into its box, and Tab cycles
 * through its controls. closeEntry removes an entry once, restores the focus and then runs
 * onClose, which promptText and confirmAction use to resume their coroutines.
 */
#include "ui/common/dialog_stack.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kantholz::ui {
namespace {

// Width of narrow boxes, capped at 92 % of the window's width by layoutEntry.
constexpr int kBoxWidth = 420;
// Default width limit of wide boxes; openDialog passes it together with a window share of 0.94 ×
// 0.88.
constexpr int kWideBoxWidth = 680;
// Until this timer fires, the box itself holds the focus; then focusFirst moves it to the first
// control.
constexpr int kFocusDelayMs = 30;
// Fires after the focus timer, so the prompt's entry already has the focus when its text is
// selected.
constexpr int kSelectDelayMs = 40;
constexpr int kPromptMaxLength = 120;

// The dark layer under a box: a press outside the box closes the dialog.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dialogBackdrop"));
    // A plain QWidget subclass paints its style-sheet background only with this attribute set; the
    // sheet targets it by its object name.
    setAttribute(Qt::WA_StyledBackground);
  }
  // The region that counts as inside the dialog; while it is null, no press closes anything.
  QWidget* box = nullptr;
  std::function<void()> onOutsidePress;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    // The box is a child of the backdrop, so its geometry and the press position share
    // coordinates. Presses that the box leaves unhandled bubble up here too, and the contains
    // check keeps them from closing the dialog.
    if (box && !box->geometry().contains(event->position().toPoint()) && onOutsidePress) onOutsidePress();
  }
  // Nothing under the backdrop gets the wheel or the pointer.
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
  // Accepted so that these events do not travel on to the window's widgets under the backdrop.
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// Controls that focusFirst prefers as the first focus target, alongside buttons marked "confirm".
bool isEntryOrList(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w);
}

// Text editors that insert Tab themselves; moveFocusWithin leaves Tab to them.
bool takesTab(const QWidget* w) {
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return !t->tabChangesFocus();
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->tabChangesFocus();
  return false;
}

// The widgets of a box that Tab reaches, in focus-chain order.
std::vector<QWidget*> focusables(QWidget* box) {
  std::vector<QWidget*> out;
  // The focus chain spans the whole window, so the walk goes once around from the box and stops on
  // reaching the box again or a null.
  for (QWidget* w = box->nextInFocusChain(); w && w != box; w = w->nextInFocusChain()) {
    // Skips the chain's widgets outside this dialog.
    if (!box->isAncestorOf(w)) continue;
    // Visibility is judged relative to the box, so the result does not depend on whether the box
    // is shown yet.
    if (w->isVisibleTo(box) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) out.push_back(w);
  }
  return out;
}

QHBoxLayout* buttonRow() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(8);
  // The leading stretch pushes the buttons to the right.
  row->addStretch(1);
  return row;
}

QPushButton* confirmButton(const QString& label, const char* style, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setProperty("class", QString::fromLatin1(style));
  // focusFirst looks for this property when it picks the first focus target; the "class" property
  // serves the style sheet.
  b->setProperty("confirm", true);
  // With auto-default set, Return or Enter on the focused button clicks it.
  b->setAutoDefault(true);
  return b;
}

}  // namespace

// One open dialog. stack_ holds its shared_ptr, while close functions and timers keep only
// weak_ptrs, so their calls do nothing once the entry is gone.
struct DialogStack::Entry {
  QPointer<Backdrop> backdrop;
  QPointer<QFrame> box;
  QPointer<QWidget> content;
  bool wide = false;
  // Only wide entries read limit and share.
  QSize limit{kWideBoxWidth, 0};  // 0: no height limit of its own
  QSizeF share{0.94, 0.88};
  // Set at the start of closeEntry, so a second close from Escape, a cancel button or an outside
  // press does nothing.
  bool closed = false;
  std::function<void()> onClose;
  // A QPointer, so it reads as null once that widget has been deleted.
  QPointer<QWidget> previousFocus;
};

DialogStack::DialogStack(QWidget* window) : QObject(window), window_(window) {
  window_->installEventFilter(this);
  // The application-wide filter sees key presses before whichever widget under the backdrop would
  // receive them.
  qApp->installEventFilter(this);
}

DialogStack::~DialogStack() = default;

bool DialogStack::hasOpenDialog() const { return !stack_.empty(); }

QWidget* DialogStack::topBox() const { return stack_.empty() ? nullptr : stack_.back()->box.data(); }

void DialogStack::raiseDialogs() {
  // Raised in stack order, so the most recent dialog ends up on top.
  for (const auto& entry : stack_)
    if (entry->backdrop) entry->backdrop->raise();
}

DialogStack::Dialog DialogStack::openSizedDialog(QWidget* content, QSize limit, QSizeF windowShare,
                                                 std::function<void()> onClose) {
  // Always wide, since only wide entries honour limit and share.
  return open(content, true, limit, windowShare, std::move(onClose));
}

DialogStack::Dialog DialogStack::openDialog(QWidget* content, bool wide, std::function<void()> onClose) {
  return open(content, wide, QSize(kWideBoxWidth, 0), QSizeF(0.94, 0.88), std::move(onClose));
}

DialogStack::Dialog DialogStack::open(QWidget* content, bool wide, QSize limit, QSizeF share,
                                      std::function<void()> onClose) {
  auto entry = std::make_shared<Entry>();
  entry->wide = wide;
  entry->limit = limit;
  entry->share = share;
  entry->onClose = std::move(onClose);
  // Read before the box takes the focus, so that closeEntry can return the focus here.
  entry->previousFocus = QApplication::focusWidget();
  entry->content = content;

  // The backdrop is a child of the window and the box a child of the backdrop, so hiding and
  // deleting the backdrop removes the whole dialog.
  auto* backdrop = new Backdrop(window_);
  auto* box = new QFrame(backdrop);
  box->setObjectName(QStringLiteral("dialogBox"));
  box->setProperty("wide", wide);
  // Click focus lets the box hold the focus without being a Tab stop, since focusables only keeps
  // widgets with Tab focus.
  box->setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(24, 22, 24, 22);
  if (wide) {
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("dialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
    scroll->setWidgetResizable(true);
    // With the horizontal bar off and the widget resizable, the content always takes the box's
    // inner width and only scrolls vertically.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    // The scroll area keeps the content's new size to itself; the box must
    // hear of it to grow with content that arrives later (a loaded account).
    content->installEventFilter(this);
  } else {
    // Laid out directly in the box, so the box's own height for a width already includes the
    // content.
    content->setParent(box);
    layout->addWidget(content);
  }
  backdrop->box = box;
  entry->backdrop = backdrop;
  entry->box = box;

  // The close function outlives the entry in buttons and callers, so it holds only a weak
  // reference and locks it on each call.
  std::weak_ptr<Entry> weak = entry;
  auto close = [this, weak] {
    if (auto e = weak.lock()) closeEntry(e.get());
  };
  backdrop->onOutsidePress = close;
  // Only cancel buttons present at this moment are connected, so content must create them before
  // it is opened.
  for (QAbstractButton* b : content->findChildren<QAbstractButton*>())
    if (b->property("cancel").toBool()) connect(b, &QAbstractButton::clicked, this, close);

  stack_.push_back(entry);
  // Lets LayoutRequest events of the box reach eventFilter, which then lays the entry out again.
  box->installEventFilter(this);
  backdrop->setGeometry(window_->rect());
  layoutEntry(*entry);
  backdrop->show();
  backdrop->raise();
  // Keys must not reach the widgets under the backdrop in the meantime.
  box->setFocus(Qt::OtherFocusReason);
  // Parented to the box, so the timer is dropped if the box goes first; the lock covers an entry
  // that was already removed.
  QTimer::singleShot(kFocusDelayMs, box, [this, weak] {
    if (auto e = weak.lock()) focusFirst(e.get());
  });
  return Dialog{box, close};
}

// Sizes and centres one box. A wide box in an 800 × 600 window with the defaults gets width
// min(680, 752) = 680 and height min(content plus margins, 528). A narrow box in a 400-pixel-wide
// window gets width min(420, 368) = 368 and at most the window height minus 16.
void DialogStack::layoutEntry(Entry& entry) {
  if (!entry.backdrop || !entry.box) return;
  const QSize area = window_->size();
  QFrame* box = entry.box;
  int width = 0;
  int height = 0;
  if (entry.wide) {
    width = std::min(entry.limit.width(), static_cast<int>(std::floor(area.width() * entry.share.width())));
    // Both the layout's 24/22 margins and the frame's own contents margins lie between the box
    // edge and the content.
    const QMargins m = box->layout()->contentsMargins() + box->contentsMargins();
    const int inner = width - m.left() - m.right();
    int contentHeight = 0;
    if (entry.content)
      contentHeight = entry.content->hasHeightForWidth() ? entry.content->heightForWidth(inner)
                                                         : entry.content->sizeHint().height();
    height = std::min(contentHeight + m.top() + m.bottom(),
                      static_cast<int>(std::floor(area.height() * entry.share.height())));
    // A limit height of 0 means no cap beyond the window share.
    if (entry.limit.height() > 0) height = std::min(height, entry.limit.height());
  } else {
    width = std::min(kBoxWidth, static_cast<int>(std::floor(area.width() * 0.92)));
    height = box->hasHeightForWidth() ? box->heightForWidth(width) : box->sizeHint().height();
    height = std::min(height, area.height() - 16);
  }
  entry.backdrop->setGeometry(QRect(QPoint(0, 0), area));
  // For example, a 680-wide box in an 800-wide window starts at x = 60.
  box->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

// The order matters: the entry is marked closed, taken off the stack, its backdrop is hidden, the
// focus is restored, and onClose runs last, so code it resumes sees the stack without this dialog.
void DialogStack::closeEntry(Entry* raw) {
  if (raw->closed) return;
  raw->closed = true;
  // Keeps the Entry alive until the end of the function; after the erase, raw would otherwise
  // point to freed memory.
  std::shared_ptr<Entry> entry;
  auto it = std::find_if(stack_.begin(), stack_.end(), [raw](const auto& e) { return e.get() == raw; });
  if (it != stack_.end()) {
    entry = *it;
    stack_.erase(it);
  }
  if (raw->backdrop) {
    raw->backdrop->hide();
    // Deleted later, because closing often runs inside a click or key event of a widget within
    // this backdrop.
    raw->backdrop->deleteLater();
  }
  // The focus goes back where it was before, unless that was a dialog's
  // box that had not yet passed the focus on.
  QWidget* previous = raw->previousFocus;
  // A box is recognised by its object name, which open gives to every box.
  const bool previousIsBox = previous && previous->objectName() == QLatin1String("dialogBox");
  if (previous && previous->isVisible() && !previousIsBox)
    previous->setFocus(Qt::OtherFocusReason);
  else if (!stack_.empty())
    focusFirst(stack_.back().get());
  if (raw->onClose) raw->onClose();
}

void DialogStack::focusFirst(Entry* entry) {
  // A dialog under another one waits until it is on top again.
  if (entry->closed || !entry->box || stack_.empty() || stack_.back().get() != entry) return;
  // The box takes the focus first, so that keys stay in the dialog when no control qualifies.
  entry->box->setFocus(Qt::OtherFocusReason);
  for (QWidget* w : focusables(entry->box))
    if (isEntryOrList(w) || w->property("confirm").toBool()) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
}

// Returns true when Tab was handled here and must be consumed, and false to let a text editor that
// takes Tab insert it.
bool DialogStack::moveFocusWithin(Entry& entry, bool forward) {
  if (!entry.box) return false;
  QWidget* focus = QApplication::focusWidget();
  if (focus && entry.box->isAncestorOf(focus) && takesTab(focus)) return false;
  const std::vector<QWidget*> chain = focusables(entry.box);
  // With no Tab stops, Tab is still consumed, so the focus cannot leave the box.
  if (chain.empty()) return true;
  auto it = std::find(chain.begin(), chain.end(), focus);
  std::size_t next = 0;
  if (it == chain.end())
    next = forward ? 0 : chain.size() - 1;
  else {
    const std::size_t i = static_cast<std::size_t>(it - chain.begin());
    // The index wraps both ways: with 3 stops, Backtab from 0 gives (0 + 3 - 1) % 3 = 2, and Tab
    // from 2 gives 0.
    next = forward ? (i + 1) % chain.size() : (i + chain.size() - 1) % chain.size();
  }
  chain[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool DialogStack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) {
    for (const auto& entry : stack_) layoutEntry(*entry);
    // Returning false lets the window handle its own resize as usual.
    return false;
  }
  // Reaches here for the boxes and wide contents, which have this filter installed; every other
  // sender matches no entry and is ignored.
  if (event->type() == QEvent::LayoutRequest) {
    for (const auto& entry : stack_)
      if (entry->box == watched || entry->content == watched) layoutEntry(*entry);
    return false;
  }
  if (event->type() != QEvent::KeyPress || stack_.empty()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys for other windows pass through unchanged. While a pop-up such as a combo list or menu is
  // open, Escape and Tab are left to the pop-up.
  if (!widget || widget->window() != window_ || QApplication::activePopupWidget()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  Entry& top = *stack_.back();
  if (key->key() == Qt::Key_Escape) {
    // Escape closes the top dialog wherever in the window the key was sent.
    closeEntry(&top);
    return true;
  }
  // Keys meant for the widgets under the backdrop go to the dialog instead
  // (keys that only bubble up from the box to the window stay as they are).
  QWidget* focus = QApplication::focusWidget();
  if (top.box && focus && focus != top.box && !top.box->isAncestorOf(focus)) {
    top.box->setFocus(Qt::OtherFocusReason);
    return true;
  }
  // Ctrl or Alt with Tab is left to other handlers. Shift+Tab arrives as Key_Backtab.
  const bool noCtrl = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (noCtrl && key->key() == Qt::Key_Tab) return moveFocusWithin(top, true);
  if (noCtrl && key->key() == Qt::Key_Backtab) return moveFocusWithin(top, false);
  return false;
}

QWidget* DialogStack::titleLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("dialogTitle"));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setText(text);
  return l;
}

QWidget* DialogStack::textLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("dialogText"));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setText(text);
  return l;
}

QPushButton* DialogStack::cancelButton(QWidget* parent, const QString& label) {
  auto* b = new QPushButton(label, parent);
  // open connects every button with this property to the close function, so the button must exist
  // before the dialog is opened.
  b->setProperty("cancel", true);
  b->setAutoDefault(true);
  return b;
}

// Returns the trimmed text when it is confirmed, and nullopt when the dialog closes any other way
// (cancel, Escape or an outside press), since the result is then never set.
QCoro::Task<std::optional<QString>> DialogStack::promptText(QString title, QString label, QString initial,
                                                            QString confirmLabel) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(titleLabel(title, content));
  auto* fieldLabel = new QLabel(content);
  fieldLabel->setObjectName(QStringLiteral("dialogFieldLabel"));
  fieldLabel->setTextFormat(Qt::PlainText);
  fieldLabel->setText(label);
  layout->addWidget(fieldLabel);
  auto* edit = new QLineEdit(content);
  edit->setObjectName(QStringLiteral("promptEntry"));
  edit->setMaxLength(kPromptMaxLength);
  edit->setText(initial);
  edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  fieldLabel->setBuddy(edit);
  layout->addWidget(edit);
  QHBoxLayout* row = buttonRow();
  row->addWidget(cancelButton(content));
  QPushButton* ok = confirmButton(confirmLabel, "accent", content);
  row->addWidget(ok);
  layout->addLayout(row);

  // The object is parented to the stack and serves as the context of the confirm connections, so
  // they end when it is deleted after the await.
  auto* done = new DialogDone(this);
  auto result = std::make_shared<std::optional<QString>>();
  // The dialog's close emits finished whatever caused it, which resumes the coroutine below.
  const Dialog dialog = openDialog(content, false, [done] { emit done->finished(); });
  auto confirm = [edit, result, close = dialog.close] {
    const QString text = edit->text().trimmed();
    // An empty or whitespace-only entry keeps the dialog open and puts the focus back in the
    // field.
    if (text.isEmpty()) {
      edit->setFocus(Qt::OtherFocusReason);
      return;
    }
    *result = text;
    close();
  };
  connect(ok, &QPushButton::clicked, done, confirm);
  connect(edit, &QLineEdit::returnPressed, done, confirm);
  // Selecting the initial text means typing replaces it.
  QTimer::singleShot(kSelectDelayMs, edit, [edit] { edit->selectAll(); });

  co_await qCoro(done, &DialogDone::finished);
  // Deleted later rather than at once, since finished is still being emitted by this object.
  done->deleteLater();
  co_return *result;
}

QCoro::Task<bool> DialogStack::confirmAction(QString title, QString text, QString confirmLabel, bool dangerous) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(titleLabel(title, content));
  layout->addWidget(textLabel(text, content));
  QHBoxLayout* row = buttonRow();
  row->addWidget(cancelButton(content));
  // The "danger" or "accent" class only picks the style-sheet look of the same button.
  QPushButton* ok = confirmButton(confirmLabel, dangerous ? "danger" : "accent", content);
  row->addWidget(ok);
  layout->addLayout(row);

  auto* done = new DialogDone(this);
  // Stays false unless the confirm button closed the dialog, so cancel, Escape and an outside
  // press all give false.
  auto confirmed = std::make_shared<bool>(false);
  const Dialog dialog = openDialog(content, false, [done] { emit done->finished(); });
  connect(ok, &QPushButton::clicked, done, [confirmed, close = dialog.close] {
    *confirmed = true;
    close();
  });

  co_await qCoro(done, &DialogDone::finished);
  done->deleteLater();
  co_return *confirmed;
}

}  // namespace kantholz::ui
