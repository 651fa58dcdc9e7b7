// Windows: the verified installer package runs in passive mode (a progress
// display only, no questions) after the program has ended, and starts the
// new version when it is done.
#pragma once

#include "update/updater.h"

namespace kantholz::update {

class WindowsInstaller : public PackageInstaller {
 public:
  void checkReady() override {}
  QCoro::Task<QString> install(QString package, QString version) override;
};

}  // namespace kantholz::update
