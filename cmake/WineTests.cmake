# Tests of the Windows build run under Wine, in the private session that the
# test bench starts (testbench/winebench) and keeps in ${VELMORA_WINE_DIR}.
set(VELMORA_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/testbench/wine-run ${VELMORA_WINE_DIR})

# velmora_wine_test(name exe [args...]): one ctest entry that runs a test exe in the session.
function(velmora_wine_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session)
endfunction()

# velmora_wine_script(name script [args...]): a shell-driven test (end to end) in the session.
function(velmora_wine_script name script)
  add_test(NAME ${name} COMMAND bash ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session
    ENVIRONMENT "VELMORA_WINE_DIR=${VELMORA_WINE_DIR};VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR};VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
