#include "TWCore/JSONValue.hpp"
#include "TWDomain/Developer/GitStatus.hpp"

namespace tw {

namespace {

JSONValue optionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

JSONValue gitCommitJSON(const GitCommit& commit) {
  return JSONValue::object({{"shortSha", commit.shortSha},
                            {"author", commit.author},
                            {"subject", commit.subject},
                            {"iso", commit.iso},
                            {"date", commit.date ? JSONValue(ISODate::plain(*commit.date)) : JSONValue()}});
}

}  // namespace

JSONValue gitStatusJSON(const GitStatus& status) {
  JSONValue state;
  switch (status.state) {
    case GitStatus::State::ok: state = "ok"; break;
    case GitStatus::State::notARepo: state = "notARepo"; break;
    case GitStatus::State::unavailable: state = JSONValue::object({{"unavailable", status.unavailableReason}}); break;
  }
  return JSONValue::object({{"state", std::move(state)},
                            {"repoRoot", optionalText(status.repoRoot)},
                            {"branch", optionalText(status.branch)},
                            {"detached", status.detached},
                            {"staged", status.staged},
                            {"unstaged", status.unstaged},
                            {"untracked", status.untracked},
                            {"dirtyCount", status.dirtyCount},
                            {"hasUpstream", status.hasUpstream},
                            {"ahead", status.ahead},
                            {"behind", status.behind},
                            {"lastCommit", status.lastCommit ? gitCommitJSON(*status.lastCommit) : JSONValue()}});
}

}  // namespace tw
