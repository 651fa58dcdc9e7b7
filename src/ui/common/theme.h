// The dark theme: the palette, the one style sheet assembled from the
// styles/ resource folder, the Inter typeface, and whether motion is reduced.
#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QWidget;

namespace kantholz::ui {

class Theme {
 public:
  // The palette token without "@" ("bg", "accent", …); black for an unknown name.
  static QColor color(const QString& token);
  // Every styles/*.qss in name order, with "@token" replaced by its colour.
  static QString styleSheet();
  // Replaces the palette tokens in one style sheet text; unknown tokens stay.
  static QString substituteTokens(const QString& sheet);
  // Registers Inter regular, medium and semibold; false when one failed.
  static bool loadFonts();
  // Fusion style, dark palette, Inter 13 px and the style sheet.
  static void apply(QApplication& app);

  // Re-applies the style sheet to a widget and its children after a dynamic
  // property they are styled by changed.
  static void repolish(QWidget* widget);

  // Transitions end at once when the system asks for reduced motion
  // (KANTHOLZ_REDUCED_MOTION=1 forces it; tests set it directly).
  static bool reducedMotion();
  static void setReducedMotion(bool reduced);
};

}  // namespace kantholz::ui
