/*
 * Builds the about panel as one centred column. The column holds the program icon, the brand name,
 * the version, the update box, a close button, the links to the service's pages and the credits.
 * The host and the before-install callback go to the update box, and the host also opens the pages
 * behind the links. open() creates the panel and passes it to the dialog stack. It starts the
 * update box's check only after that, so the check runs with the panel already open.
 */
#include "ui/dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kantholz_version.h"
#include "ui/common/brand_name.h"
#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/theme.h"
#include "ui/dialogs/update_box.h"
#include "ui/window/host_bridge.h"

namespace kantholz::ui {
namespace {
// The service's pages, opened in the browser; a failure shows nothing.
QLabel* pageLinks(HostBridge* host, QWidget* parent) {
  // The links carry the secondary text colour inline, without underline, because they are rich
  // text.
  const QString color = Theme::color(QStringLiteral("text2")).name();
  QStringList links;
  for (const auto& [text, path] : {std::pair{"Impressum", "/impressum"}, std::pair{"Datenschutz", "/datenschutz"},
                                   std::pair{"Nutzungsbedingungen", "/nutzungsbedingungen"}})
    links << QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                 .arg(QLatin1String(path), color, QLatin1String(text));
  auto* label = new QLabel(links.join(QStringLiteral(" · ")), parent);
  label->setObjectName(QStringLiteral("aboutLinks"));
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setAlignment(Qt::AlignCenter);
  // The label is the connection's context, so the handler goes away with the label.
  QObject::connect(label, &QLabel::linkActivated, label, [host](const QString& path) {
    // With no host (the default) the links do nothing.
    if (!host) return;
    try {
      host->openWeb(path);
    } catch (const std::exception&) {
    }
  });
  return label;
}

}  // namespace

AboutDialog::AboutDialog(HostBridge* host, std::function<QCoro::Task<>()> beforeInstall, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->setSpacing(6);

  auto* icon = new QLabel(this);
  icon->setTextFormat(Qt::PlainText);
  // Any ratio above 1, such as 1.5, gets the double-resolution pixmap; otherwise the single one.
  icon->setPixmap(programIcon(56, devicePixelRatioF() > 1 ? 2.0 : 1.0));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  layout->addSpacing(4);

  auto* heading = new QWidget(this);
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->setSpacing(0);
  // Equal stretches on both sides centre the name, whatever its width.
  headingRow->addStretch(1);
  auto* name = new BrandName(heading);
  name->setObjectName(QStringLiteral("aboutName"));
  headingRow->addWidget(name);
  headingRow->addStretch(1);
  layout->addWidget(heading);

  QLabel* version = plainLabel(QStringLiteral("Version %1").arg(QLatin1String(kVersion)), "aboutVersion", this);
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(version);
  layout->addSpacing(8);

  updateBox_ = new UpdateBox(host, std::move(beforeInstall), this);
  layout->addWidget(updateBox_);
  layout->addSpacing(8);

  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  close->setProperty("cancel", true);
  close->setProperty("confirm", true);
  // autoDefault lets Enter press the button when it has focus.
  close->setAutoDefault(true);
  layout->addWidget(close);
  layout->addSpacing(8);
  layout->addWidget(pageLinks(host, this));

  QLabel* credits = plainLabel(
      QStringLiteral("Kantholz wird vom Kantholz-Team entwickelt. Mit Dank an die freien Bausteine Qt, CGAL, "
                     "Clipper, FreeType, Inter, Material Design Icons, QR Code generator, nlohmann/json, "
                     "zlib, utf8proc, QCoro, QtKeychain, SQLite, libsodium und libarchive."),
      "aboutCredits", this);
  credits->setWordWrap(true);
  credits->setAlignment(Qt::AlignCenter);
  layout->addWidget(credits);
}

DialogStack::Dialog AboutDialog::open(DialogStack& dialogs, HostBridge* host,
                                      std::function<QCoro::Task<>()> beforeInstall) {
  // Created without a parent; openDialog receives it.
  auto* about = new AboutDialog(host, std::move(beforeInstall));
  DialogStack::Dialog dialog = dialogs.openDialog(about);
  // The check starts after the panel is in the stack.
  about->updateBox()->check();
  return dialog;
}

}  // namespace kantholz::ui
