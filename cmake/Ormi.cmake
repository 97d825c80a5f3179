# Shared build rules: every subsystem folder is one library named after it,
# with its unit tests (x_test.cpp beside x.cpp) built from the same folder.

set(ORMI_WARNINGS -Wall -Wextra -Wpedantic)
# Warnings as errors for our own targets; the test command's build turns it
# on (gcc at RelWithDebInfo with the sanitizers builds without a warning).
option(ORMI_WERROR "Treat warnings in our code as errors" OFF)
if(ORMI_WERROR)
  list(APPEND ORMI_WARNINGS -Werror)
endif()

# The tests that run threads carry the CTest label "threads"; the target
# ormi_thread_tests builds them (the ThreadSanitizer build runs only these:
# ctest -L threads).
if(ORMI_TESTS)
  add_custom_target(ormi_thread_tests)
endif()

# Each library's folder and dependencies, written to ormi_layers.tsv in the
# build folder for scripts/check_layers.py: a folder may include only its
# own headers and those of the libraries it depends on.
function(ormi_write_layers)
  get_property(lines GLOBAL PROPERTY ORMI_LAYERS)
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/ormi_layers.tsv "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ormi_write_layers)

if(ORMI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, for the tests that run sessions and calculations in
# parallel (a build of its own: it cannot be combined with AddressSanitizer).
if(ORMI_TSAN)
  # gcc notes that TSan does not model Asio's atomic fences; Asio's own
  # locks are what order the server's threads, and those TSan sees.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer
                      $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  add_link_options(-fsanitize=thread)
endif()

# The fuzz build instruments every library for libFuzzer's coverage and runs
# it under AddressSanitizer and UBSan; clang's "undefined" also checks
# float-to-integer overflow, which gcc's does not. Any finding stops the run.
if(ORMI_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORMI_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# ormi_library(<name> [DEPS <targets>...] [TEST_DEPS <targets>...]
#              [THREAD_TESTS <x_test>...])
#
# Builds every *.cpp of the calling folder except *_test.cpp into the static
# library ormi_<name> (alias ormi::<name>); includes are relative to the
# project root ("util/moment.h"). Every *_test.cpp becomes one GoogleTest
# executable linked with the library, its DEPS and TEST_DEPS; those named in
# THREAD_TESTS (file names without .cpp) run threads and are labelled so.
function(ormi_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;THREAD_TESTS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" "," deps "${ARG_DEPS}")
  string(REPLACE ";" "," test_deps "${ARG_TEST_DEPS}")
  set_property(GLOBAL APPEND PROPERTY ORMI_LAYERS "${folder}\tormi_${name}\t${deps}\t${test_deps}")
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_(test|bench|main)\\.cpp$")
  set(target ormi_${name})
  add_library(${target} STATIC ${sources})
  add_library(ormi::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ORMI_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})

  if(ORMI_TESTS)
    set(tests ${all_sources})
    list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
    foreach(test_source ${tests})
      get_filename_component(test_name ${test_source} NAME_WE)
      set(threads "")
      if(test_name IN_LIST ARG_THREAD_TESTS)
        set(threads THREADS)
        list(REMOVE_ITEM ARG_THREAD_TESTS ${test_name})
      endif()
      ormi_test(${name}_${test_name} ${test_source} DEPS ${target} ${ARG_TEST_DEPS} ${threads})
    endforeach()
    if(ARG_THREAD_TESTS)
      message(FATAL_ERROR "THREAD_TESTS of ${name} names no test source: ${ARG_THREAD_TESTS}")
    endif()
  endif()
endfunction()

# ormi_test(<name> <sources>... [DEPS <targets>...] [THREADS]): one GoogleTest
# executable; THREADS labels its tests "threads". Tests run from the project
# root and find its data through ORMI_SOURCE_DIR.
function(ormi_test name)
  cmake_parse_arguments(ARG "THREADS" "" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${ORMI_WARNINGS})
  target_compile_definitions(${name} PRIVATE ORMI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                           ORMI_SWE_EPHE_DIR="${ORMI_SWE_EPHE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels "")
  if(ARG_THREADS)
    set(labels PROPERTIES LABELS threads)
    add_dependencies(ormi_thread_tests ${name})
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${labels})
endfunction()
