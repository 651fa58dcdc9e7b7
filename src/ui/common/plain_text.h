// Texts from the engine and the user shown as they are: UTF-8 strings as
// QString, labels and tool tips that never read their text as markup.
#pragma once

#include <QString>

#include <string_view>

class QLabel;
class QWidget;

namespace kantholz::ui {

// A UTF-8 string of the engine as a QString.
QString qs(std::string_view text);

// A label that never interprets its text as rich text.
QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr);

// A tool tip shown literally even when the text looks like markup.
QString plainToolTip(const QString& text);

}  // namespace kantholz::ui
