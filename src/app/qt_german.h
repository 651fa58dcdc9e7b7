#pragma once

class QCoreApplication;
class QTranslator;

namespace kantholz::app {

// German texts for everything Qt draws itself: the standard buttons, the file
// dialogs with their column headers, the edit menu of entries. The catalogue
// is built into the program (the package does not depend on the system's
// translations); the system's copy is the fallback. Returns the installed
// translator (owned by `app`; deleting it takes the texts back), or null
// when no catalogue could be loaded.
QTranslator* installQtGerman(QCoreApplication& app);

}  // namespace kantholz::app
