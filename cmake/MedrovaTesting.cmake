# medrova_qtest(<name> SOURCES <files...> [LINK <libs...>] [GUI] [KEYRING] [LABELS <labels...>])
# Builds a QtTest executable and registers it with ctest. Names are
# <subsystem>_<what>; the subsystem is the test's ctest label (ctest -L store)
# unless LABELS says otherwise. Every test runs with
# its own temporary WINEPREFIX (made by the test itself through TestPrefix) and
# the offscreen platform, so no test touches a real prefix or needs a display.
# KEYRING: the test uses the user's keyring; it runs inside
# scripts/keyring-session.sh, on a private bus with a throw-away keyring (or in
# the one session that scripts/test.sh opens for the whole run).
function(medrova_qtest name)
  cmake_parse_arguments(ARG "GUI;KEYRING" "TIMEOUT" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE medrova_settings medrova_testsupport Qt6::Test ${ARG_LINK})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE medrova_gui)
  endif()
  target_compile_definitions(${name} PRIVATE
    MEDROVA_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    MEDROVA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    MEDROVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_KEYRING)
    target_link_libraries(${name} PRIVATE medrova_keyringtestsupport)
  endif()
  if(ARG_KEYRING AND NOT WIN32)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/keyring-session.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT ARG_LABELS)
    string(REGEX REPLACE "_.*" "" ARG_LABELS ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;MEDROVA_TEST=1")
endfunction()
