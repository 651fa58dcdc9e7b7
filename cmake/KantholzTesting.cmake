# kantholz_add_test(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable whose test cases CTest lists one by one.
include(GoogleTest)
find_package(GTest REQUIRED)

function(kantholz_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KANTHOLZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KANTHOLZ_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
