# The update tests sign their own releases and serve them from an in-process
# server (built here when no server/CMakeLists.txt brought it in already).
if(NOT TARGET update_static_server)
  add_subdirectory(${PROJECT_SOURCE_DIR}/server/update ${PROJECT_BINARY_DIR}/server/update)
endif()
target_link_libraries(update_tests PRIVATE update_static_server OpenSSL::Crypto)
