// The interface icons: SVG shapes from the resource folder, tinted with the
// theme's text colours (normal, hover and disabled) at any size.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kantholz::ui {

// "grid_view", "save", "search", "undo", "redo", "expand_more", "chevron_right",
// "title", "qr_code_2", "star", "content_copy", "delete".
QIcon themedIcon(const QString& name);
// The same shape in one palette colour ("accent", …).
QIcon themedIcon(const QString& name, const QString& colorToken);
// The program icon (the orange timber) at the given size in device-independent pixels.
QPixmap programIcon(int size, qreal devicePixelRatio = 1.0);
QIcon programWindowIcon();

}  // namespace kantholz::ui
