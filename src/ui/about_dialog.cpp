/*
 * Builds the about panel as a plain widget whose vertical layout stacks a centred program icon,
 * the brand name, the version line, a close button and the word-wrapped credits. open passes a new
 * instance without a parent to DialogStack::openDialog and returns the Dialog it gives back.
 */
#include "ui/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kantholz_version.h"
#include "ui/brand_name.h"
#include "ui/icons.h"

namespace kantholz::ui {
namespace {

QLabel* plainLabel(const QString& text, const char* name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  // Plain text format is set before the text, so any markup-like characters are shown literally
  // rather than read as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  return l;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->setSpacing(6);

  auto* icon = new QLabel(this);
  icon->setTextFormat(Qt::PlainText);
  // The scale passed is 2.0 for any device pixel ratio above 1, so a display at 1.25 also gets the
  // 2.0 icon; otherwise 1.0.
  icon->setPixmap(programIcon(56, devicePixelRatioF() > 1 ? 2.0 : 1.0));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  layout->addSpacing(4);

  auto* heading = new QWidget(this);
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->setSpacing(0);
  // Equal stretches on both sides keep the BrandName widget centred, as it is given no alignment
  // of its own.
  headingRow->addStretch(1);
  auto* name = new BrandName(heading);
  name->setObjectName(QStringLiteral("aboutName"));
  headingRow->addWidget(name);
  headingRow->addStretch(1);
  layout->addWidget(heading);

  QLabel* version = plainLabel(QStringLiteral("Version %1").arg(QLatin1String(kVersion)), "aboutVersion", this);
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(version);
  layout->addSpacing(12);

  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  close->setProperty("cancel", true);
  close->setProperty("confirm", true);
  close->setAutoDefault(true);
  layout->addWidget(close);
  layout->addSpacing(8);

  QLabel* credits = plainLabel(
      QStringLiteral("Kantholz wird vom Kantholz-Team entwickelt. Mit Dank an die freien Bausteine Qt, CGAL, "
                     "Clipper, FreeType, Inter, Material Design Icons, QR Code generator, nlohmann/json, "
                     "zlib, utf8proc und QCoro."),
      "aboutCredits", this);
  credits->setWordWrap(true);
  credits->setAlignment(Qt::AlignCenter);
  layout->addWidget(credits);
}

DialogStack::Dialog AboutDialog::open(DialogStack& dialogs) { return dialogs.openDialog(new AboutDialog); }

}  // namespace kantholz::ui
