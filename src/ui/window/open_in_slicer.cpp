/*
 * Decides what a slicer click does from the slicers the host reports, and runs the chosen path as
 * coroutines that nobody awaits. openInSlicer does nothing without a model result; otherwise, with
 * no slicer it runs offerExport, with one it runs openWith, and with several it pops up a menu
 * whose actions each run openWith. openWith awaits the editor's slicer file, passes its bytes to
 * the host and reports through a toast. The QPointer fields let it notice an editor or toast
 * destroyed during the wait.
 */
#include "ui/window/open_in_slicer.h"

#include <QMenu>
#include <QPushButton>

#include "editor/editor_app.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/toast.h"
#include "ui/window/host_bridge.h"

namespace kantholz::ui {
namespace {

QString slicerLabel(const QString& value) {
  for (const editor::Choice& c : editor::slicers())
    if (QString::fromStdString(c.value) == value) return QString::fromStdString(c.label);
  // A value that matches no listed choice is shown as it is.
  return value;
}

// Nobody awaits this task (a click starts it): it reports its own outcome
// and checks after every wait that editor and toast still exist.
QCoro::Task<> openWith(QString slicer, SlicerLaunch launch) {
  if (!launch.editor || !launch.host) co_return;
  try {
    auto making = launch.editor->slicerFile(slicer.toStdString());
    const std::optional<ExportFile> file = co_await making;
    // A missing file, or a toast destroyed during the wait, ends the task silently.
    if (!file || !launch.toast) co_return;
    launch.host->openInSlicer(
        slicer, QString::fromStdString(file->name),
        QByteArray(reinterpret_cast<const char*>(file->data.data()), static_cast<qsizetype>(file->data.size())));
    launch.toast->showMessage(QStringLiteral("In %1 geöffnet").arg(slicerLabel(slicer)));
  } catch (const std::exception& e) {
    if (launch.toast)
      launch.toast->showMessage(QStringLiteral("Öffnen im Slicer fehlgeschlagen: %1").arg(QString::fromUtf8(e.what())),
                                false);
  }
}

QCoro::Task<> offerExport(SlicerLaunch launch) {
  auto asking = launch.dialogs->confirmAction(
      QStringLiteral("Kein Slicer gefunden"),
      QStringLiteral("Auf diesem Computer ist kein Slicer installiert, den Kantholz starten kann (PrusaSlicer, "
                     "OrcaSlicer, Bambu Studio, UltiMaker Cura oder Creality Print). Speichere die 3MF-Datei und "
                     "öffne sie in deinem Slicer."),
      QStringLiteral("Als 3MF speichern"));
  const bool save = co_await asking;
  // The export runs only when the user confirmed and the editor still exists.
  if (save && launch.editor) launch.editor->exportModel(ExportFormat::ThreeMf);
}

}  // namespace

QStringList openInSlicer(const SlicerLaunch& launch) {
  if (!launch.editor) return {};
  // Without a host the list is empty.
  const QStringList installed =
      launch.host ? launch.host->installedSlicers(QString::fromStdString(launch.editor->printSettings().slicer))
                  : QStringList{};
  // Without a model result nothing is opened, but the caller still gets the list.
  if (!launch.editor->result()) return installed;
  if (installed.isEmpty()) {
    offerExport(launch);
  } else if (installed.size() == 1) {
    openWith(installed.front(), launch);
  } else {
    // The menu is parented to the button and deletes itself when closed.
    auto* menu = new QMenu(launch.button);
    menu->setObjectName(QStringLiteral("slicerMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& slicer : installed)
      menu->addAction(QStringLiteral("In %1 öffnen").arg(slicerLabel(slicer)), menu,
                      [slicer, launch] { openWith(slicer, launch); });
    menu->setMinimumWidth(launch.button->width());
    // The button sits at the window's foot: the menu opens above it.
    menu->popup(launch.button->mapToGlobal(QPoint(0, -menu->sizeHint().height() - 4)));
  }
  return installed;
}

}  // namespace kantholz::ui
