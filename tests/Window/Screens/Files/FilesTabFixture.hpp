// The Files tab shown over a real project folder in a temporary home, with helpers that find
// rows by their accessibility identifiers.
#pragma once
#include <QAbstractItemView>

#include <filesystem>
#include <memory>
#include <string>

#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {

class FilesTabTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    root_ = home_ / "projects" / "app";
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    tab_.reset();
    WindowTest::TearDown();
  }

  // The tab, shown; its first listing has not arrived yet.
  FilesTab& createTab() {
    AppSummary app;
    app.id = "app";
    app.path = root_.string();
    tab_ = std::make_unique<FilesTab>(
        WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()}, app);
    tab_->resize(1100, 660);
    tab_->show();
    tab_->activateWindow();
    return *tab_;
  }
  // The tab, shown, once its first load has ended.
  FilesTab& showTab() {
    createTab();
    EXPECT_TRUE(pumpUntil([&] { return tab_->model().children().contains(root_.string()) && !tab_->model().loading(); }));
    return *tab_;
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return tab_->findChild<T*>(QString::fromLatin1(name));
  }
  std::string p(const std::string& relative) const { return (root_ / relative).string(); }

  // The row of a list view whose accessibility identifier is `axid`, or -1.
  static int rowWithId(QAbstractItemView* view, const std::string& axid) {
    auto* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data(FilesRoles::axid).toString().toStdString() == axid) return row;
    }
    return -1;
  }
  static void clickRow(QAbstractItemView* view, int row) {
    ASSERT_GE(row, 0);
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void waitForPreview(const std::string& relative) {
    ASSERT_TRUE(pumpUntil([&] { return tab_->model().previewedPath() == p(relative) && !tab_->model().previewLoading(); }));
    QTest::qWait(10);
  }
  ContentUnavailableView* previewState() const { return child<ContentUnavailableView>("files-preview-state"); }

  std::filesystem::path root_;
  std::unique_ptr<FilesTab> tab_;
};

}  // namespace tw::testing
