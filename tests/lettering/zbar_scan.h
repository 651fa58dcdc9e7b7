// Test helper: reads every QR code in a grey image with ZBar and returns
// the raw bytes each one carries, or with `asText` the text as a reader
// shows it (the bytes decoded by the character set the code names, else by
// ZBar's guess).
#pragma once

#include <zbar.h>

#include <string>
#include <vector>

#include "raster.h"

namespace kantholz::testing {

inline std::vector<std::string> readQrCodes(GreyImage& image, bool asText = false) {
  using namespace zbar;  // the C interface, declared in this namespace for C++
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, asText ? 0 : 1);
  zbar_image_t* zimage = zbar_image_create();
  zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(zimage, image.width, image.height);
  zbar_image_set_data(zimage, image.pixels.data(), image.pixels.size(), nullptr);
  zbar_scan_image(scanner, zimage);
  std::vector<std::string> found;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(zimage); s; s = zbar_symbol_next(s)) {
    found.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
  }
  zbar_image_destroy(zimage);
  zbar_image_scanner_destroy(scanner);
  return found;
}

}  // namespace kantholz::testing
