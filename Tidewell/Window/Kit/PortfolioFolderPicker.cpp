#include "Tidewell/Window/Kit/PortfolioFolderPicker.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Dot segments resolved, links not followed, no trailing separator.
fs::path standardised(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

constexpr const char* anotherFolderMessage = "Choose the folder that holds your Flutter apps, or create a new one for them";

}  // namespace

PortfolioFolderPicker::PortfolioFolderPicker(Dialogs dialogs, fs::path home)
    : dialogs_(std::move(dialogs)), home_(std::move(home)) {}

std::optional<fs::path> PortfolioFolderPicker::choose(const std::string& message) const {
  const auto chosen = dialogs_.chooseFolder(message);
  if (!chosen) return std::nullopt;
  return vet(*chosen);
}

std::optional<fs::path> PortfolioFolderPicker::vet(const fs::path& folder) const {
  const fs::path chosen = standardised(folder);
  std::error_code error;
  if (!fs::exists(chosen / "pubspec.yaml", error)) return vetSize(chosen);

  const fs::path parent = chosen.parent_path();
  const std::string name = chosen.filename().string();
  const std::string parentName = parent == parent.root_path() ? parent.string() : parent.filename().string();
  const int answer = dialogs_.ask(
      {localized("“") + name + localized("” is a Flutter app"),
       localized("Tidewell shows the apps inside the folder you choose. Use the folder that contains it (") +
           CredentialPath::abbreviated(parent.string()) + localized(") instead?"),
       {localized("Use “") + parentName + localized("”"), localized("Use This Folder Anyway"), localized("Cancel")}});
  // The containing folder may itself be the home folder: it is held to the same size check.
  if (answer == 0) return vetSize(parent);
  if (answer == 1) return chosen;
  return std::nullopt;
}

std::optional<fs::path> PortfolioFolderPicker::vetSize(const fs::path& folder) const {
  const fs::path chosen = standardised(folder);
  const bool wholeDisk = chosen == chosen.root_path() && !chosen.empty();
  if (chosen != standardised(home_) && !wholeDisk) return chosen;
  const int answer = dialogs_.ask(
      {wholeDisk ? localized("Use your whole disk as the apps folder?")
                 : localized("Use your whole home folder as the apps folder?"),
       localized("Tidewell watches this folder for changes, so a big folder makes it work much harder. A dedicated "
                 "folder (for example ~/FlutterApps) is better."),
       {localized("Choose Another Folder"), localized("Use It Anyway")}});
  if (answer == 0) return choose(localized(anotherFolderMessage));
  return chosen;
}

std::optional<fs::path> PortfolioFolderPicker::chooseWithWindow(QWidget* parent, const std::string& message) {
  Dialogs dialogs{
      [parent](const std::string& text) -> std::optional<fs::path> {
        QFileDialog dialog(parent, QString::fromStdString(text));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(localized("Use This Folder")));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return fs::path(dialog.selectedFiles().front().toStdString());
      },
      [parent](const Alert& alert) {
        QMessageBox box(parent);
        box.setTextFormat(Qt::PlainText);
        box.setText(QString::fromStdString(alert.message));
        box.setInformativeText(QString::fromStdString(alert.detail));
        std::vector<QAbstractButton*> buttons;
        for (const auto& title : alert.buttons)
          buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
        if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box.exec();
        for (std::size_t i = 0; i < buttons.size(); ++i)
          if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
        return -1;
      }};
  const char* home = std::getenv("HOME");
  return PortfolioFolderPicker(std::move(dialogs), home ? fs::path(home) : fs::path()).choose(message);
}

}  // namespace tw
