/*
 * Answers the export port's questions with Qt widgets. chooseParts builds a form of tinted cards
 * on the dialog stack and suspends until the stack reports the dialog finished. It then reads the
 * answer from a shared slot that only the save button fills. chooseSavePath and chooseFolder set
 * up a QFileDialog and share runFileDialog, which sets German labels, opens in lastFolder_ and
 * awaits the dialog's finished signal. After each successful choice lastFolder_ is updated, so the
 * next dialog opens where the last file went.
 */
#include "ui/dialogs/export_dialogs.h"

#include <QButtonGroup>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "ui/common/dialog_stack.h"
#include "ui/common/plain_text.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {
// The save button gets focus only after this short delay, once the new dialog is open.
constexpr int kSaveFocusDelayMs = 40;

// A tinted card that passes a click anywhere on it to its check box or
// radio button.
class ChoiceCard : public QFrame {
 public:
  ChoiceCard(const QString& objectName, QWidget* parent) : QFrame(parent) { setObjectName(objectName); }
  QAbstractButton* button = nullptr;

 protected:
  // The click counts only when released inside the card, so pressing and dragging out cancels it.
  // A disabled button, such as the "separate" option with fewer than two parts, ignores the click.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (button && button->isEnabled() && rect().contains(event->position().toPoint())) button->click();
    event->accept();
  }
  // Accepting the press keeps it from reaching the parent widgets.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// Style sheets read dynamic properties only when a widget is polished.
void setStyleState(QWidget* w, const char* name, bool on) {
  // The isValid test makes the first call set the property even for false, because an unset
  // property also reads as false.
  if (w->property(name).toBool() == on && w->property(name).isValid()) return;
  w->setProperty(name, on);
  // Unpolish and polish make the style sheet evaluate its property selectors again.
  w->style()->unpolish(w);
  w->style()->polish(w);
  // Children are repolished too, because rules can match a descendant through the card's property.
  for (QWidget* child : w->findChildren<QWidget*>()) {
    child->style()->unpolish(child);
    child->style()->polish(child);
  }
}

}  // namespace

ExportDialogs::ExportDialogs(DialogStack& dialogs, QWidget* window)
    : QObject(window), dialogs_(dialogs), window_(window) {}

QCoro::Task<std::optional<editor::ExportChoice>> ExportDialogs::chooseParts(std::vector<editor::ExportGroupRow> rows,
                                                                            std::string formatLabel) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("exportParts"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(DialogStack::titleLabel(QStringLiteral("Als %1 speichern").arg(qs(formatLabel)), content));
  layout->addWidget(
      DialogStack::textLabel(QStringLiteral("Das Modell besteht aus mehreren Teilen. Welche sollen mit?"), content));

  // One row per group, all ticked at the start.
  std::vector<std::pair<ChoiceMark*, ChoiceCard*>> ticks;
  // ticks lines up index by index with rows, so the save handler maps a checked tick back to its
  // row's key.
  for (const editor::ExportGroupRow& row : rows) {
    auto* card = new ChoiceCard(QStringLiteral("exportGroup"), content);
    card->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(12, 9, 12, 10);
    line->setSpacing(10);
    auto* tick = new ChoiceMark(false, card);
    tick->setChecked(true);
    tick->setAccessibleName(qs(row.key));
    // A click anywhere on the card toggles this tick.
    card->button = tick;
    line->addWidget(tick, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* name = plainLabel(qs(row.key), QStringLiteral("exportGroupName"), card);
    name->setWordWrap(true);
    texts->addWidget(name);
    QLabel* info = plainLabel(qs(row.info), QStringLiteral("exportGroupInfo"), card);
    info->setWordWrap(true);
    texts->addWidget(info);
    line->addLayout(texts, 1);
    layout->addWidget(card);
    ticks.emplace_back(tick, card);
  }

  // One file, or one per group into a folder.
  layout->addSpacing(4);
  layout->addWidget(plainLabel(QStringLiteral("Dateien"), QStringLiteral("exportFilesCaption"), content));
  auto* options = new QHBoxLayout;
  options->setSpacing(8);
  auto* choice = new QButtonGroup(content);
  auto option = [&](const QString& title, const QString& text) {
    auto* card = new ChoiceCard(QStringLiteral("exportOption"), content);
    card->setCursor(Qt::PointingHandCursor);
    card->setProperty("option", title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 9, 12, 10);
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* radio = new ChoiceMark(true, card);
    radio->setAccessibleName(title);
    card->button = radio;
    // QButtonGroup is exclusive by default, so exactly one of the two options stays checked.
    choice->addButton(radio);
    head->addWidget(radio);
    head->addWidget(plainLabel(title, QStringLiteral("exportOptionTitle"), card), 1);
    column->addLayout(head);
    QLabel* explanation = plainLabel(text, QStringLiteral("exportOptionText"), card);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    options->addWidget(card, 1);
    return std::pair{radio, card};
  };
  const auto [oneFile, oneCard] = option(QStringLiteral("Eine Datei"), QStringLiteral("Alle gewählten Teile zusammen"));
  const auto [separate, separateCard] =
      option(QStringLiteral("Jedes Teil einzeln"), QStringLiteral("Eine Datei pro Teil, alle in einen Ordner"));
  oneFile->setChecked(true);
  layout->addLayout(options);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 8, 0, 0);
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(DialogStack::cancelButton(content));
  auto* save = new QPushButton(QStringLiteral("Speichern"), content);
  save->setObjectName(QStringLiteral("exportSave"));
  save->setProperty("class", QStringLiteral("accent"));
  save->setProperty("confirm", true);
  save->setAutoDefault(true);
  buttons->addWidget(save);
  layout->addLayout(buttons);

  // This recounts the ticks on every change. With three rows, unticking two leaves one: the
  // separate card is disabled and one file is forced. Unticking the last row disables save.
  auto update = [ticks, oneFile, oneCard, separate, separateCard, save] {
    int ticked = 0;
    for (const auto& [tick, card] : ticks) {
      ticked += tick->isChecked();
      setStyleState(card, "checked", tick->isChecked());
    }
    save->setEnabled(ticked > 0);
    separateCard->setEnabled(ticked >= 2);
    // Forcing oneFile emits buttonToggled, which runs update again; that second pass finds the
    // state consistent.
    if (ticked < 2) oneFile->setChecked(true);
    setStyleState(oneCard, "chosen", oneFile->isChecked());
    setStyleState(separateCard, "chosen", separate->isChecked());
  };
  // content is the context, so these connections end with the form.
  for (const auto& [tick, card] : ticks) connect(tick, &QAbstractButton::toggled, content, update);
  connect(choice, &QButtonGroup::buttonToggled, content, update);
  // The first call sets the card properties before the form is shown.
  update();

  auto* done = new DialogDone(this);
  // Shared between the save handler and this coroutine; it stays empty when the dialog closes any
  // other way, which yields nullopt.
  auto result = std::make_shared<std::optional<editor::ExportChoice>>();
  // The callback given to openDialog emits done's finished signal, which the coroutine awaits
  // below.
  const DialogStack::Dialog dialog = dialogs_.openDialog(content, false, [done] { emit done->finished(); });
  // Keys are collected in row order, only for ticked rows.
  connect(save, &QPushButton::clicked, done, [ticks, rows, separate, result, close = dialog.close] {
    editor::ExportChoice answer;
    for (std::size_t i = 0; i < ticks.size(); ++i)
      if (ticks[i].first->isChecked()) answer.groups.push_back(rows[i].key);
    answer.separate = separate->isChecked();
    *result = std::move(answer);
    close();
  });
  // Focus goes to save only when it is enabled.
  QTimer::singleShot(kSaveFocusDelayMs, save, [save] {
    if (save->isEnabled()) save->setFocus(Qt::OtherFocusReason);
  });

  // Suspends until the dialog stack calls the close callback.
  co_await qCoro(done, &DialogDone::finished);
  done->deleteLater();
  co_return *result;
}

