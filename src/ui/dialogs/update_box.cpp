/*
 * Asks the host for an update and shows the outcome in a small framed box. checkForUpdate turns
 * the host's answer or failure into an UpdateStatus. UpdateBox::check awaits it and hands it to
 * present, which fills the text and the bulleted notes from noteLines, and reveals the install
 * button only for an available version. The button leads to install, which first awaits
 * beforeInstall_, then the host's installation, and uses installing_ to ignore repeated clicks.
 * Each await is followed by a QPointer check, since the box can be destroyed while it waits.
 */
#include "ui/dialogs/update_box.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "ui/window/host_bridge.h"

namespace kantholz::ui {
namespace {

// Caps the output of noteLines; lines after the sixth non-empty one are never read.
constexpr int kMaxNoteLines = 6;
// Prefix of each shown note line; shownNotes strips exactly its length, three characters, from
// each line again.
const QString kBullet = QStringLiteral("•  ");

}  // namespace

QCoro::Task<UpdateStatus> checkForUpdate(HostBridge* host) {
  // Starts as None, so a check that returns no offer and throws nothing reports None.
  UpdateStatus status;
  if (!host) {
    status.kind = UpdateStatus::Off;
    co_return status;
  }
  try {
    QCoro::Task<std::optional<UpdateOffer>> checking = host->checkUpdate();
    const std::optional<UpdateOffer> offer = co_await checking;
    if (offer) {
      status.kind = UpdateStatus::Available;
      status.version = offer->version;
      status.notes = offer->notes;
    }
  } catch (const std::exception& e) {
    status.message = QString::fromUtf8(e.what());
    // The substrings are tested in order, so a message holding both "not_configured" and
    // "package_managed" yields Off. The message is kept for every failure kind, but present only
    // shows it for Error.
    if (status.message.contains(QLatin1String("not_configured")))
      status.kind = UpdateStatus::Off;
    else if (status.message.contains(QLatin1String("package_managed")))
      status.kind = UpdateStatus::PackageManaged;
    else
      status.kind = UpdateStatus::Error;
  }
  co_return status;
}

QStringList noteLines(const QString& notes) {
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  // Anchored at the start, so only a leading dash or star is removed; one inside the text stays.
  static const QRegularExpression marker(QStringLiteral("^\\s*[-*]\\s*"));
  QStringList lines;
  // Example: "- Fix A\r\n\r\n  * Fix B " splits into three pieces. Marker removal and trimming
  // give "Fix A", "" and "Fix B", and the empty one is skipped, leaving ["Fix A", "Fix B"].
  for (QString line : notes.split(lineBreak)) {
    line = line.remove(marker).trimmed();
    if (line.isEmpty()) continue;
    lines << line;
    if (lines.size() == kMaxNoteLines) break;
  }
  return lines;
}

// Starts in the searching state: only the text label is visible, and notes and button stay hidden
// until present shows an available version.
UpdateBox::UpdateBox(HostBridge* host, std::function<QCoro::Task<>()> beforeInstall, QWidget* parent)
    : QFrame(parent), host_(host), beforeInstall_(std::move(beforeInstall)) {
  setObjectName(QStringLiteral("updateBox"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  text_ = new QLabel(QStringLiteral("Suche nach Updates …"), this);
  text_->setObjectName(QStringLiteral("updateText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(text_);
  notes_ = new QLabel(this);
  notes_->setObjectName(QStringLiteral("updateNotes"));
  notes_->setTextFormat(Qt::PlainText);  // release notes come from the server
  notes_->setWordWrap(true);
  notes_->hide();
  layout->addWidget(notes_);
  button_ = new QPushButton(QStringLiteral("Jetzt aktualisieren"), this);
  button_->setObjectName(QStringLiteral("updateButton"));
  button_->setProperty("class", QStringLiteral("accent"));
  button_->setProperty("small", true);
  button_->setCursor(Qt::PointingHandCursor);
  button_->hide();
  layout->addWidget(button_, 0, Qt::AlignHCenter);
  connect(button_, &QPushButton::clicked, this, [this] { install(); });
}

QString UpdateBox::text() const { return text_->text(); }

QStringList UpdateBox::shownNotes() const {
  if (notes_->isHidden()) return {};
  // Reverses the join in present: "•  A\n•  B" splits into two lines, each loses its
  // three-character prefix, giving ["A", "B"].
  QStringList lines = notes_->text().split(QLatin1Char('\n'));
  for (QString& l : lines) l.remove(0, kBullet.size());
  return lines;
}

QCoro::Task<> UpdateBox::check() {
  // Lets the code below tell whether the box was destroyed while the host was still answering.
  QPointer<UpdateBox> self(this);
  QCoro::Task<UpdateStatus> checking = checkForUpdate(host_);
  const UpdateStatus status = co_await checking;
  // The dialog may have been closed meanwhile: then nothing changes.
  if (self) present(status);
}

void UpdateBox::present(const UpdateStatus& status) {
  // Clears a tooltip left by an earlier Error so it does not linger on a later outcome.
  setToolTip(QString());
  switch (status.kind) {
    case UpdateStatus::Off:
      text_->setText(QStringLiteral("Automatische Updates sind noch nicht eingerichtet."));
      return;
    case UpdateStatus::None:
      text_->setText(QStringLiteral("Kantholz ist auf dem neuesten Stand."));
      return;
    case UpdateStatus::PackageManaged:
      text_->setText(QStringLiteral("Kantholz wurde als Paket installiert und wird von der Paketverwaltung "
                                    "aktualisiert."));
      return;
    case UpdateStatus::Error:
      text_->setText(QStringLiteral("Update-Prüfung fehlgeschlagen. Bitte später erneut versuchen."));
      setToolTip(status.message);  // the host's own words, for whoever looks closer
      return;
    case UpdateStatus::Available:
      break;
  }
  text_->setText(QStringLiteral("Version %1 ist verfügbar.").arg(status.version));
  // Notes that are absent or reduce to no lines leave the notes label hidden; the button is shown
  // either way.
  const QStringList lines = status.notes ? noteLines(*status.notes) : QStringList();
  if (!lines.isEmpty()) {
    notes_->setText(kBullet + lines.join(QLatin1Char('\n') + kBullet));
    notes_->show();
  }
  button_->show();
}

QCoro::Task<> UpdateBox::install() {
  if (installing_) co_return;  // a second click while the first still runs
  installing_ = true;
  QPointer<UpdateBox> self(this);
  if (beforeInstall_) {
    QCoro::Task<> saving = beforeInstall_();
    co_await saving;
    // beforeInstall_ may finish after the box is gone; stop before touching its widgets.
    if (!self) co_return;
  }
  // host_ is non-null here: the button only appears for Available, and checkForUpdate never yields
  // that without a host.
  button_->setEnabled(false);
  button_->setText(QStringLiteral("Wird geladen …"));
  try {
    QCoro::Task<bool> installing = host_->installUpdate();
    const bool installed = co_await installing;
    if (!self) co_return;
    if (!installed) {
      // Nothing newer after all (the offer was withdrawn meanwhile).
      notes_->hide();
      button_->hide();
      text_->setText(QStringLiteral("Kantholz ist auf dem neuesten Stand."));
      // Reset only on the paths that leave the box usable; after a successful install installing_
      // stays true, so further clicks return at once.
      installing_ = false;
    }
    // Otherwise the program restarts; the button stays as it is.
  } catch (const std::exception& e) {
    if (!self) co_return;
    // A failure turns the button into a retry and puts the host's text in the tooltip.
    button_->setEnabled(true);
    button_->setText(QStringLiteral("Erneut versuchen"));
    text_->setText(QStringLiteral("Das Update konnte nicht installiert werden."));
    setToolTip(QString::fromUtf8(e.what()));
    installing_ = false;
  }
}

}  // namespace kantholz::ui
