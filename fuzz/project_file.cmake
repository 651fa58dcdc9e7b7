# The project-file reader and the element record it reads.
kantholz_fuzz_target(project_file
  SOURCES "${KANTHOLZ_SRC}/editor/project_file.cpp" "${KANTHOLZ_SRC}/plate/element.cpp"
  LIBS ${KANTHOLZ_ENGINE_LIBS} Qt6::Core
  OPTIONS -max_len=4096)
