# The map compiler's command line is exercised by these tests.
add_dependencies(${area}_tests mapc)
target_compile_definitions(${area}_tests PRIVATE DUSKMOOR_MAPC="$<TARGET_FILE:mapc>")
