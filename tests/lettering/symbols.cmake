# QR codes, the SVG path reader, the symbol table and the sign frames. The
# QR check draws codes and reads them back with ZBar; the symbol check
# compares every glyph with rsvg-convert's drawing of the icon file.
find_package(PkgConfig REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
kantholz_add_test(test_lettering_symbols
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/svgpath_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qr_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/symbols_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signs_test.cpp
  LIBS kantholz_lettering PNG::PNG PkgConfig::ZBAR)
