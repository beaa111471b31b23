# The native tools that host the client's scripts, run as their users run them.
add_test(NAME tools.mapedit
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/mapedit_test.sh $<TARGET_FILE:mapedit> $<TARGET_FILE:mapc>)
find_program(TOOLS_NODE NAMES node nodejs)
if(TOOLS_NODE)
  add_test(NAME tools.itemlab COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/itemlab_test.sh $<TARGET_FILE:itemlab>)
else()
  # the session comparison needs Node: say so instead of passing
  add_test(NAME tools.itemlab COMMAND ${CMAKE_COMMAND} -E echo "node ausente: rode bash tools/bootstrap.sh")
  set_tests_properties(tools.itemlab PROPERTIES WILL_FAIL TRUE)
endif()
