// Kantholz: the window over the editor.
#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string_view>

#include "editor/settings_store.h"
#include "kantholz_version.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace {

// The first argument naming a project file (".kantholz", any letter case).
std::optional<QString> launchFile(const QStringList& arguments) {
  for (const QString& a : arguments.mid(1))
    if (a.toLower().endsWith(QStringLiteral(".kantholz"))) return a;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked by the installer and the updater: answers without a display.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("Kantholz %s\n", kantholz::kVersion);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kantholz"));
  QApplication::setApplicationName(QStringLiteral("Kantholz"));
  QApplication::setApplicationVersion(QString::fromLatin1(kantholz::kVersion));
  kantholz::ui::Theme::apply(app);

  kantholz::editor::QSettingsStore settings;
  kantholz::ui::MainWindow window(settings);
  window.show();
  window.start(launchFile(QApplication::arguments()));
  return QApplication::exec();
}
