# The JSON request bodies of kantholz-server, read by the routes' own
# functions (server/request_bodies.cpp), which need nothing else of the server
# but the shared item-id rule.
kantholz_fuzz_target(server_bodies
  SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/../server/request_bodies.cpp" "${KANTHOLZ_SRC}/protocol/item_id.cpp"
  INCLUDES "${CMAKE_CURRENT_SOURCE_DIR}/../server"
  LIBS nlohmann_json::nlohmann_json
  OPTIONS -max_len=4096 "-dict=${CMAKE_CURRENT_SOURCE_DIR}/server_bodies.dict")
