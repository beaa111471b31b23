# Consistency checks of the generated data (atlas, catalog, entity document,
# UI images and the world map), run with Node's test runner.
find_program(NODE_EXECUTABLE NAMES node nodejs)
foreach(check atlas catalog map regenerate)
  if(NODE_EXECUTABLE)
    add_test(NAME data.${check}
             COMMAND ${NODE_EXECUTABLE} --test ${PROJECT_SOURCE_DIR}/tools/tests/${check}.test.mjs
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  else()
    # without Node the data cannot be checked: say so instead of passing
    add_test(NAME data.${check} COMMAND ${CMAKE_COMMAND} -E echo "node ausente: rode bash tools/bootstrap.sh")
    set_tests_properties(data.${check} PROPERTIES WILL_FAIL TRUE)
  endif()
endforeach()
