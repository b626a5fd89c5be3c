# Tests of the Windows build run under Wine, in the private sessions that the
# test bench starts (testbench/winebench). Each resolution has several
# sessions side by side, each with its own display and prefix: the first in
# ${VELMORA_WINE_DIR}, the others beside it (wine-2, wine-3, ...). Every Wine
# test asks ctest for one session of its resolution and has it to itself
# (RESOURCE_GROUPS), so that no two tests ever share a desktop, its mouse or
# its screen; testbench/ctest-session runs the test in the one it was given.
set(VELMORA_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
# The sessions at 150 % scaling (144 pixels per inch), for the end-to-end checks.
set(VELMORA_WINE_DIR_144DPI ${CMAKE_BINARY_DIR}/wine-144dpi)

# How many sessions run side by side: a Wine test keeps about one core busy
# (the program and its wineserver), and the 144 dpi set is a third of the work.
cmake_host_system_information(RESULT velmora_cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR velmora_sessions "${velmora_cores} / 2")
math(EXPR velmora_sessions_144dpi "${velmora_cores} / 4")
foreach(count velmora_sessions velmora_sessions_144dpi)
  if(${count} LESS 1)
    set(${count} 1)
  elseif(${count} GREATER 4)
    set(${count} 4)
  endif()
endforeach()
set(VELMORA_WINE_SESSIONS ${velmora_sessions} CACHE STRING "Wine sessions at 96 dpi that the tests use side by side")
set(VELMORA_WINE_SESSIONS_144DPI ${velmora_sessions_144dpi} CACHE STRING
    "Wine sessions at 144 dpi that the tests use side by side")

# velmora_wine_session_dirs(out base count): the folders of COUNT sessions.
function(velmora_wine_session_dirs out base count)
  set(dirs ${base})
  foreach(lane RANGE 2 ${count})
    list(APPEND dirs ${base}-${lane})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()
velmora_wine_session_dirs(VELMORA_WINE_DIRS ${VELMORA_WINE_DIR} ${VELMORA_WINE_SESSIONS})
velmora_wine_session_dirs(VELMORA_WINE_DIRS_144DPI ${VELMORA_WINE_DIR_144DPI} ${VELMORA_WINE_SESSIONS_144DPI})

# The sessions as ctest's resources: type wine_session (96 dpi) and
# wine_session_144dpi, one slot each, the id being the folder's name with "_"
# for "-". ctest reads the file from the build (CTEST_RESOURCE_SPEC_FILE).
function(velmora_wine_resources out type)
  set(ids "")
  foreach(dir ${ARGN})
    get_filename_component(name ${dir} NAME)
    string(REPLACE "-" "_" id ${name})
    list(APPEND ids "{\"id\": \"${id}\"}")
  endforeach()
  list(JOIN ids ", " ids)
  set(${out} "\"${type}\": [${ids}]" PARENT_SCOPE)
endfunction()
velmora_wine_resources(resources_96 wine_session ${VELMORA_WINE_DIRS})
velmora_wine_resources(resources_144 wine_session_144dpi ${VELMORA_WINE_DIRS_144DPI})
set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_BINARY_DIR}/wine-sessions.json)
file(CONFIGURE OUTPUT ${CTEST_RESOURCE_SPEC_FILE}
     CONTENT "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{${resources_96}, ${resources_144}}]}\n")

set(VELMORA_SESSION_RUNNER ${CMAKE_SOURCE_DIR}/testbench/ctest-session)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_SESSION_RUNNER} ${VELMORA_WINE_DIR} ${CMAKE_SOURCE_DIR}/testbench/wine-run
                                  ${VELMORA_WINE_DIR})

# velmora_in_session(name fixture): the test runs in a session of the fixture's
# resolution, which it has to itself.
function(velmora_in_session name fixture)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture} RESOURCE_GROUPS ${fixture}:1)
endfunction()

# velmora_wine_test(name exe [args...]): one ctest entry that runs a test exe in a session.
function(velmora_wine_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
  velmora_in_session(${name} wine_session)
endfunction()

# velmora_wine_gtest(name target [args...]): the same for a GoogleTest program,
# which passes only when it ran to its end (testbench/wine-gtest): under Wine a
# crash in the middle of a test can end the program with exit code 0. Every
# ctest entry of the target runs through that runner, and the program ends
# at a stack overflow (testbench/overflowexit.cpp), which Wine ends only the
# overflowing thread for.
function(velmora_wine_gtest name target)
  set(runner ${VELMORA_SESSION_RUNNER} ${VELMORA_WINE_DIR} ${CMAKE_SOURCE_DIR}/testbench/wine-gtest ${VELMORA_WINE_DIR})
  get_target_property(current ${target} CROSSCOMPILING_EMULATOR)
  if(NOT current STREQUAL "${runner}")  # once per program, however many entries run it
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
    target_link_libraries(${target} PRIVATE testbench_overflowexit)
  endif()
  velmora_wine_test(${name} ${target} ${ARGN})
endfunction()

# The scripts find their session in VELMORA_WINE_DIR (set by ctest-session).
function(velmora_wine_script_in fixture wine_dir name script)
  add_test(NAME ${name} COMMAND ${VELMORA_SESSION_RUNNER} ${wine_dir} bash ${script} ${ARGN})
  velmora_in_session(${name} ${fixture})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR};VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# velmora_wine_script(name script [args...]): a shell-driven test (end to end) in a session.
function(velmora_wine_script name script)
  velmora_wine_script_in(wine_session ${VELMORA_WINE_DIR} ${name} ${script} ${ARGN})
endfunction()

# velmora_wine_script_144dpi(name script [args...]): the same in a session at 144 pixels per inch.
function(velmora_wine_script_144dpi name script)
  velmora_wine_script_in(wine_session_144dpi ${VELMORA_WINE_DIR_144DPI} ${name} ${script} ${ARGN})
endfunction()
