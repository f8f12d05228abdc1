#pragma once
// The small vocabulary the signing sheets share: the state of one step of a run, and the one-line
// outcome of a run built from its steps.
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "TWDomain/Signing/SigningWirePipeline.hpp"

namespace tw {

enum class SkillStepStatus { idle, running, ok, err, skip };

SkillStepStatus skillStepStatus(SigningWirePipeline::StepStatus status);

struct SkillRunSummary {
  enum class Tone { ok, warn, err };

  struct Step {
    std::string label;
    SkillStepStatus status = SkillStepStatus::idle;
    std::optional<std::string> detail;
    bool operator==(const Step&) const = default;
  };

  std::string text;
  Tone tone = Tone::ok;
  bool operator==(const SkillRunSummary&) const = default;

  // Only the steps that ran (ok or err) count; none when no step ran. The first failed step is
  // named with its detail, or "failed" when it has none.
  static std::optional<SkillRunSummary> summarize(const std::vector<Step>& steps);
};

// "written", "unchanged", "conflict", "skipped".
std::string scaffoldStatusLabel(ScaffoldFileStatus status);

// The text with its first character upper-cased (ASCII; the texts here are English words).
std::string upperFirst(std::string text);

}  // namespace tw
