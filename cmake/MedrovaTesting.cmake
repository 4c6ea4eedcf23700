# medrova_qtest(<name> SOURCES <files...> [LINK <libs...>] [GUI] [KEYRING] [WINE] [LABELS <labels...>])
# Builds a QtTest executable and registers it with ctest. Names are
# <subsystem>_<what>; the subsystem is the test's ctest label (ctest -L store)
# unless LABELS says otherwise. Every test runs with
# its own temporary WINEPREFIX (made by the test itself through TestPrefix) and
# the offscreen platform, so no test touches a real prefix or needs a display.
# KEYRING: the test uses the user's keyring; it runs inside
# scripts/keyring-session.sh, on a private bus with a throw-away keyring (or in
# the one session that scripts/test.sh opens for the whole run).
# WINE: the test starts Windows programs through wine in the Wine prefix that
# the fixture below prepares once per run (MEDROVA_WINE_PREFIX), one such
# test at a time.
function(medrova_qtest name)
  cmake_parse_arguments(ARG "GUI;KEYRING;WINE" "TIMEOUT" "SOURCES;LINK;LABELS" ${ARGN})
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
  set(_environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;MEDROVA_TEST=1")
  set(_locks)
  if(ARG_WINE)
    list(APPEND _environment "MEDROVA_WINE_PREFIX=${MEDROVA_WINE_PREFIX}")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    list(APPEND _locks wine_prefix)
  endif()
  if(ARG_KEYRING)
    # One keyring serves the whole run: tests that keep the same entry with
    # passwords of their own must not run side by side.
    list(APPEND _locks keyring)
  endif()
  if(_locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${_locks}")
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "${_environment}")
endfunction()

# The Wine prefix of the WINE tests, made (or brought up to date) once per
# test run before the first of them, and its server stopped after the last.
if(NOT WIN32)
  set(MEDROVA_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
  add_test(NAME wine_prefix_setup COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${MEDROVA_WINE_PREFIX})
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix RESOURCE_LOCK wine_prefix
    TIMEOUT 600 LABELS wine)
  add_test(NAME wine_prefix_cleanup COMMAND sh -c
    "command -v wineserver >/dev/null || exit 0; WINEPREFIX='${MEDROVA_WINE_PREFIX}' wineserver -k; exit 0")
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix RESOURCE_LOCK wine_prefix
    LABELS wine)
endif()
