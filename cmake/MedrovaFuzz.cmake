# medrova_fuzz(<subsystem> SOURCE <target.cpp> CORPUS <folder> LINK <libs...>)
# The fuzz target of one subsystem's parsers of outside input, built twice:
# - always `fuzz_<subsystem>_replay`, by the ordinary compiler: it replays
#   the kept corpus once, as the test `<subsystem>_fuzzreplay`;
# - with -DMEDROVA_FUZZ=ON (clang) `bin/fuzz_<subsystem>`, the libFuzzer
#   executable. Everything in that build is compiled with coverage and the
#   sanitizers (top CMakeLists.txt), the libraries under test included.
# Run by hand (README, "Fuzzing"):
#   build-fuzz/bin/fuzz_<subsystem> [-dict=<file>] <work folder> <CORPUS>
function(medrova_fuzz subsystem)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LINK" ${ARGN})
  set(_support ${PROJECT_SOURCE_DIR}/tests/support/fuzz)
  set(_replay fuzz_${subsystem}_replay)
  add_executable(${_replay} ${ARG_SOURCE} ${_support}/FuzzReplayMain.cpp)
  target_link_libraries(${_replay} PRIVATE medrova_settings ${ARG_LINK})
  target_include_directories(${_replay} PRIVATE ${_support} ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${subsystem}_fuzzreplay COMMAND ${_replay} ${ARG_CORPUS})
  set_tests_properties(${subsystem}_fuzzreplay PROPERTIES
    LABELS "${subsystem};fuzz"
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;MEDROVA_TEST=1")
  if(MEDROVA_FUZZ)
    add_executable(fuzz_${subsystem} ${ARG_SOURCE})
    target_link_libraries(fuzz_${subsystem} PRIVATE medrova_settings ${ARG_LINK})
    target_include_directories(fuzz_${subsystem} PRIVATE ${_support} ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_options(fuzz_${subsystem} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${subsystem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  endif()
endfunction()
