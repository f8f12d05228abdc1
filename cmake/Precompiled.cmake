# Shared precompiled headers. Every library and test binary gets one built from the lists below
# (tw_module and tw_test_binary call these), so the standard library, the JSON library and
# GoogleTest are parsed once per target instead of once per file. Entries are <...> includes: the
# generated header then holds no absolute path, which keeps ccache hits across clones.
set(TW_PCH_COMMON
  <algorithm> <array> <atomic> <charconv> <chrono> <condition_variable> <cstddef> <cstdint>
  <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
  <ranges> <set> <shared_mutex> <sstream> <stdexcept> <string> <string_view> <system_error>
  <thread> <tuple> <unordered_map> <unordered_set> <utility> <variant> <vector>
  <nlohmann/json.hpp>)
set(TW_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)
set(TW_PCH_LOOPBACK <httplib.h>)

function(tw_precompile target)
  target_precompile_headers(${target} PRIVATE ${TW_PCH_COMMON} ${ARGN})
endfunction()

# Unity builds: several .cpp files compiled as one, so the templates they share (JSON, GoogleTest,
# the standard library) are instantiated and optimised once per batch instead of once per file.
# Batches never cross a folder: a helper in an anonymous namespace can only meet the helpers of its
# own folder, and adding a file regroups only its folder's batches (and their cache entries).
option(TW_UNITY_BUILD "Compile sources in batches" ON)
set(TW_UNITY_BATCH_SIZE 8 CACHE STRING "Most sources per unity batch")

function(tw_unity target)
  if(NOT TW_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(folders "")
  foreach(source ${sources})
    get_filename_component(path "${source}" ABSOLUTE)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" generated)
    if(generated OR NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${folder}")
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} "${path}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key ${folders})
    # Spread a folder's files evenly over the fewest batches that respect the batch size.
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    math(EXPR batches "(${count} + ${TW_UNITY_BATCH_SIZE} - 1) / ${TW_UNITY_BATCH_SIZE}")
    set(index 0)
    foreach(path ${files_${key}})
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_property(SOURCE "${path}" PROPERTY UNITY_GROUP "${key}_${batch}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A .cpp file included into a batch looks like a header to GCC, which then warns about every
    # type of a file's anonymous namespace held by one of its classes.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
