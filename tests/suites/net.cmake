# Network suites beside the net_tests program: the world server's bounded
# load test with the real realm on the shipped map (50 links for 4 s here;
# run it with --seconds 30 for the full figures) and the server's refusal to
# open without the realm modules.
if(TARGET world_load AND TARGET world_server)
  set(net_fixtures ${PROJECT_SOURCE_DIR}/tests/cpp/net/fixtures)
  add_test(NAME net.world_load
           COMMAND world_load --world-server $<TARGET_FILE:world_server> --project ${PROJECT_SOURCE_DIR}
                   --links 50 --seconds 4)
  set_tests_properties(net.world_load PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE)
  # Until the realm modules exist, the server must refuse to open for play.
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/native/lua/core/realm_host.lua)
    add_test(NAME net.world_server_needs_realm
             COMMAND world_server --db ${CMAKE_CURRENT_BINARY_DIR}/net-refusal.db --port 0
                     --map ${net_fixtures}/tiny_map.json)
    set_tests_properties(net.world_server_needs_realm PROPERTIES TIMEOUT 30
                         PASS_REGULAR_EXPRESSION "o módulo core.realm_host não existe")
  endif()
endif()
