// The notice that the network is available again, which starts a
// synchronisation at once instead of at the next 60-second tick.
#pragma once

#include <QObject>

namespace kantholz::library {

class NetworkWatch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void online();
};

// The operating system's reachability through QNetworkInformation; emits
// online() on every change to "online". Without a backend on the platform it
// never emits (the 60-second period still runs).
class SystemNetworkWatch : public NetworkWatch {
  Q_OBJECT
 public:
  explicit SystemNetworkWatch(QObject* parent = nullptr);
};

}  // namespace kantholz::library
