// A realistic library for the benchmarks: project records of about 1 KB and
// 480 × 360 WebP previews, as the editor and the renderer make them.
#pragma once

#include <QByteArray>
#include <QString>

#include "library/json.h"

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

}  // namespace kantholz::bench
