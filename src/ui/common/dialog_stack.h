// The modal dialogs of the window: boxes over a dark backdrop, stacked, the
// most recently opened on top. Only the top one reacts to Escape.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QWidget;

namespace kantholz::ui {

// Tells a coroutine that awaits a dialog that the dialog is gone: the
// dialog's close emits finished().
class DialogDone : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void finished();
};

class DialogStack : public QObject {
  Q_OBJECT
 public:
  explicit DialogStack(QWidget* window);
  ~DialogStack() override;

  struct Dialog {
    QWidget* box;
    std::function<void()> close;
  };

  // Modal box over the backdrop; buttons with the dynamic property "cancel"=true close it.
  // 30 ms after opening the focus goes to the box's first entry, list or
  // button with the property "confirm"=true.
  Dialog openDialog(QWidget* content, bool wide = false, std::function<void()> onClose = {});
  // A wide dialog with bounds of its own: at most `limit` and at most the
  // given shares of the window's width and height.
  Dialog openSizedDialog(QWidget* content, QSize limit, QSizeF windowShare, std::function<void()> onClose = {});
  QCoro::Task<std::optional<QString>> promptText(QString title, QString label, QString initial = {},
                                                 QString confirmLabel = QStringLiteral("Speichern"));
  QCoro::Task<bool> confirmAction(QString title, QString text, QString confirmLabel = QStringLiteral("OK"),
                                  bool dangerous = false);
  bool hasOpenDialog() const;
  int openCount() const { return static_cast<int>(stack_.size()); }
  // The box of the top dialog, or null.
  QWidget* topBox() const;
  // Puts every open dialog back above the window's other overlays (the
  // toast is raised after a dialog opened).
  void raiseDialogs();

  // Building blocks of the dialogs: title, text and button row, themed.
  static QWidget* titleLabel(const QString& text, QWidget* parent);
  static QWidget* textLabel(const QString& text, QWidget* parent);
  static QPushButton* cancelButton(QWidget* parent, const QString& label = QStringLiteral("Abbrechen"));

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry;
  Dialog open(QWidget* content, bool wide, QSize limit, QSizeF share, std::function<void()> onClose);
  void layoutEntry(Entry& entry);
  void closeEntry(Entry* entry);
  void focusFirst(Entry* entry);
  bool moveFocusWithin(Entry& entry, bool forward);

  QWidget* window_;
  std::vector<std::shared_ptr<Entry>> stack_;
};

}  // namespace kantholz::ui
