# korvanell_library(NAME [DIRS d...] [FILES f...] [EXCLUDE regex] [LIBS l...])
# A static library of every .cpp below the given folders, plus the given files (repository
# paths). Globbing keeps each new module a one-file change; CONFIGURE_DEPENDS re-globs on
# every build.
function(korvanell_library name)
  cmake_parse_arguments(A "" "EXCLUDE" "DIRS;FILES;LIBS" ${ARGN})
  set(srcs)
  foreach(f ${A_FILES})
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    # An empty layer still needs a target so that dependants link.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  # The window module (korvanell_gui.so) carries its own copy of the layers below the windows,
  # so the libraries are built position-independent. Calls within a library stay direct and
  # inlinable: nothing interposes our own functions.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${name} PRIVATE -fno-semantic-interposition)
endfunction()

# korvanell_test(NAME DIR [DISPLAY] [WX] [SHARDS n] [ONLY regex] [EXCLUDE regex] LIBS l...): one
# GoogleTest program for every .cpp below tests/DIR (only those matching ONLY, none matching EXCLUDE).
# DISPLAY runs it under a virtual X server (xvfb-run) for window tests; WX gives it the window
# toolkit's headers; SHARDS splits its run into that many CTest entries (see korvanell_add_gtest).
function(korvanell_test name dir)
  cmake_parse_arguments(A "DISPLAY;WX" "ONLY;EXCLUDE;SHARDS" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(A_ONLY)
    list(FILTER srcs INCLUDE REGEX "${A_ONLY}")
  endif()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(A_WX)
    target_link_libraries(${name} PRIVATE korvanell_wx)
  endif()
  korvanell_test_pch(${name} "${A_WX}")
  target_compile_definitions(${name} PRIVATE
    KORVANELL_BINARY="$<TARGET_FILE:korvanell>"
    KORVANELL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests")
  set(options)
  if(A_DISPLAY)
    list(APPEND options DISPLAY)
  endif()
  if(A_SHARDS)
    list(APPEND options SHARDS ${A_SHARDS})
  endif()
  korvanell_add_gtest(${name} ${options})
endfunction()

# The test programs share two precompiled headers (cmake/pch/test.h, and test_gui.h for those
# that see the window toolkit) instead of building one each: a precompiled header is some
# hundred megabytes, written as often as it is built. The headers are built by two targets of
# their own that carry no definitions, so every test program, whatever it adds to the command
# line, reads them (GCC and Clang check only the macros the header itself uses).
function(korvanell_test_pch name wx)
  if(NOT KORVANELL_PCH)
    return()
  endif()
  if(wx)
    target_precompile_headers(${name} REUSE_FROM korvanell_test_gui_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM korvanell_test_pch)
  endif()
endfunction()

# One CTest entry per test program: a process per test case costs more in start-up (sanitizer
# runtime, symbol loading) than most of our tests take to run. SHARDS n makes n entries of a long
# program, each running every n-th test case (GoogleTest's sharding), so that they run in
# parallel with the others instead of finishing alone at the end.
function(korvanell_add_gtest name)
  cmake_parse_arguments(A "DISPLAY" "SHARDS" "" ${ARGN})
  set(env "ASAN_OPTIONS=detect_leaks=0")
  set(command $<TARGET_FILE:${name}> --gtest_brief=1)
  if(A_DISPLAY)
    korvanell_display_command(command env 1280x1024 ${command})
  endif()
  if(NOT A_SHARDS)
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}_${i} COMMAND ${command})
    set_tests_properties(${name}_${i} PROPERTIES
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}" TIMEOUT 900)
  endforeach()
endfunction()

# korvanell_display_command(COMMAND_VAR ENV_VAR SCREEN command...): `command` run under a virtual
# X server with a screen of SCREEN (WxH) pixels, and the environment it wants, appended to ENV_VAR.
function(korvanell_display_command command_var env_var screen)
  # -a picks a free display number, so parallel test runs do not collide. Accessibility
  # and desktop services are not there on a virtual display; GTK need not look for them.
  set(${command_var} xvfb-run -a -s "-screen 0 ${screen}x24" ${ARGN} PARENT_SCOPE)
  set(${env_var} ${${env_var}} "NO_AT_BRIDGE=1" "GDK_BACKEND=x11" "GTK_A11Y=none" PARENT_SCOPE)
endfunction()

# korvanell_add_screen_test(NAME PROGRAM SCREEN FILTER): a CTest entry running the test cases of
# the window test program PROGRAM that match FILTER on a virtual screen of SCREEN (WxH) pixels;
# the program's own entry leaves them out.
function(korvanell_add_screen_test name program screen filter)
  set(env "ASAN_OPTIONS=detect_leaks=0")
  korvanell_display_command(command env ${screen} $<TARGET_FILE:${program}> --gtest_brief=1 --gtest_filter=${filter})
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
  set_property(TEST ${program} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${filter}")
endfunction()
