// New file, new folder, rename and the move to the Trash.
#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Files/FileDiskOperations.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

// What a disk step reports: empty when it succeeded, the failure's text otherwise.
struct StepOutcome {
  bool ok = false;
  std::string message;
};

StepOutcome runStep(const std::function<void()>& step) {
  try {
    step();
    return {true, {}};
  } catch (const std::exception& error) {
    return {false, error.what()};
  }
}

void showToast(AppServices& services, ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
  if (services.toasts) services.toasts->show(tone, title, detail);
}

}  // namespace

void FilesTabModel::commitNaming(const NamingAction& action, const std::string& typed, Done done) {
  const auto name = trimmedBlanks(typed);
  if (!FileDiskOperations::isAcceptableName(name)) {
    showToast(*services_, ToastTone::err, TW_L("Invalid name", "Toast title"), name);
    if (done) done();
    return;
  }
  std::string newPath;
  std::function<void()> step;
  const auto root = rootPath_;
  switch (action.kind) {
    case NamingAction::Kind::newFile:
      newPath = action.path + "/" + name;
      step = [newPath, root] { FileDiskOperations::createFile(newPath, root); };
      break;
    case NamingAction::Kind::newFolder:
      newPath = action.path + "/" + name;
      step = [newPath, name, root] { FileDiskOperations::createFolder(newPath, name, root); };
      break;
    case NamingAction::Kind::rename:
      newPath = parentOf(action.path) + "/" + name;
      if (newPath == action.path) {
        if (done) done();
        return;
      }
      step = [from = action.path, newPath, name, root] { FileDiskOperations::moveItem(from, newPath, name, root); };
      break;
  }
  offGui<StepOutcome>(
      "naming", [step] { return runStep(step); },
      [this, action, newPath, done = std::move(done)](StepOutcome outcome) {
        if (!outcome.ok) {
          showToast(*services_, ToastTone::err, action.failureTitle(), outcome.message);
          if (done) done();
          return;
        }
        finishNaming(action, newPath, done);
      });
}

void FilesTabModel::finishNaming(const NamingAction& action, const std::string& newPath, Done done) {
  if (action.kind == NamingAction::Kind::rename) {
    if (expanded_.erase(action.path)) expanded_.insert(newPath);
  } else {
    expanded_.insert(action.path);
  }
  dropRowsCache();
  Q_EMIT treeChanged();
  reload([this, action, newPath, done] {
    setSelectedPath(newPath);
    const bool isFile = action.kind == NamingAction::Kind::newFile ||
                        (action.kind == NamingAction::Kind::rename && selectedEntry_ && !selectedEntry_->isDirectory);
    if (isFile) {
      loadPreview(newPath, done);
    } else if (done) {
      done();
    }
  });
}

void FilesTabModel::trash(const FileExplorer::Entry& entry, Done done) {
  offGui<StepOutcome>(
      "trash", [path = entry.path, root = rootPath_] { return runStep([&] { FileDiskOperations::trashItem(path, root); }); },
      [this, entry, done = std::move(done)](StepOutcome outcome) {
        if (!outcome.ok) {
          showToast(*services_, ToastTone::err, TW_L("Move to Trash failed", "Toast title"), outcome.message);
          if (done) done();
          return;
        }
        if (selectedPath_ && (*selectedPath_ == entry.path || selectedPath_->starts_with(entry.path + "/"))) {
          setSelectedPath(std::nullopt);
          clearPreview();
        }
        showToast(*services_, ToastTone::ok, TW_L("Moved to Trash", "Toast title"), entry.name);
        reload(done);
      });
}

}  // namespace tw
