# The native tools that host the client's scripts, run as their users run them.
add_test(NAME tools.mapedit
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/mapedit_test.sh $<TARGET_FILE:mapedit> $<TARGET_FILE:mapc>)
