# korvanell_library(NAME DIRS d... [EXCLUDE regex] [LIBS l...])
# A static library of every .cpp below the given folders. Globbing keeps each new module
# a one-file change; CONFIGURE_DEPENDS re-globs on every build.
function(korvanell_library name)
  cmake_parse_arguments(A "" "EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(srcs)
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
endfunction()

# korvanell_test(NAME DIR LIBS l...): one GoogleTest program for every .cpp below tests/DIR.
function(korvanell_test name dir)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KORVANELL_BINARY="$<TARGET_FILE:korvanell>"
    KORVANELL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests")
  korvanell_add_gtest(${name})
endfunction()

# One CTest entry per test program: a process per test case costs more in start-up (sanitizer
# runtime, symbol loading) than most of our tests take to run.
function(korvanell_add_gtest name)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 900)
endfunction()
