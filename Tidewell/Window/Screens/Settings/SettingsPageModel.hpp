#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tw {

// The settings page's staged reveal and its one-shot requests to show a section. The page starts
// at stage 0 and grows one stage per tick to the last; a section is drawn for real from its stage.
class SettingsPageModel {
 public:
  static constexpr int lastStage = 13;

  // Anchor -> the stage from which its section is drawn; an anchor not listed counts as 0.
  static const std::map<std::string, int>& sectionStages();
  // The anchors agents may ask for.
  static const std::set<std::string>& knownSections();
  static int stageOf(const std::string& anchor);

  int stage() const { return stage_; }
  bool revealed(int sectionStage) const { return stage_ >= sectionStage; }
  // One tick of the reveal; false once the last stage is reached.
  bool advance();

  // Whether a pending request for the anchor can be served at the current stage: false leaves
  // it waiting for a later stage.
  bool canServe(const std::string& anchor) const { return stage_ >= stageOf(anchor); }

 private:
  int stage_ = 0;
};

}  // namespace tw
