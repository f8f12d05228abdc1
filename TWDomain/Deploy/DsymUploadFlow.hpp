#pragma once
// A stand-alone dSYM upload job: prerequisites, the job, the app's iOS lock, and the upload on a
// thread of its own.
#include <filesystem>
#include <memory>
#include <string>

namespace tw {

class DsymUploader;
class JobManager;
class LockManager;

namespace DsymUploadFlow {

inline constexpr const char* kind = "dsym-upload";
inline constexpr const char* lane = "dsym_upload";

struct Started {
  std::string jobID;
  bool operator==(const Started&) const = default;
};

// Throws AgentError: precondition_failed "dsym_prereqs", conflict "lock_held".
Started start(std::shared_ptr<JobManager> jobs, std::shared_ptr<LockManager> locks,
              std::shared_ptr<DsymUploader> uploader, const std::string& appId, const std::filesystem::path& projectRoot);

}  // namespace DsymUploadFlow
}  // namespace tw
