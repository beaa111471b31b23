# The hostile-clients suite starts the real server programs as children and
# plays the store and a well-behaved world client itself.
if(TARGET account_server AND TARGET world_server)
  add_dependencies(hostile_tests account_server world_server)
  target_link_libraries(hostile_tests PRIVATE duskmoor_server_common duskmoor_world ZLIB::ZLIB)
  target_compile_definitions(hostile_tests PRIVATE
    DUSKMOOR_ACCOUNT_SERVER="$<TARGET_FILE:account_server>" DUSKMOOR_WORLD_SERVER="$<TARGET_FILE:world_server>")
endif()
