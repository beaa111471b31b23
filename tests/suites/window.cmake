# The client's window under a virtual X server: `client --offline` opens a
# 960 x 704 window titled by the application's frame, draws, and exits 0 when
# the window is closed the way a window manager closes it.
find_program(XVFB_RUN xvfb-run)
find_package(X11)
if(XVFB_RUN AND X11_FOUND AND X11_Xtst_FOUND)
  add_executable(window_probe ${PROJECT_SOURCE_DIR}/tests/fixtures/engine/window_probe.cpp)
  target_link_libraries(window_probe PRIVATE X11::X11)
  # The offline game's title.
  set(WINDOW_TITLE "Duskmoor | Aventureiro | Nv 1")
  add_test(NAME window.offline
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" bash -c [=[
client="$1"; probe="$2"; title="$3"
"$client" --offline & pid=$!
if ! "$probe" "$title" 960 704 60; then kill "$pid" 2>/dev/null; wait "$pid"; exit 1; fi
for i in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "o cliente não fechou" >&2; kill "$pid"; exit 1; fi
wait "$pid"
]=] window-test $<TARGET_FILE:client> $<TARGET_FILE:window_probe> ${WINDOW_TITLE}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(window.offline PROPERTIES TIMEOUT 120)

  # The login screen as the player first sees it: `client` opens "Duskmoor"
  # at 960 x 704, and the pixels read back from the window are a picture, with
  # bone text and the blood-red face of "Entrar" on the card in the middle.
  add_executable(window_driver ${PROJECT_SOURCE_DIR}/tests/fixtures/engine/window_driver.cpp)
  target_link_libraries(window_driver PRIVATE X11::X11 X11::Xtst)
  add_test(NAME window.login
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" bash -c [=[
client="$1"; driver="$2"
config=$(mktemp -d); trap 'rm -rf "$config"' EXIT
DUSKMOOR_CONFIG_DIR="$config" "$client" --login-url http://127.0.0.1:9 & pid=$!
# card: x 280..680 of the 960-pixel window
if ! "$driver" title Duskmoor 60 size 960 704 grab 30 colours 50 \
    count 234 223 206 24 280 0 680 704 100 count 163 4 11 12 280 0 680 704 5000 close; then
  kill "$pid" 2>/dev/null; wait "$pid"; exit 1
fi
for i in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "o cliente não fechou" >&2; kill "$pid"; exit 1; fi
wait "$pid"
]=] window-login $<TARGET_FILE:client> $<TARGET_FILE:window_driver>
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(window.login PROPERTIES TIMEOUT 120)
else()
  # without a virtual X server the window cannot be checked: say so instead
  # of passing
  add_test(NAME window.offline COMMAND ${CMAKE_COMMAND} -E echo
           "xvfb-run ou as bibliotecas do X11 ausentes: rode bash tools/bootstrap.sh")
  set_tests_properties(window.offline PROPERTIES WILL_FAIL TRUE)
  add_test(NAME window.login COMMAND ${CMAKE_COMMAND} -E echo
           "xvfb-run ou as bibliotecas do X11 ausentes: rode bash tools/bootstrap.sh")
  set_tests_properties(window.login PROPERTIES WILL_FAIL TRUE)
endif()
