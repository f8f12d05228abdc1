#include "Tidewell/Window/Kit/FilePanels.hpp"

#include <QFileDialog>

#include <cstdlib>
#include <filesystem>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

namespace fs = std::filesystem;

std::string normalizedTypedPath(const std::string& typed) {
  const QString trimmed = QString::fromStdString(typed).trimmed();
  std::string path = trimmed.toStdString();
  if (path == "~" || path.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home) path = std::string(home) + path.substr(1);
  }
  return path;
}

std::optional<std::string> nearestExistingDirectory(const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  const auto path = normalizedTypedPath(*typed);
  if (path.empty()) return std::nullopt;
  fs::path candidate = fs::absolute(fs::path(path)).lexically_normal();
  for (;;) {
    std::error_code error;
    if (fs::is_directory(candidate, error)) return candidate.string();
    if (candidate == candidate.root_path() || !candidate.has_parent_path()) return std::nullopt;
    auto parent = candidate.parent_path();
    if (parent == candidate) return std::nullopt;
    candidate = parent;
  }
}

bool isExistingFile(const std::string& typed) {
  const auto path = normalizedTypedPath(typed);
  if (path.empty()) return false;
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

std::optional<std::string> chooseApplication(QWidget* parent, const std::string& message) {
  QFileDialog dialog(parent, QString::fromStdString(message), QStringLiteral("/usr/share/applications"),
                     QStringLiteral("Applications (*.desktop)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(TW_L("Use App", "Application chooser button")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void revealInFileManager(AppServices& services, const std::string& typed) {
  const auto path = normalizedTypedPath(typed);
  // A file is shown by its folder: the desktop's opener is never handed a file, which it could run.
  OffGuiRunner::shared().post([services = services.shared_from_this(), path](std::stop_token) {
    std::error_code error;
    const auto folder = fs::is_directory(path, error) ? path : fs::path(path).parent_path().string();
    services->revealInFinder(folder);
  });
}

}  // namespace tw
