#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {

// What the add-app sheet checks and previews while the developer types: the name, the app ID
// prefix when none usable is saved, the chosen root, and where the project will land.
class AddAppChecks {
 public:
  struct NameCheck {
    bool ok = false;
    std::optional<std::string> message;
    bool operator==(const NameCheck&) const = default;
  };
  struct Root {
    std::string id;
    std::string label;
    std::string path;
    std::string canonicalPath;
  };

  // Reads each root's canonical path once (the previews use it on every key press).
  AddAppChecks(std::optional<TWConfig> config, std::vector<AppSummary> apps);

  NameCheck nameCheck(const std::string& name) const;
  bool orgNeeded() const;
  // None: acceptable or not asked; "": the field is empty; otherwise the message.
  std::optional<std::string> orgError(const std::string& orgDraft) const;
  std::string effectiveOrg(const std::string& orgDraft) const;
  std::string orgHelp(const std::string& orgDraft) const;
  const std::vector<Root>& roots() const { return roots_; }
  std::optional<Root> selectedRoot(const std::optional<std::string>& rootId) const;
  std::string pathPreview(const std::string& name, const std::optional<std::string>& rootId) const;
  std::string appIdPreview(const std::string& name, const std::string& orgDraft) const;
  bool canCreate(const std::string& name, const std::string& orgDraft) const;
  std::string agentName() const;

  static std::string trimmedName(const std::string& name);
  static std::string spaceTrimmed(const std::string& text);

 private:
  std::optional<TWConfig> config_;
  std::vector<AppSummary> apps_;
  std::vector<Root> roots_;
};

}  // namespace tw
