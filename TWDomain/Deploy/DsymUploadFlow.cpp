#include "TWDomain/Deploy/DsymUploadFlow.hpp"

#include <unistd.h>

#include <functional>
#include <mutex>
#include <thread>

#include "TWCore/Localization.hpp"
#include "TWDomain/Deploy/DsymUploader.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::DsymUploadFlow {

namespace {

// Lets the job's canceller exist before the job id is known.
struct LateCancelBox {
  std::mutex lock;
  std::function<bool()> action;

  void set(std::function<bool()> next) {
    std::lock_guard guard(lock);
    action = std::move(next);
  }
  bool fire() {
    std::function<bool()> current;
    {
      std::lock_guard guard(lock);
      current = action;
    }
    return current ? current() : false;
  }
};

}  // namespace

Started start(std::shared_ptr<JobManager> jobs, std::shared_ptr<LockManager> locks,
              std::shared_ptr<DsymUploader> uploader, const std::string& appId, const std::filesystem::path& projectRoot) {
  const DsymUploader::Prereqs prereqs = DsymUploader::prereqs(projectRoot);
  if (!prereqs.isReady()) {
    std::string joined;
    JSONValue missing = JSONValue::array();
    for (const std::string& message : prereqs.missing) {
      joined += (joined.empty() ? "" : ", ") + message;
      missing.push(JSONValue(message));
    }
    throw AgentError::preconditionFailed(localized("missing: ") + joined, "dsym_prereqs", {{"missing", missing}});
  }
  auto box = std::make_shared<LateCancelBox>();
  const std::string jobId =
      jobs->create(kind, {{"appId", appId}, {"lane", lane}, {"platform", "ios"}}, [box] { return box->fire(); }).id;
  box->set([uploader, jobId] { return uploader->cancel(jobId); });
  try {
    locks->acquire(appId, "ios", jobId, lane, static_cast<std::int32_t>(::getpid()));
  } catch (const std::exception& error) {
    jobs->append(jobId, JobEvent::error(std::string("dSYM upload lock: ") + error.what()));
    throw AgentError::conflict(error.what(), "lock_held", {{"jobId", JSONValue(jobId)}});
  }
  std::thread([uploader, locks, jobId, projectRoot, appId] {
    uploader->upload(jobId, projectRoot, appId);
    try {
      locks->release(appId, "ios", jobId);
    } catch (const std::exception&) {
    }
  }).detach();
  return {jobId};
}

}  // namespace tw::DsymUploadFlow
