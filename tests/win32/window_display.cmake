# The X display of the Windows window tests: Wine draws their windows on an Xvfb display that starts
# before the first test that needs it and stops after the last. The display number is chosen free when the
# build is configured, from a range that depends on the build folder, so that builds side by side do
# not meet; the start refuses a number another X server has taken since.
string(MD5 _display_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_display_hash}" 0 2 _display_hex)
math(EXPR _display "0x${_display_hex} + 200")
foreach(_try RANGE 0 50)
  if(NOT EXISTS "/tmp/.X${_display}-lock" AND NOT EXISTS "/tmp/.X11-unix/X${_display}")
    break()
  endif()
  math(EXPR _display "${_display} + 1")
endforeach()
set(FRESHEN_WINDOWS_TEST_DISPLAY ":${_display}")
set(_display_pid "${CMAKE_BINARY_DIR}/windows-test-display.pid")

# Start: ends an Xvfb this build left running, then starts one in its own session and waits for its socket.
file(WRITE "${CMAKE_BINARY_DIR}/windows-test-display.sh" "#!/bin/sh
# windows-test-display.sh start|stop: the Xvfb display ${FRESHEN_WINDOWS_TEST_DISPLAY} of the window tests.
pidfile='${_display_pid}'
if [ -f \"$pidfile\" ]; then kill \"$(cat \"$pidfile\")\" 2>/dev/null; rm -f \"$pidfile\"; sleep 0.2; fi
[ \"$1\" = stop ] && exit 0
if [ -e /tmp/.X${_display}-lock ]; then echo 'display ${FRESHEN_WINDOWS_TEST_DISPLAY} is taken: reconfigure the build' >&2; exit 1; fi
command -v Xvfb >/dev/null || { echo 'Xvfb is missing (package xvfb)' >&2; exit 1; }
setsid Xvfb ${FRESHEN_WINDOWS_TEST_DISPLAY} -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
echo $! > \"$pidfile\"
for i in $(seq 100); do [ -e /tmp/.X11-unix/X${_display} ] && exit 0; sleep 0.1; done
echo 'Xvfb did not start' >&2
exit 1
")
add_test(NAME WindowsTestDisplay.Start COMMAND sh "${CMAKE_BINARY_DIR}/windows-test-display.sh" start)
add_test(NAME WindowsTestDisplay.Stop COMMAND sh "${CMAKE_BINARY_DIR}/windows-test-display.sh" stop)
set_tests_properties(WindowsTestDisplay.Start PROPERTIES FIXTURES_SETUP windows_test_display)
set_tests_properties(WindowsTestDisplay.Stop PROPERTIES FIXTURES_CLEANUP windows_test_display)

# Each window test process runs on a virtual desktop of its own on that display (freshen-test-desktop):
# a process that starts on the default desktop loads that desktop's window driver, and the default
# desktop of a prefix started without a display has none.
set(FRESHEN_WINDOWS_TEST_PROPERTIES_win32_gui FIXTURES_REQUIRED windows_test_display
    ENVIRONMENT "DISPLAY=${FRESHEN_WINDOWS_TEST_DISPLAY}")
set(FRESHEN_WINDOWS_TEST_LAUNCHER_win32_gui freshen-test-desktop)
