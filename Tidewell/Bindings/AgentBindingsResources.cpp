// The MCP resources: the guides, the status documents, the skills index and each skill.
#include "TWCore/BlockingIO.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/SetupTools.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/catalogue/ResourceCatalog.hpp"

namespace tw::AgentBindings {

namespace {

ResourceContent read(const std::string& uri, const std::weak_ptr<AppServices>& container) {
  const std::optional<ResourceCatalog::Target> target = ResourceCatalog::Target::fromURI(uri);
  if (!target) throw AgentError::notFound("resource", uri);
  using Kind = ResourceCatalog::Target::Kind;
  switch (target->kind) {
    case Kind::getStarted:
      return {"text/markdown", getStartedPromptText(std::nullopt, promptLanguage())};
    case Kind::firstApp:
      return {"text/markdown", makeAnAppPromptText(std::nullopt, promptLanguage())};
    case Kind::extras:
      return {"text/markdown", extrasPromptText(std::nullopt, promptLanguage())};
    case Kind::skill:
      return {"text/markdown", BlockingIO::run([&] { return readShippedSkill(target->skillName); })};
    case Kind::skillsIndex:
      return {"application/json", skillsIndexJSON(BlockingIO::run([] { return shippedSkills(); })).encoded()};
    case Kind::setupStatus:
      return {"application/json", setupStatusPayload(*detail::lock(container), std::nullopt, false).encoded()};
    case Kind::extrasStatus:
      return {"application/json", gatherSetupFacts(*detail::lock(container), false).encoded()};
  }
  throw AgentError::notFound("resource", uri);
}

}  // namespace

ResourceReader registerPromptsAndResources(AppServices& services) {
  return [container = std::weak_ptr<AppServices>(services.weak_from_this())](const std::string& uri) -> ResourceContent {
    try {
      return read(uri, container);
    } catch (const ServiceUnavailable&) {
      throw notWiredError(uri);
    }
  };
}

}  // namespace tw::AgentBindings
