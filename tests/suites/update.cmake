# End-to-end self-update: a client built to trust a throw-away key, two
# releases published with the release command, the updater staging the new
# one from the static update server, and the client installing it at start
# and relaunching into it. The key pair lives in the build folder only.
find_program(UPDATE_E2E_OPENSSL openssl)
# Without what it needs the test cannot run: say so with a failing test
# instead of dropping it.
function(update_e2e_unavailable why)
  add_test(NAME update.end_to_end COMMAND ${CMAKE_COMMAND} -E echo
           "Teste de ponta a ponta da atualização impossível (${why}): rode bash tools/bootstrap.sh")
  set_tests_properties(update.end_to_end PROPERTIES WILL_FAIL TRUE)
endfunction()
if(NOT UPDATE_E2E_OPENSSL OR NOT TARGET release OR NOT TARGET update_server)
  update_e2e_unavailable("falta openssl, release ou update_server")
  return()
endif()
set(e2e_dir ${CMAKE_CURRENT_BINARY_DIR}/update_e2e)
file(MAKE_DIRECTORY ${e2e_dir})
if(NOT EXISTS ${e2e_dir}/key.pem)
  execute_process(COMMAND ${UPDATE_E2E_OPENSSL} genpkey -algorithm ed25519 -out ${e2e_dir}/key.pem
                  RESULT_VARIABLE keygen_failed OUTPUT_QUIET ERROR_QUIET)
endif()
execute_process(COMMAND ${UPDATE_E2E_OPENSSL} pkey -in ${e2e_dir}/key.pem -pubout
                OUTPUT_VARIABLE e2e_pub_pem RESULT_VARIABLE pub_failed ERROR_QUIET)
# The public key's PEM body is base64 of a 12-byte header (16 characters)
# followed by the 32 raw key bytes (44 characters).
string(REGEX MATCH "\n([A-Za-z0-9+/=]+)\n" pub_line "${e2e_pub_pem}")
set(pub_body "${CMAKE_MATCH_1}")
string(LENGTH "${pub_body}" pub_length)
if(pub_failed OR NOT pub_length EQUAL 60)
  update_e2e_unavailable("chave de teste ilegível")
  return()
endif()
string(SUBSTRING "${pub_body}" 16 44 e2e_public_key)
file(CONFIGURE OUTPUT ${e2e_dir}/e2e_release.cpp CONTENT [=[
// Generated: the release data of the end-to-end update test's client.
#include "engine/update/release.hpp"

namespace duskmoor::engine::update {

std::string_view release_platform() { return "@DUSKMOOR_PLATFORM@"; }
std::string_view release_version() { return "0000000000000000000000000000000000000e2e"; }
std::string_view release_public_key() { return "@e2e_public_key@"; }

}  // namespace duskmoor::engine::update
]=] @ONLY)

# The client and the updater driver with the test key instead of the build's.
add_executable(update_e2e_client ${PROJECT_SOURCE_DIR}/client/main.cpp ${e2e_dir}/e2e_release.cpp)
target_link_libraries(update_e2e_client PRIVATE duskmoor_native)
add_executable(update_e2e_check ${PROJECT_SOURCE_DIR}/tools/release/update_check.cpp ${e2e_dir}/e2e_release.cpp)
target_link_libraries(update_e2e_check PRIVATE duskmoor_native)

add_test(NAME update.end_to_end
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/update_e2e.sh $<TARGET_FILE:release> $<TARGET_FILE:update_server>
                 $<TARGET_FILE:update_e2e_check> $<TARGET_FILE:update_e2e_client> ${e2e_dir}/key.pem
                 ${e2e_dir}/run ${DUSKMOOR_PLATFORM})
set_tests_properties(update.end_to_end PROPERTIES TIMEOUT 180)