QCoro::Task<std::optional<std::string>> ExportDialogs::runFileDialog(QFileDialog* dialog, QString suggestedName) {
  // Without native dialogs Qt draws the dialog itself, so the labels below apply.
  if (!native_) dialog->setOption(QFileDialog::DontUseNativeDialog);
  // German texts where Qt draws the dialog itself (the system's dialogs
  // speak the system's language).
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
  dialog->setLabelText(QFileDialog::FileName, dialog->fileMode() == QFileDialog::Directory
                                                  ? QStringLiteral("Ordner:")
                                                  : QStringLiteral("Dateiname:"));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
  dialog->setLabelText(QFileDialog::Accept, dialog->fileMode() == QFileDialog::Directory ? QStringLiteral("Auswählen")
                                                                                         : QStringLiteral("Speichern"));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
  // On first use the dialog opens in the documents folder if it exists, otherwise in the home
  // folder.
  if (lastFolder_.isEmpty()) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    lastFolder_ = QDir(documents).exists() ? documents : QDir::homePath();
  }
  dialog->setDirectory(lastFolder_);
  // An empty suggestion leaves the name field as the dialog sets it.
  if (!suggestedName.isEmpty()) dialog->selectFile(suggestedName);
  // Deleted only after the answer is read: the awaited signal is delivered
  // through the dialog's event queue, which a deletion on close would drop.
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  // Emitted after open(), so a listener can accept or reject the visible dialog.
  emit fileDialogOpened(dialog);
  // finished carries the result code: Accepted or Rejected.
  const int answer = co_await qCoro(dialog, &QDialog::finished);
  // If the dialog was deleted while waiting, it is not touched again.
  if (!guard) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  dialog->deleteLater();
  // A cancel, or an empty selection, gives nullopt.
  if (answer != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
  // Separators are converted to the platform's native form before returning.
  co_return QDir::toNativeSeparators(chosen.front()).toStdString();
}

QCoro::Task<std::optional<std::string>> ExportDialogs::chooseSavePath(std::string defaultName,
                                                                      editor::SaveFilter filter) {
  auto* dialog = new QFileDialog(window_);
  dialog->setObjectName(QStringLiteral("exportSaveDialog"));
  dialog->setWindowTitle(QStringLiteral("Speichern unter"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  QStringList patterns;
  // Extensions {"stl", "obj"} named "Modell" make the filter "Modell (*.stl *.obj)".
  for (const std::string& ext : filter.extensions) patterns << QStringLiteral("*.") + qs(ext);
  dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(qs(filter.name), patterns.join(QLatin1Char(' '))));
  // A name typed without an extension gets the first one appended.
  if (!filter.extensions.empty()) dialog->setDefaultSuffix(qs(filter.extensions.front()));
  const std::optional<std::string> path = co_await runFileDialog(dialog, qs(defaultName));
  // The chosen file's folder is remembered for the next dialog.
  if (path) lastFolder_ = QFileInfo(qs(*path)).absolutePath();
  co_return path;
}

QCoro::Task<std::optional<std::string>> ExportDialogs::chooseFolder(std::string title) {
  auto* dialog = new QFileDialog(window_);
  dialog->setObjectName(QStringLiteral("exportFolderDialog"));
  dialog->setWindowTitle(qs(title));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  const std::optional<std::string> folder = co_await runFileDialog(dialog, {});
  // The chosen folder itself becomes the next starting point.
  if (folder) lastFolder_ = qs(*folder);
  co_return folder;
}

}  // namespace kantholz::ui
