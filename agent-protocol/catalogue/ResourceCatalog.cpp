#include "agent-protocol/catalogue/ResourceCatalog.hpp"

#include "agent-protocol/UnicodeText.hpp"

namespace tw {

namespace {

constexpr std::string_view kSkillPrefix = "tw://skills/";

// Letters and numbers of any script, "-" and "_": nothing that could step out of the skills
// folder or need decoding.
bool isSkillName(std::string_view name) {
  if (name.empty()) return false;
  for (char32_t c : UnicodeText::codePoints(name)) {
    if (c == U'-' || c == U'_') continue;
    if (c == 0xFFFD || !UnicodeText::isLetterOrNumber(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<ResourceCatalog::Target> ResourceCatalog::Target::fromURI(std::string_view uri) {
  if (uri == getStartedURI) return Target{Kind::getStarted, {}};
  if (uri == firstAppURI) return Target{Kind::firstApp, {}};
  if (uri == extrasURI) return Target{Kind::extras, {}};
  if (uri == setupStatusURI) return Target{Kind::setupStatus, {}};
  if (uri == extrasStatusURI) return Target{Kind::extrasStatus, {}};
  if (uri == skillsURI || uri == kSkillPrefix) return Target{Kind::skillsIndex, {}};
  if (uri.starts_with(kSkillPrefix)) {
    std::string_view name = uri.substr(kSkillPrefix.size());
    if (isSkillName(name)) return Target::skill(std::string(name));
  }
  return std::nullopt;
}

const std::vector<MCP::ResourceDescriptor>& ResourceCatalog::resources() {
  static const std::vector<MCP::ResourceDescriptor> list{
      {std::string(getStartedURI), "get-started", "Get started: from an idea to Google Play and the App Store",
       "The playbook for taking a person from nothing to an app live on both stores with Tidewell: what to check, "
       "what to ask, which tools and skills do each step, and what only the person can do.",
       "text/markdown"},
      {std::string(firstAppURI), "first-app", "Make an app (a first one too)",
       "Ideas for a person who has none, what keeps a first app easy to publish, the create-build-try loop with "
       "Tidewell's tools, and messages the person can send while building (same as the make_an_app prompt).",
       "text/markdown"},
      {std::string(setupStatusURI), "setup-status", "Setup checklist",
       "Live: developer tools, store accounts and keys, and each app's release steps — done or not, with the next "
       "step and the tool or skill that does it (same as setup_status).",
       "application/json"},
      {std::string(extrasURI), "extras", "Optional features (after the first release)",
       "How to turn on Tidewell's optional features — analytics, AdMob revenue, crash reports, Play Console "
       "reports, review replies, landing pages. None is needed to create or publish an app.",
       "text/markdown"},
      {std::string(extrasStatusURI), "extras-status", "Optional features status",
       "Live: each optional feature, whether it works yet and what it still needs (same as extras_status).",
       "application/json"},
      {std::string(skillsURI), "skills", "Skills Tidewell ships",
       "Every bundled skill with its description; read tw://skills/<name> for one (same as skill_get).",
       "application/json"},
  };
  return list;
}

const std::vector<MCP::ResourceTemplate>& ResourceCatalog::templates() {
  static const std::vector<MCP::ResourceTemplate> list{
      {"tw://skills/{name}", "skill", "One bundled skill",
       "A bundled skill's SKILL.md — browser chores in the store consoles, signing, store listings, screenshots, "
       "questionnaires, privacy policies.",
       "text/markdown"},
  };
  return list;
}

std::string ResourceCatalog::skillURI(std::string_view name) { return std::string(kSkillPrefix) + std::string(name); }

}  // namespace tw
