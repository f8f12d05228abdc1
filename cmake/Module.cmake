# One static library per module folder: every .cpp file in the folder (sub-folders included),
# plus any generated SOURCES.
function(tw_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_definitions(${name} PUBLIC TW_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tw_precompile(${name})
  tw_unity(${name})
  tw_generated_alone("${ARG_SOURCES}")
endfunction()

# One GoogleTest binary per module: every .cpp file in tests/<module>/, plus the generated file
# that tells the tests where the fixtures and the build tree are.
# ISOLATED names tests (Suite.Name) that must have a process to themselves, such as those that
# count the process's open descriptors.
function(tw_test_binary name)
  cmake_parse_arguments(ARG "" "" "DEPS;ISOLATED" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} "${TW_GENERATED_DIR}/TestPaths.cpp"
                 "${CMAKE_SOURCE_DIR}/tests/support/ShardEnvironment.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  tw_precompile(${name} ${TW_PCH_TESTS})
  tw_unity(${name})
  tw_generated_alone("${TW_GENERATED_DIR}/TestPaths.cpp")
  tw_test_shards(${name} "${ARG_ISOLATED}")
endfunction()

# Each test binary runs as TW_TEST_SHARDS GoogleTest shards, each a ctest test of its own: every
# test still runs, but a process starts per shard instead of per test (a sanitizer build pays
# a second of start-up each time). Every shard writes its results to test-results/ for the list
# of the slowest tests (scripts/slowest-tests.sh).
set(TW_TEST_SHARDS 12 CACHE STRING "GoogleTest shards per test binary")
function(tw_test_shards name isolated)
  set(filter "*")
  if(isolated)
    string(REPLACE ";" ":" excluded "${isolated}")
    set(filter "-${excluded}")
  endif()
  math(EXPR last "${TW_TEST_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}.shard${index}
             COMMAND ${name} --gtest_filter=${filter}
                     --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.shard${index}.xml)
    set_tests_properties(${name}.shard${index} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${TW_TEST_SHARDS};GTEST_SHARD_INDEX=${index}"
      TIMEOUT 1500)
  endforeach()
  foreach(test ${isolated})
    add_test(NAME ${name}.${test}
             COMMAND ${name} --gtest_filter=${test}
                     --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.${test}.xml)
  endforeach()
endfunction()

# Generated files name the checkout's folders, so they differ between clones: compiled on their
# own, they are the only objects a fresh clone cannot take from the cache.
function(tw_generated_alone files)
  if(files)
    set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
