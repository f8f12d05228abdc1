#include "TWDomain/ProjectJSONFile.hpp"

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Localization.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

ProjectJSONFile::Unreadable::Unreadable(std::string fileName, std::string reason)
    : std::runtime_error(fileName + localized(" could not be read: ") + reason),
      fileName(std::move(fileName)),
      reason(std::move(reason)) {}

std::optional<std::string> ProjectJSONFile::read(const std::filesystem::path& file, bool followLinks) {
  try {
    return BoundedFileRead::read(file, maxBytes, followLinks);
  } catch (const BoundedFileRead::Failure& failure) {
    if (failure.missing) return std::nullopt;
    throw Unreadable(file.filename().string(), failure.what());
  }
}

AgentError ProjectJSONFile::agentError(const Unreadable& error) {
  return AgentError::preconditionFailed(
      error.what() + localized(" — repair or move it away; it was left as it is"), "unreadable_file");
}

}  // namespace tw
