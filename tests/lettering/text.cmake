# Font reading, kerning, text outlines and line layout. The layout needs the
# geometry kernel's 2D shapes.
kantholz_add_test(test_lettering_text
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gpos_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
  LIBS kantholz_lettering)
