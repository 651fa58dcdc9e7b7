/*
 * Holds the dark theme: a fixed table of colour tokens, read by color() and substituted into the
 * style sheets wherever they write "@token". apply loads the bundled fonts and sets the Fusion
 * style, a palette built from the tokens for widgets the sheets do not reach, the base font, and
 * finally the joined sheets. repolish re-applies the style to a widget and all its descendants so
 * that style-sheet rules are matched again. reducedMotion answers from a process-wide override
 * once one is set, and otherwise from the environment and, on Windows, the system setting.
 */
#include "ui/common/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kantholz::ui {
namespace {

// The palette of the dark theme; the style sheets name these as "@token".
const std::pair<const char*, const char*> kPalette[] = {
    {"bg", "#0d0e12"},
    {"panel", "#14161b"},
    {"raised", "#1a1d23"},
    {"line", "#262a32"},
    {"line2", "#323742"},
    {"text", "#f4f1ea"},
    {"text2", "#a9aeb9"},
    {"muted", "#868b95"},
    {"accent", "#ff7a1a"},
    {"accentHover", "#ff9447"},
    {"onAccent", "#1a0d03"},
    {"warning", "#f5c523"},
    {"success", "#3ccf8e"},
    {"danger", "#ff7b72"},
    // The glow in the middle of the stage background.
    {"stageGlow", "#1b1e25"},
    // Translucent tints for the style sheets.
    {"accentTint", "rgba(255, 122, 26, 13%)"},
    {"warningTint", "rgba(245, 197, 35, 8%)"},
    {"warningLine", "rgba(245, 197, 35, 32%)"},
    {"backdrop", "rgba(0, 0, 0, 67%)"},
};

// Empty until setReducedMotion is called; from then on it overrides the system's answer.
std::optional<bool> reducedOverride;

bool systemReducedMotion() {
  // Only the exact value 1 forces reduced motion; an unset or other value falls through to the
  // system check.
  if (qEnvironmentVariableIntValue("KANTHOLZ_REDUCED_MOTION") == 1) return true;
#ifdef Q_OS_WIN
  // "Animationen in Windows anzeigen" switched off.
  BOOL animate = TRUE;
  // Counts only when the query succeeds and reports the animations as off.
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0) && !animate) return true;
#endif
  // Qt's own effect flags are off on every X11 desktop without a platform
  // theme, so they say nothing about the user's wish.
  return false;
}

}  // namespace

// A linear search over the table; an unknown token gives black.
QColor Theme::color(const QString& token) {
  for (const auto& [name, value] : kPalette)
    if (token == QLatin1String(name)) return QColor(QLatin1String(value));
  return QColor(Qt::black);
}

QString Theme::substituteTokens(const QString& sheet) {
  // Names must start with a letter. Matching is greedy, so "@accentHover" is read as the token
  // accentHover rather than accent followed by "Hover".
  static const QRegularExpression tokenPattern(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)"));
  QString out;
  qsizetype last = 0;
  auto it = tokenPattern.globalMatch(sheet);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // Copies the text between the previous match and this one unchanged.
    out += QStringView(sheet).mid(last, m.capturedStart() - last);
    const QString name = m.captured(1);
    bool known = false;
    for (const auto& [token, value] : kPalette)
      if (name == QLatin1String(token)) {
        out += QLatin1String(value);
        known = true;
        break;
      }
    // Unknown names stay verbatim, so "@foo" remains "@foo" in the output.
    if (!known) out += m.captured(0);
    last = m.capturedEnd();
  }
  // Appends whatever follows the last match, or the whole sheet when nothing matched.
  out += QStringView(sheet).mid(last);
  return out;
}

QString Theme::styleSheet() {
  QDir dir(QStringLiteral(":/styles"));
  // Sorted by name, so file names decide which rules come later and win between equal selectors.
  const QStringList files = dir.entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
  QString sheet;
  for (const QString& name : files) {
    QFile file(dir.filePath(name));
    // A file that cannot be read is skipped without notice.
    if (!file.open(QIODevice::ReadOnly)) continue;
    sheet += QString::fromUtf8(file.readAll());
    // The newline keeps the last line of one file from running into the first line of the next.
    sheet += QLatin1Char('\n');
  }
  return substituteTokens(sheet);
}

// Returns false when any of the three weights could not be registered; apply ignores the result.
bool Theme::loadFonts() {
  bool all = true;
  for (const char* weight : {"Regular", "Medium", "SemiBold"})
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Inter-%1.ttf").arg(QLatin1String(weight))) < 0)
      all = false;
  return all;
}

void Theme::apply(QApplication& app) {
  loadFonts();
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  // Widgets the style sheet does not reach (pop-ups, the system's own parts)
  // still look dark.
  QPalette p;
  p.setColor(QPalette::Window, color(QStringLiteral("bg")));
  p.setColor(QPalette::WindowText, color(QStringLiteral("text")));
  p.setColor(QPalette::Base, color(QStringLiteral("raised")));
  p.setColor(QPalette::AlternateBase, color(QStringLiteral("panel")));
  p.setColor(QPalette::Text, color(QStringLiteral("text")));
  p.setColor(QPalette::Button, color(QStringLiteral("raised")));
  p.setColor(QPalette::ButtonText, color(QStringLiteral("text")));
  p.setColor(QPalette::ToolTipBase, color(QStringLiteral("raised")));
  p.setColor(QPalette::ToolTipText, color(QStringLiteral("text")));
  p.setColor(QPalette::PlaceholderText, color(QStringLiteral("muted")));
  p.setColor(QPalette::Highlight, color(QStringLiteral("accent")));
  p.setColor(QPalette::HighlightedText, color(QStringLiteral("onAccent")));
  p.setColor(QPalette::Link, color(QStringLiteral("accent")));
  p.setColor(QPalette::Disabled, QPalette::WindowText, color(QStringLiteral("muted")));
  p.setColor(QPalette::Disabled, QPalette::Text, color(QStringLiteral("muted")));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, color(QStringLiteral("muted")));
  app.setPalette(p);

  // When no font family of that name has been registered, QFont falls back to a substitute.
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(13);
  font.setStyleStrategy(QFont::PreferAntialias);
  app.setFont(font);

  // Set last, after the style, palette and font it builds on.
  app.setStyleSheet(styleSheet());
}

void Theme::repolish(QWidget* widget) {
  QStyle* style = widget->style();
  style->unpolish(widget);
  style->polish(widget);
  // findChildren searches recursively, and each child is repolished with its own style.
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    child->style()->unpolish(child);
    child->style()->polish(child);
  }
  // Repaints the widget so the new look shows at once.
  widget->update();
}

bool Theme::reducedMotion() {
  if (reducedOverride) return *reducedOverride;
  return systemReducedMotion();
}

void Theme::setReducedMotion(bool reduced) { reducedOverride = reduced; }

}  // namespace kantholz::ui
