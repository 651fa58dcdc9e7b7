# Font files through FreeType, our font and GPOS readers and the text layout.
# FreeType itself comes uninstrumented from the system; fuzz_gpos feeds the
# GPOS reader directly. Seeds: fuzz/make_font_seeds.
kantholz_fuzz_target(font
  SOURCES "${KANTHOLZ_SRC}/lettering/font.cpp" "${KANTHOLZ_SRC}/lettering/gpos.cpp"
          "${KANTHOLZ_SRC}/lettering/text.cpp"
  LIBS ${KANTHOLZ_ENGINE_LIBS}
  OPTIONS -max_len=8192)
kantholz_fuzz_target(gpos
  SOURCES "${KANTHOLZ_SRC}/lettering/gpos.cpp"
  OPTIONS -max_len=4096)
