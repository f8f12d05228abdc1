#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "../DomainTestSupport.hpp"
#include "TWDomain/StoreSync/CopyPlan.hpp"

namespace tw {
inline void PrintTo(const CopyPair& pair, std::ostream* out) {
  *out << pair.source.string() << " -> " << pair.target.string();
}
}  // namespace tw

namespace tw::test {

// The start of a PNG: enough for the pixel-size reader.
inline std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::string out(reinterpret_cast<const char*>(head), sizeof head);
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  out += std::string("\x08\x06\x00\x00\x00\x00\x00\x00\x00", 9);
  return out;
}

inline bool present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Every regular file under `root`, as sorted relative paths.
inline std::vector<std::string> filesUnder(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline void writeExecutable(const std::filesystem::path& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

}  // namespace tw::test
