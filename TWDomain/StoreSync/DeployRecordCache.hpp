#pragma once
#include <filesystem>
#include <functional>
#include <vector>

#include "TWDomain/StoreSync/DeployRecord.hpp"

namespace tw {

// The deploy records of a jobs folder, decoded once per file version. A file is read again only
// when its inode, size, modification or change time differ from the last read, or when it changed
// in the last seconds (finer than file times tell), so listing a folder of thousands of finished
// jobs costs a directory scan and a stat per file. Thread-safe.
class DeployRecordCache {
 public:
  // Every readable record that `keep` accepts (all without it), in directory order; files that
  // cannot be read or decoded are left out. Only kept records are copied out of the cache.
  static std::vector<DeployRecord> recordsIn(const std::filesystem::path& jobsFolder,
                                             const std::function<bool(const DeployRecord&)>& keep = {});
};

}  // namespace tw
