# Tests of the Windows build run under Wine, in the private session that the
# test bench starts (testbench/winebench) and keeps in ${VELMORA_WINE_DIR}.
set(VELMORA_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/testbench/wine-run ${VELMORA_WINE_DIR})
# A second session at 150 % scaling (144 pixels per inch), with a prefix and
# a display of its own, for the end-to-end checks.
set(VELMORA_WINE_DIR_144DPI ${CMAKE_BINARY_DIR}/wine-144dpi)

# velmora_wine_test(name exe [args...]): one ctest entry that runs a test exe in the session.
function(velmora_wine_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session)
endfunction()

# velmora_wine_gtest(name target [args...]): the same for a GoogleTest program,
# which passes only when it ran to its end (testbench/wine-gtest): under Wine a
# crash in the middle of a test can end the program with exit code 0. Every
# ctest entry of the target runs through that runner, and the program ends
# at a stack overflow (testbench/overflowexit.cpp), which Wine ends only the
# overflowing thread for.
function(velmora_wine_gtest name target)
  set(runner ${CMAKE_SOURCE_DIR}/testbench/wine-gtest ${VELMORA_WINE_DIR})
  get_target_property(current ${target} CROSSCOMPILING_EMULATOR)
  if(NOT current STREQUAL "${runner}")  # once per program, however many entries run it
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
    target_link_libraries(${target} PRIVATE testbench_overflowexit)
  endif()
  velmora_wine_test(${name} ${target} ${ARGN})
endfunction()

function(velmora_wine_script_in fixture wine_dir name script)
  add_test(NAME ${name} COMMAND bash ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture}
    ENVIRONMENT "VELMORA_WINE_DIR=${wine_dir};VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR};VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# velmora_wine_script(name script [args...]): a shell-driven test (end to end) in the session.
function(velmora_wine_script name script)
  velmora_wine_script_in(wine_session ${VELMORA_WINE_DIR} ${name} ${script} ${ARGN})
endfunction()

# velmora_wine_script_144dpi(name script [args...]): the same in the session at 144 pixels per inch.
function(velmora_wine_script_144dpi name script)
  velmora_wine_script_in(wine_session_144dpi ${VELMORA_WINE_DIR_144DPI} ${name} ${script} ${ARGN})
endfunction()
