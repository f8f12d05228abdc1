// Showing files in the file manager through the desktop opener (a fake one first on PATH: no real
// desktop program runs) and choosing an application with the file chooser.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <sstream>

#include <gtest/gtest.h>

#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::pumpUntil;

// A container whose file-manager opener is the desktop opener, as in the application; the
// opener itself is a fake first on PATH that notes every folder it is handed, one a line.
class FilesRevealTest : public testing::ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    testing::offscreenApplication();
    fs::create_directories(bin_);
    writeOpener("printf '%s\\n' \"$@\" >> '" + opened_.string() + "'\n");
    customize_ = [](AppServices::Environment& environment) {
      environment.revealFolder = [](const fs::path& folder) { OpenIn::folder(folder); };
    };
    make();
  }
  void writeOpener(const std::string& body) { testsupport::writeScript(bin_ / "xdg-open", body); }
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::istringstream text(testsupport::readText(opened_));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  testsupport::TempDir outside_{"tw-files-reveal"};
  fs::path bin_ = outside_.path / "bin";
  fs::path opened_ = outside_.path / "opened.txt";
  testsupport::ScopedEnv path_{"PATH", bin_.string() + ":/usr/bin:/bin"};
};

TEST_F(FilesRevealTest, RevealHandsTheTrimmedFolderOrAFilesFolderToTheOpenerAndToastsItsRefusal) {
  const auto project = home_ / "projects" / "app";
  writeFile(project / "lib" / "main.dart", "m\n");
  revealInFileManager(*services_, "  ~/projects/app/lib/main.dart \n");
  ASSERT_TRUE(pumpUntil([&] { return opened().size() == 1; }));
  EXPECT_EQ(opened()[0], (project / "lib").string()) << "a file is shown by its folder, never handed to the opener";
  revealInFileManager(*services_, "~/projects/app\t");
  ASSERT_TRUE(pumpUntil([&] { return opened().size() == 2; }));
  EXPECT_EQ(opened()[1], project.string());

  writeOpener("echo 'no file manager here' >&2\nexit 3\n");
  revealInFileManager(*services_, project.string());
  ASSERT_TRUE(pumpUntil([&] { return toasts_->count("Reveal failed") == 1; }));
  EXPECT_EQ(std::get<2>(toasts_->all().back()), "no file manager here");
  EXPECT_EQ(opened().size(), 2u);
}

// Answers the modal chooser that `choose` opens: notes what it shows, then `finish` closes it.
struct ChooserSeen {
  QString directory;
  QString title;
  QString acceptLabel;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QStringList filters;
};

std::optional<std::string> answerChooser(ChooserSeen& seen, const std::function<void(QFileDialog&)>& finish) {
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    seen = {dialog->directory().absolutePath(), dialog->windowTitle(), dialog->labelText(QFileDialog::Accept),
            dialog->fileMode(), dialog->nameFilters()};
    finish(*dialog);
  });
  poll.start();
  return chooseApplication(nullptr, "Choose the app Open in Editor should use");
}

TEST(FileChooserTest, TheApplicationChooserOffersOneDesktopEntryAndCancellingGivesNone) {
  testing::offscreenApplication();
  testsupport::TempDir folder("tw-chooser");
  const auto entry = folder.path / "zed.desktop";
  testsupport::writeText(entry, "[Desktop Entry]\nType=Application\nName=Zed\nExec=zed\n");

  ChooserSeen seen;
  EXPECT_EQ(answerChooser(seen, [](QFileDialog& dialog) { dialog.reject(); }), std::nullopt);
  EXPECT_EQ(seen.directory, "/usr/share/applications");
  EXPECT_EQ(seen.title, "Choose the app Open in Editor should use");
  EXPECT_EQ(seen.acceptLabel, "Use App");
  EXPECT_EQ(seen.mode, QFileDialog::ExistingFile) << "one item, and it must exist";
  EXPECT_EQ(seen.filters, QStringList{"Applications (*.desktop)"});

  const auto chosen = answerChooser(seen, [&](QFileDialog& dialog) {
    dialog.setDirectory(QString::fromStdString(folder.path.string()));
    dialog.selectFile(QString::fromStdString(entry.string()));
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(chosen, entry.string());
}

}  // namespace
}  // namespace tw
