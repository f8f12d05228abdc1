#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/AppEvent.hpp"

namespace tw {

// Decides, for a path the file system reports as changed under the portfolio roots, whether it
// matters, which part of an app it touches and which app it belongs to; and for coarse "rescan this
// folder" notices, how much must be refreshed. Built once per watcher start; pure text work after.
class FSClassifier {
 public:
  struct RescanScope {
    enum class Kind { app, everything, nothing };
    Kind kind = Kind::nothing;
    std::string appID;  // for `app`

    static RescanScope app(std::string id) { return {Kind::app, std::move(id)}; }
    static RescanScope everything() { return {Kind::everything, {}}; }
    static RescanScope nothing() { return {Kind::nothing, {}}; }
    bool operator==(const RescanScope& other) const {
      return kind == other.kind && (kind != Kind::app || appID == other.appID);
    }
  };

  struct Classification {
    FileEventKind kind = FileEventKind::metadata;
    std::optional<std::string> appID;
    bool operator==(const Classification&) const = default;
  };

  // `roots` in canonical form; `excludedNames` as configured (matched as the first component below
  // a root, as a plain prefix).
  FSClassifier(const std::vector<std::string>& roots, const std::vector<std::string>& excludedNames);

  bool isExcluded(std::string_view path) const;
  std::optional<FileEventKind> kind(std::string_view path) const;
  std::optional<std::string> appID(std::string_view path) const;
  std::optional<Classification> classify(std::string_view path) const;
  RescanScope rescanScope(std::string_view path) const;

  // Longest first; a root reached through a link is listed under both spellings.
  const std::vector<std::string>& rootPaths() const { return rootPaths_; }
  const std::vector<std::string>& excludePrefixes() const { return excludePrefixes_; }

  // The standardized root, then its realpath when that differs.
  static std::vector<std::string> canonicalForms(const std::string& root);

 private:
  std::vector<std::string> rootPaths_;
  std::vector<std::string> excludePrefixes_;
};

}  // namespace tw
