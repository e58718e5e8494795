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

# korvanell_test(NAME DIR [DISPLAY] [ONLY regex] [EXCLUDE regex] LIBS l...): one GoogleTest
# program for every .cpp below tests/DIR (only those matching ONLY, none matching EXCLUDE).
# DISPLAY runs it under a virtual X server (xvfb-run) for window tests.
function(korvanell_test name dir)
  cmake_parse_arguments(A "DISPLAY" "ONLY;EXCLUDE" "LIBS" ${ARGN})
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
  if(KORVANELL_PCH)
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/test.h)
  endif()
  target_compile_definitions(${name} PRIVATE
    KORVANELL_BINARY="$<TARGET_FILE:korvanell>"
    KORVANELL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests")
  if(A_DISPLAY)
    korvanell_add_gtest(${name} DISPLAY)
  else()
    korvanell_add_gtest(${name})
  endif()
endfunction()

# One CTest entry per test program: a process per test case costs more in start-up (sanitizer
# runtime, symbol loading) than most of our tests take to run.
function(korvanell_add_gtest name)
  cmake_parse_arguments(A "DISPLAY" "" "" ${ARGN})
  set(env "ASAN_OPTIONS=detect_leaks=0")
  if(A_DISPLAY)
    # -a picks a free display number, so parallel test runs do not collide. Accessibility
    # and desktop services are not there on a virtual display; GTK need not look for them.
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24"
             $<TARGET_FILE:${name}> --gtest_brief=1)
    list(APPEND env "NO_AT_BRIDGE=1" "GDK_BACKEND=x11" "GTK_A11Y=none")
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
endfunction()
