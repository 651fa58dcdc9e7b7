// The one-line message at the bottom centre of the window: slides up while
// it fades in and goes again 2400 ms after the call that showed it.
#pragma once

#include <QFrame>
#include <QString>
#include <QTimer>

#include <functional>

#include "editor/ports.h"

class QGraphicsOpacityEffect;
class QLabel;
class QParallelAnimationGroup;

namespace kantholz::ui {

inline constexpr int kToastMs = 2400;

class Toast : public QFrame {
  Q_OBJECT
 public:
  explicit Toast(QWidget* window, int durationMs = kToastMs);

  // A success (ok) starts with a green check mark; an error has no mark. A
  // later call replaces the text and restarts the time.
  void showMessage(const QString& text, bool ok = true);
  QString text() const;
  bool isSuccess() const { return ok_; }
  // Shown or on its way in (false once it started to go).
  bool isShowing() const { return showing_; }

  // The editor's port.
  editor::Toast& port() { return port_; }

  // Runs after the toast raised itself, so the window can keep its dialogs above.
  std::function<void()> afterRaise;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Port : editor::Toast {
    ui::Toast* owner;
    explicit Port(ui::Toast* o) : owner(o) {}
    void show(const std::string& text, bool ok) override { owner->showMessage(QString::fromStdString(text), ok); }
  };

  QPoint restingPos() const;
  void place();
  void animateIn();
  void animateOut();

  QWidget* window_;
  QLabel* mark_;
  QLabel* label_;
  QGraphicsOpacityEffect* opacity_;
  QParallelAnimationGroup* animation_ = nullptr;
  QTimer hideTimer_;
  bool ok_ = true;
  bool showing_ = false;
  Port port_{this};
};

}  // namespace kantholz::ui
