// The pictures rendered at build time (render_pictures.cpp): the template
// picker's picture of each template and the sign-in screen's illustration,
// as WebP data.
#pragma once

#include <QByteArray>

#include <string_view>

namespace kantholz::ui::pictures {

// The picture of a template id, or of "illustration"; empty when the build
// made none.
QByteArray picture(std::string_view id);

}  // namespace kantholz::ui::pictures
