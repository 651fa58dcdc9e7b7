/*
 * Loads the platform's default QNetworkInformation backend when none is loaded yet, and turns each
 * reachability change to Online into online(); without a backend it connects nothing.
 */
#include "library/network_watch.h"

#include <QNetworkInformation>

namespace kantholz::library {

SystemNetworkWatch::SystemNetworkWatch(QObject* parent) : NetworkWatch(parent) {
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) return;
  connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
    if (r == QNetworkInformation::Reachability::Online) emit online();
  });
}

}  // namespace kantholz::library
