#include "TWDomain/PortfolioDelete.hpp"

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string resolvedText(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  std::string text = (ec ? path.lexically_normal() : resolved.lexically_normal()).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

PortfolioDelete::Deleted PortfolioDelete::deleteProject(std::string_view appId, std::string_view projectPath,
                                                        std::string_view confirmation,
                                                        const std::vector<TWConfig::PortfolioRoot>& roots,
                                                        const Deps& deps) {
  if (confirmation != appId)
    throw DeleteError(400, TW_L("confirmation name does not match the app id", "Deleting an app"));

  std::string standardised = fs::path(projectPath).lexically_normal().string();
  while (standardised.size() > 1 && standardised.back() == '/') standardised.pop_back();
  const fs::path folder(standardised);
  const std::string last = folder.filename().string();
  if (last != appId)
    throw DeleteError(400, DomainText::fill(TW_L("project folder '%@' does not match the app id",
                                                 "Deleting an app: the folder's actual name"),
                                            {last}));

  const std::string parent = resolvedText(folder.parent_path());
  bool underRoot = false;
  for (const auto& root : roots)
    if (resolvedText(TWConfig::canonicalPath(root.path)) == parent) {
      underRoot = true;
      break;
    }
  if (!underRoot)
    throw DeleteError(400, TW_L("project folder is not directly under a portfolio root", "Deleting an app"));

  if (!ProjectText::isDirectory(folder))
    throw DeleteError(404, TW_L("project folder no longer exists on disk", "Deleting an app"));

  std::optional<fs::path> trashed;
  try {
    trashed = deps.trash(folder);
  } catch (const DeleteError&) {
    throw;
  } catch (const std::exception& error) {
    throw DeleteError(500, TW_L("could not move to Trash: ", "Deleting an app; the system's reason follows") +
                               std::string(error.what()));
  }
  TWLog::logger(Brand::appName, "portfolio-delete")->info("trashed app {}", std::string(appId));
  return Deleted{std::string(appId), trashed ? std::optional<std::string>(trashed->string()) : std::nullopt};
}

}  // namespace tw
