# The SVG path-data reader of the symbols, and the kernel's 2D shapes it feeds.
kantholz_fuzz_target(svg_path
  SOURCES "${KANTHOLZ_SRC}/lettering/svgpath.cpp" "${KANTHOLZ_SRC}/geometry/kernel/kernel_2d.cpp"
  LIBS ${KANTHOLZ_ENGINE_LIBS}
  OPTIONS -max_len=2048)
