# Stored plate elements: the element reader, captions, element shapes with the
# lettering font of the normal build, and the automatic layout.
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
kantholz_fuzz_target(plate_elements
  SOURCES "${KANTHOLZ_SRC}/plate/element.cpp" "${KANTHOLZ_SRC}/plate/plate.cpp"
          "${KANTHOLZ_SRC}/lettering/text.cpp" "${KANTHOLZ_SRC}/lettering/qr.cpp"
          "${KANTHOLZ_SRC}/lettering/signs.cpp"
  LIBS ${KANTHOLZ_ENGINE_LIBS} PkgConfig::QRCODEGEN
  OPTIONS -max_len=2048)
