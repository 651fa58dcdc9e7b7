# The readers of the server's answers in the library (src/library): the
# change list, one item, the upload and conflict answers, sign-in and the
# account, the cached user, and the preview pictures. They need Qt Core and
# nlohmann JSON only.
kantholz_fuzz_target(library_answers
  SOURCES "${KANTHOLZ_SRC}/library/answers.cpp" "${KANTHOLZ_SRC}/library/thumbnail.cpp"
          "${KANTHOLZ_SRC}/library/library_item.cpp" "${KANTHOLZ_SRC}/library/account.cpp"
          "${KANTHOLZ_SRC}/protocol/item_id.cpp"
  LIBS Qt6::Core nlohmann_json::nlohmann_json
  OPTIONS -max_len=8192 "-dict=${CMAKE_CURRENT_SOURCE_DIR}/library_answers.dict")
