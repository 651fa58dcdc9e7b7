// A realistic library for the benchmarks: project records of about 1 KB and
// 480 × 360 WebP previews, as the editor and the renderer make them.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include "library/json.h"
#include "support.h"

namespace kantholz::bench {

// A plate with a few elements, as the editor saves it.
library::Json plateRecord(int n);

// A 480 × 360 preview with some structure, as a data URL.
QByteArray previewPicture();

// A new folder holding the item database of the user "bench" with `count`
// synchronised items: 20 folders and the rest files spread over them,
// written in one transaction (the store writes one item per transaction).
// Needs a QCoreApplication (the picture is encoded as WebP).
QString libraryOf(int count);

// One server on loopback and one account holding `kPulled` files (records
// and pictures as above), made on first use and kept for all pulls.
inline constexpr int kPulled = 1000;
struct RemoteLibrary {
  test::TestServer server;
  test::TestAccount account;
  RemoteLibrary();
};
RemoteLibrary& remoteLibrary();

// The longest time the interface thread's event loop did not turn while
// the meter ran. A zero timer runs once per turn: the gaps between its runs
// are the stalls. The wall-clock gap includes the time the shared machine
// gave the thread to others; the thread's own CPU time within a gap is what
// the program itself held the loop for.
class StallMeter {
 public:
  StallMeter();
  void start();
  void stop();
  double longestMs() const { return longest_ / 1e6; }
  double longestCpuMs() const { return longestCpu_ / 1e6; }

 private:
  QTimer tick_;
  QElapsedTimer gap_;
  qint64 longest_ = 0;
  qint64 longestCpu_ = 0;
  qint64 cpuBefore_ = 0;
};

}  // namespace kantholz::bench
