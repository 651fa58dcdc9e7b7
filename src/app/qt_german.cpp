/*
 * Loads a German catalogue for Qt's own texts, from the program's resources first and the system
 * translations folder second, and installs it on the application.
 */
#include "app/qt_german.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kantholz::app {

QTranslator* installQtGerman(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral(":/kantholz/translations/qtbase_de.qm")) &&
      !translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Neither source loaded, so null is returned.
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace kantholz::app
