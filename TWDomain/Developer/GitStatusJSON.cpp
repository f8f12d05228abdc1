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
  // Member by member: a listing builds one of these for every app of every page.
  JSONValue::Object record;
  record.emplace("state", std::move(state));
  record.emplace("repoRoot", optionalText(status.repoRoot));
  record.emplace("branch", optionalText(status.branch));
  record.emplace("detached", status.detached);
  record.emplace("staged", status.staged);
  record.emplace("unstaged", status.unstaged);
  record.emplace("untracked", status.untracked);
  record.emplace("dirtyCount", status.dirtyCount);
  record.emplace("hasUpstream", status.hasUpstream);
  record.emplace("ahead", status.ahead);
  record.emplace("behind", status.behind);
  record.emplace("lastCommit", status.lastCommit ? gitCommitJSON(*status.lastCommit) : JSONValue());
  return JSONValue(std::move(record));
}

}  // namespace tw
