// "Neue Datei": the template picker with a 4:3 picture per template, its
// search and category tabs. The pictures are rendered from each template's
// default build with the preview at build time (see render_pictures.cpp).
#pragma once

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QSize>

#include <optional>
#include <string>

namespace kantholz::ui {

class DialogStack;

// The template's picture scaled to cover `size`, or a neutral placeholder
// when the build made none.
QPixmap templatePicture(const std::string& templateId, QSize size, qreal devicePixelRatio = 1.0);
bool hasTemplatePicture(const std::string& templateId);

// The template chosen, or none when the dialog was closed otherwise.
QCoro::Task<std::optional<std::string>> templatePickerDialog(DialogStack& dialogs);

}  // namespace kantholz::ui
