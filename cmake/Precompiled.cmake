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
option(TW_UNITY_BUILD "Compile sources in batches" ON)
set(TW_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

function(tw_unity target)
  if(TW_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TW_UNITY_BATCH_SIZE})
    # A .cpp file included into a batch looks like a header to GCC, which then warns about every
    # type of a file's anonymous namespace held by one of its classes.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
