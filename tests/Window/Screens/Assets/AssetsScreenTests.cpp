// The Assets tab on screen over a real project with real PNGs: rows mounted in stages, the
// header's badge and action bar, seats, cards and their confirmations, drops, the mirror and
// launcher-icon sheets, the image-prompt sheet and the lightbox. Saves the tab's screenshots.
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <climits>
#include <fstream>

#include <gtest/gtest.h>

#include "TWDomain/Handoffs/FeatureTourRuns.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/ImageLightbox.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardGrid.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardsModel.hpp"
#include "Tidewell/Window/Screens/Assets/AssetThumbCard.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsScreen.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"
#include "Tidewell/Window/Screens/Assets/GptImagePromptModel.hpp"
#include "Tidewell/Window/Screens/Assets/GptImagePromptSheet.hpp"
#include "Tidewell/Window/Screens/Assets/LauncherIconsModal.hpp"
#include "Tidewell/Window/Screens/Assets/MirrorModal.hpp"
#include "Tidewell/Window/Screens/Assets/PublishedSlotRow.hpp"
#include "Tidewell/Window/Screens/Assets/SourceSlotRow.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"
#include "tests/Window/Screens/Assets/AssetsTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;
using Part = AssetThumbCard::Part;

// The rows of a grid that show a file, in order.
std::vector<int> cardRows(const AssetCardGrid* grid) {
  std::vector<int> rows;
  for (int row = 0; grid && row < grid->count(); ++row) {
    if (grid->item(row).file) rows.push_back(row);
  }
  return rows;
}

QString role(const AssetCardGrid* grid, int row, int which) {
  return grid->cards()->data(grid->cards()->index(row), which).toString();
}

// A click where the delegate draws the part, as the pointer would make it.
void clickPart(AssetCardGrid* grid, int row, Part part) {
  const QRect box = grid->partRect(row, part);
  ASSERT_FALSE(box.isEmpty()) << AssetThumbCard(grid->item(row)).identifier(part).toStdString();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

class AssetsScreenTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    project_.root = home_ / "projects" / "alpha";
    std::filesystem::create_directories(project_.root);
  }

  void TearDown() override {
    screen_.reset();
    ImageLightboxCenter::shared().close();
    WindowTest::TearDown();
  }

  AssetsScreen& show(std::optional<Platform> platform = Platform::android, AppSummary app = {}) {
    if (app.id.empty()) app = project_.app();
    screen_ = std::make_unique<AssetsScreen>(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get()},
                                             app, platform);
    screen_->resize(1000, 1400);
    screen_->show();
    EXPECT_TRUE(pumpUntil([&] { return screen_->model().listingLoaded() && screen_->mountedRows() == INT_MAX; }));
    QTest::qWait(20);
    return *screen_;
  }

  template <class T = QWidget>
  T* named(const QString& name) const {
    // Some of the tab's widgets carry no meta-object of their own: found by name, then cast.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == name) return dynamic_cast<T*>(top);
      if (auto* found = top->findChild<QWidget*>(name)) return dynamic_cast<T*>(found);
    }
    return nullptr;
  }

  void confirm(const QString& id) {
    QPushButton* button = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (button = named<QPushButton>(id)) != nullptr; })) << id.toStdString();
    button->click();
  }

  bool toastShown(const std::string& title) const {
    for (const auto& toast : postedToasts()) {
      if (toast.title == title) return true;
    }
    return false;
  }

  testing::AssetsTestProject project_;
  std::unique_ptr<AssetsScreen> screen_;
};

TEST_F(AssetsScreenTest, AnEmptyProjectMountsEveryRowShowsEmptySlotsAndDisablesWhatNeedsFiles) {
  AssetsScreen& screen = show();
  EXPECT_EQ(screen.sourceRows().size(), 5u);
  for (auto* row : screen.sourceRows()) EXPECT_TRUE(row->staged());
  for (auto* row : screen.publishedRows()) EXPECT_TRUE(row->staged());
  EXPECT_TRUE(screen.sizeBadge()->isHidden());
  EXPECT_TRUE(named("assets-nothing-published")->isVisible());
  EXPECT_TRUE(named<QPushButton>("assets-publish-all")->isEnabled());
  EXPECT_EQ(named<QPushButton>("assets-mirror")->text().toStdString(), "Mirror Source → iOS");
  EXPECT_FALSE(named("assets-order-menu")->isVisible());  // Android: never
  // Eight empty seats on the phone slot, each with its upload button; the icon slot offers its drop zone.
  AssetCardGrid* seats = screen.sourceRows()[2]->grid();
  ASSERT_TRUE(seats);
  ASSERT_EQ(seats->count(), 8);
  EXPECT_TRUE(cardRows(seats).empty());
  EXPECT_EQ(AssetThumbCard(seats->item(7)).identifier(Part::upload).toStdString(), "assets-seat-upload-phonescreenshots-8");
  EXPECT_FALSE(seats->partRect(7, Part::upload).isEmpty());
  EXPECT_FALSE(seats->partRect(7, Part::prompt).isEmpty());  // phone screenshots can be regenerated
  clickPart(seats, 7, Part::upload);
  auto* picker = named<QFileDialog>("assets-file-picker");
  ASSERT_TRUE(picker);
  EXPECT_EQ(screen.sourceRows()[2]->importerTarget(), 8);
  EXPECT_EQ(picker->fileMode(), QFileDialog::ExistingFile);
  picker->reject();
  EXPECT_FALSE(named<QPushButton>("assets-publish-phonescreenshots")->isEnabled());
  EXPECT_FALSE(named("assets-delete-all-source-phonescreenshots")->isEnabled());
  EXPECT_EQ(named<QLabel>("assets-drop-text")->text().toStdString(), "Drop 512\u00D7512 here");
  // Only the launcher slot has the launcher button, only mirrored slots the mirror button.
  EXPECT_TRUE(named("assets-launcher-icons-icon"));
  EXPECT_FALSE(named("assets-launcher-icons-phonescreenshots"));
  EXPECT_FALSE(named("assets-mirror-slot-seveninchscreenshots"));
  EXPECT_EQ(named("assets-mirror-slot-phonescreenshots")->toolTip().toStdString(), "Mirror to iOS");
  saveScreenshot(&screen, "assets-empty");
}

TEST_F(AssetsScreenTest, RowsStartUnstagedAndTheBarWaitsForTheListing) {
  screen_ = std::make_unique<AssetsScreen>(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get()},
                                           project_.app(), Platform::android);
  // Not shown yet: nothing is listed, only the first row may build.
  EXPECT_EQ(screen_->mountedRows(), 1);
  EXPECT_FALSE(screen_->sourceRows()[1]->staged());
  EXPECT_TRUE(screen_->publishedRows()[0]->showsSkeleton());
  EXPECT_FALSE(named<QPushButton>("assets-publish-all")->isEnabled());
  EXPECT_FALSE(named<QPushButton>("assets-pull-all")->isEnabled());
  EXPECT_TRUE(named<QPushButton>("assets-mirror")->isEnabled());
  EXPECT_FALSE(named("assets-nothing-published")->isVisible());
}

TEST_F(AssetsScreenTest, AFilledPhoneSlotSeatsItsImagesAndFlagsWrongSizes) {
  project_.phoneScreenshots({"1.png", "3.png"});
  project_.image("store-assets/screenshots/phone/2.png", 100, 100, QColor(200, 60, 60));
  project_.image("store-assets/icons/icon.png", 512, 512, QColor(240, 160, 30));
  project_.publishedPhone("en-US", {"1.png", "3.png"});
  AssetsScreen& screen = show();
  EXPECT_EQ(screen.sizeBadge()->text().toStdString(), "1 of 4 source images are the wrong size");
  EXPECT_EQ(screen.sizeBadge()->tone(), Theme::Tone::caution);
  auto* row = screen.sourceRows()[2];
  AssetCardGrid* grid = row->grid();
  const auto filled = cardRows(grid);
  ASSERT_EQ(filled, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(role(grid, 0, AssetCardsModel::positionRole).toStdString(), "#1 / 8");
  EXPECT_FALSE(grid->item(0).wrongSize);
  EXPECT_TRUE(grid->item(1).wrongSize);
  EXPECT_EQ(AssetThumbCard(grid->item(1)).identifier("wrong-size").toStdString(),
            "asset-wrong-size-source-phonescreenshots-2.png");
  // Published cards show their leading numbers and only pull and delete.
  AssetCardGrid* published = screen.publishedRows()[2]->grid();
  ASSERT_TRUE(published);
  ASSERT_EQ(cardRows(published).size(), 2u);
  EXPECT_EQ(role(published, 1, AssetCardsModel::positionRole).toStdString(), "#3");
  EXPECT_FALSE(published->partRect(1, Part::pull).isEmpty());
  EXPECT_TRUE(published->partRect(1, Part::push).isEmpty());
  EXPECT_FALSE(grid->partRect(2, Part::push).isEmpty());
  EXPECT_FALSE(grid->partRect(2, Part::mirror).isEmpty());
  grid->grab();  // draws every card, which asks for its thumbnail
  EXPECT_TRUE(pumpUntil([&] {
    for (int card : filled) {
      if (!grid->thumbnailLoaded(card)) return false;
    }
    return true;
  }));
  saveScreenshot(&screen, "assets-filled-phone");

  // "Copy Path" replaces the clipboard with the file's path only.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  QMenu* menu = grid->buildContextMenu(0);
  auto* copy = menu->findChild<QAction*>(QStringLiteral("asset-copy-path-source-phonescreenshots-1.png"));
  ASSERT_TRUE(copy);
  copy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            (project_.root / "store-assets/screenshots/phone/1.png").string());

  // A pick for the whole screenshot slot takes several files; one for a seat or an icon takes one.
  struct Pick {
    SourceSlotRow* row;
    std::optional<std::int64_t> seat;
    QFileDialog::FileMode mode;
  };
  for (const auto& [pickRow, seat, mode] : std::vector<Pick>{{row, std::nullopt, QFileDialog::ExistingFiles},
                                                             {row, 4, QFileDialog::ExistingFile},
                                                             {screen.sourceRows()[0], std::nullopt, QFileDialog::ExistingFile}}) {
    QFileDialog* picker = pickRow->openImporter(seat);
    EXPECT_EQ(picker->fileMode(), mode);
    EXPECT_EQ(pickRow->importerTarget(), seat);
    picker->reject();
  }
  saveScreenshot(screen.sourceRows()[2], "assets-wrong-sizes");
}

TEST_F(AssetsScreenTest, DraggingASeatSwapsOnlyForSeatCardsOfTheSameSlot) {
  project_.phoneScreenshots({"2.png"});
  AssetsScreen& screen = show();
  AssetCardGrid* grid = screen.sourceRows()[2]->grid();
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->count(), 8);
  const QPoint seat5 = grid->visualRect(grid->cards()->index(4)).center();
  // Text dragged from another program is not a seat card.
  QMimeData text;
  text.setText(QStringLiteral("phoneScreenshots#2"));
  QDragEnterEvent enter(seat5, Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(grid->acceptSeatDrop(4, QStringLiteral("iphone69Screenshots#2")));
  EXPECT_FALSE(grid->acceptSeatDrop(1, QStringLiteral("phoneScreenshots#2")));  // its own seat

  QMimeData card;
  card.setData(QString::fromLatin1(seatMimeType), "phoneScreenshots#2");
  QDragEnterEvent cardEnter(seat5, Qt::MoveAction, &card, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &cardEnter);
  EXPECT_TRUE(cardEnter.isAccepted());
  EXPECT_EQ(grid->dropTargetRow(), 4);
  QDropEvent drop(QPointF(seat5), Qt::MoveAction, &card, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_FALSE(grid->dropTargetRow());
  ASSERT_TRUE(pumpUntil([&] { return project_.exists("store-assets/screenshots/phone/5.png"); }));
  ASSERT_TRUE(pumpUntil([&] {
    return screen.model().busyCount() == 0 && cardRows(screen.sourceRows()[2]->grid()) == std::vector<int>{4};
  }));
  grid = screen.sourceRows()[2]->grid();
  EXPECT_EQ(role(grid, 4, AssetCardsModel::positionRole).toStdString(), "#5 / 8");
  EXPECT_EQ(role(grid, 4, AssetCardsModel::seatIdentityRole).toStdString(), "phoneScreenshots#2");
}

TEST_F(AssetsScreenTest, DroppedFilesAreUploadedAndRefusalsShowInTheSlotsProblemBox) {
  AssetsScreen& screen = show();
  const auto good = project_.image("drop/2.png", 540, 960);
  project_.write("drop/readme.txt", "text");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(good.string())),
                 QUrl::fromLocalFile(QString::fromStdString((project_.root / "drop/readme.txt").string())),
                 QUrl(QStringLiteral("https://example.com/remote.png"))});
  auto* row = screen.sourceRows()[2];
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(row, &enter);
  EXPECT_TRUE(row->dropTargeted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(row, &drop);
  EXPECT_FALSE(row->dropTargeted());
  ASSERT_TRUE(pumpUntil([&] { return named("assets-slot-problem-phonescreenshots") != nullptr; }));
  ASSERT_TRUE(pumpUntil([&] { return screen.model().busyCount() == 0 && cardRows(row->grid()).size() == 1; }));
  auto* problem = named<InlineNotice>("assets-slot-problem-phonescreenshots");
  ASSERT_TRUE(problem && problem->detailLabel());
  EXPECT_NE(problem->detailLabel()->text().toStdString().find("readme.txt"), std::string::npos);
  EXPECT_EQ(problem->titleLabel()->text().toStdString(), "Some files weren't added");
  EXPECT_TRUE(toastShown("Uploaded"));
}

TEST_F(AssetsScreenTest, DestructiveActionsAskFirstAndCancellingKeepsTheFiles) {
  project_.phoneScreenshots({"1.png", "2.png", "3.png"});
  project_.publishedPhone("en-US", {"1.png"});
  AssetsScreen& screen = show();

  clickPart(screen.sourceRows()[2]->grid(), 0, Part::remove);
  auto* dialog = named<ConfirmDialog>("asset-delete-confirm-source-phonescreenshots-1.png-dialog");
  ASSERT_TRUE(dialog);
  dialog->cancelButton()->click();
  QTest::qWait(20);
  EXPECT_TRUE(project_.exists("store-assets/screenshots/phone/1.png"));

  named<QAbstractButton>("assets-delete-all-source-phonescreenshots")->click();
  confirm("assets-delete-all-confirm-source-phonescreenshots");
  ASSERT_TRUE(pumpUntil([&] { return !project_.exists("store-assets/screenshots/phone/3.png"); }));

  // Pulling one published card back asks too, as pull all does.
  ASSERT_TRUE(pumpUntil([&] { return screen.model().busyCount() == 0 && screen.publishedRows()[2]->grid(); }));
  AssetCardGrid* published = screen.publishedRows()[2]->grid();
  ASSERT_EQ(published->cards()->rowOfFile("1.png"), 0);
  clickPart(published, 0, Part::pull);
  confirm("asset-pull-confirm-published-phonescreenshots-1.png");
  ASSERT_TRUE(pumpUntil([&] { return toastShown("Pulled to source"); }));
  // With no source left, the pulled copy carries the locale it came from.
  const std::string pulled = "store-assets/screenshots/phone/1_en-US.png";
  EXPECT_TRUE(project_.exists(pulled));
  ASSERT_TRUE(pumpUntil([&] { return named<QPushButton>("assets-pull-all")->isEnabled(); }));

  std::filesystem::remove(project_.root / pulled);
  named<QAbstractButton>("assets-pull-all")->click();
  confirm("assets-pull-all-confirm");
  ASSERT_TRUE(pumpUntil([&] { return toastShown("Pulled from en-US"); }));
  EXPECT_TRUE(project_.exists(pulled));
}

TEST_F(AssetsScreenTest, AMirrorThatWouldOverwriteAsksAndCancelWritesNothing) {
  project_.phoneScreenshots({"1.png"});
  project_.image("store-assets/ios/screenshots/iphone-6.9/1.png", 1320, 2868);
  AssetsScreen& screen = show();
  const auto before = std::filesystem::last_write_time(project_.root / "store-assets/ios/screenshots/iphone-6.9/1.png");
  named<QAbstractButton>("assets-mirror-slot-phonescreenshots")->click();
  ConfirmDialog* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = named<ConfirmDialog>("assets-mirror-confirm-dialog")) != nullptr; }));
  EXPECT_NE(dialog->findChildren<QLabel*>().front()->text().toStdString().find("Phone screenshots? 1 file would be overwritten."),
            std::string::npos);
  dialog->cancelButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return !screen.model().mirrorConfirm(); }));
  EXPECT_EQ(std::filesystem::last_write_time(project_.root / "store-assets/ios/screenshots/iphone-6.9/1.png"), before);
}

TEST_F(AssetsScreenTest, ThePastToursGalleryAndTheRegenerateSheetOpenFromTheBar) {
  const auto tours = std::filesystem::relative(FeatureTourRuns::folder(project_.root), project_.root);
  project_.image((tours / "2024-05-01T10:20:30Z" / "1.png").string(), 54, 96);
  AssetsScreen& screen = show();
  ASSERT_TRUE(pumpUntil([&] { return named("assets-past-tours") && named("assets-past-tours")->isVisible(); }));
  named<QAbstractButton>("assets-past-tours")->click();
  ASSERT_TRUE(pumpUntil([&] { return named("feature-tour-gallery") && named("feature-tour-gallery")->isVisible(); }));
  EXPECT_NE(named("feature-tour-use-as-base-2024-05-01t10-20-30z"), nullptr);
  named<QAbstractButton>("feature-tour-close")->click();
  EXPECT_FALSE(screen.galleryOpen());

  named<QAbstractButton>("assets-regenerate-all")->click();
  ASSERT_TRUE(pumpUntil([&] { return named("regen-sheet") && named("regen-sheet")->isVisible(); }));
  EXPECT_EQ(named<QAbstractButton>("regen-run")->text().toStdString(), "Run in Claude panel");
  named<QDialog>("regen-sheet")->reject();
  ASSERT_TRUE(pumpUntil([&] { return screen.openSheet() == nullptr; }));
}

TEST_F(AssetsScreenTest, TheMirrorSheetProbesAsksForTheOverwriteThenWritesAndCloses) {
  // Small sources: resizing into the iOS sizes is slow under the sanitizers.
  project_.image("store-assets/screenshots/phone/3.png", 54, 96);
  project_.image("store-assets/icons/icon.png", 512, 512);
  project_.image("store-assets/ios/screenshots/iphone-6.9/9.png", 1320, 2868);
  AssetsScreen& screen = show();
  named<QPushButton>("assets-mirror")->click();
  MirrorModal* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = named<MirrorModal>("mirror-sheet")) && sheet->probed(); }));
  EXPECT_EQ(named<QLabel>("mirror-summary")->text().toStdString(), "2 source → 2 output files");
  EXPECT_EQ(named<QLabel>("mirror-count-tenInchScreenshots")->text().toStdString(),
            "(no Android source files yet — nothing to mirror)");
  EXPECT_EQ(sheet->existingTargetFiles(), 1);
  auto* apply = named<QPushButton>("mirror-apply");
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(apply->toolTip().toStdString(), "Confirm the overwrite above first");
  saveScreenshot(sheet, "assets-mirror-overwrite");
  named<QCheckBox>("mirror-overwrite")->setChecked(true);
  EXPECT_TRUE(apply->isEnabled());
  apply->click();
  // Resizing and encoding the iOS sizes takes long under the sanitizers on a loaded machine.
  ASSERT_TRUE(pumpUntil([&] { return toastShown("Mirrored to iOS"); }, 120000));
  EXPECT_TRUE(project_.exists("store-assets/ios/screenshots/iphone-6.9/3.png"));
  EXPECT_TRUE(project_.exists("store-assets/ios/appstore-icon"));
  ASSERT_TRUE(pumpUntil([&] { return screen.openSheet() == nullptr; }));

  const auto rows = MirrorModal::rows(Platform::ios, {});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].targetLines.front(), "store-assets/phoneScreenshots/ \u00B7 exact ");
  EXPECT_EQ(MirrorModal::summaryText(1, 1), "1 source → 1 output file");
  EXPECT_EQ(MirrorModal::summaryText(0, 0), "no source files to mirror");
}

TEST_F(AssetsScreenTest, TheLightboxDecodesOffTheGuiThreadAndEscapeClosesIt) {
  project_.image("store-assets/icons/icon.png", 512, 512, QColor(20, 160, 90));
  show();
  AssetCardGrid* icon = screen_->sourceRows()[0]->grid();
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->count(), 1);
  EXPECT_EQ(icon->visualRect(icon->cards()->index(0)).width(), 140 + 8);  // the card and its gap
  clickPart(icon, 0, Part::enlarge);
  auto& center = ImageLightboxCenter::shared();
  ASSERT_TRUE(center.item());
  EXPECT_EQ(center.item()->filename, "icon.png");
  ImageLightboxView* view = center.view();
  ASSERT_TRUE(view);
  ASSERT_TRUE(pumpUntil([&] { return view->full().has_value(); }));
  EXPECT_EQ(view->pixelSize(), QSize(512, 512));
  saveScreenshot(view, "assets-lightbox");
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(center.item());
}

TEST(AssetThumbCardTest, ButtonsHitTestToTheirPartsAndFollowTheBusyCountAndTheWidth) {
  testing::offscreenApplication();
  AssetFile file;
  file.filename = "3.png";
  file.width = 1080;
  file.height = 1920;
  file.bytes = 345678;
  file.hash = "0123456789abcdef";
  AssetCardItem seat{AssetCardItem::Kind::source, "phoneScreenshots", file, 3, 3, 8, "phoneScreenshots#3", true, false,
                     true, true, false};
  const AssetThumbCard card(seat);
  const QRect box(0, 0, 180, card.heightFor(180));
  std::vector<Part> shown;
  for (const auto& [part, rect] : card.buttons(box)) {
    shown.push_back(part);
    EXPECT_EQ(card.partAt(box, rect.center()), part);
  }
  EXPECT_EQ(shown, (std::vector<Part>{Part::regen, Part::push, Part::mirror, Part::remove}));
  EXPECT_EQ(card.partAt(box, card.thumbnailFrame(box).center()), Part::enlarge);
  EXPECT_EQ(card.positionText().toStdString(), "#3 / 8");
  // While an operation runs only regenerating (and looking) stays available.
  for (Part part : shown) EXPECT_EQ(AssetThumbCard::enabled(part, true), part == Part::regen);
  // The details line drops the hash, then the byte size, as the card narrows.
  EXPECT_EQ(card.detailsVariant(400), 0);
  EXPECT_EQ(card.detailsVariant(60), 2);
  // A published card offers pull and delete; an empty seat its prompt and upload.
  AssetCardItem published{AssetCardItem::Kind::published, "phoneScreenshots", file, std::nullopt, 3, std::nullopt, "",
                          false, true, false, false, false};
  shown.clear();
  for (const auto& [part, rect] : AssetThumbCard(published).buttons(box)) shown.push_back(part);
  EXPECT_EQ(shown, (std::vector<Part>{Part::pull, Part::remove}));
  EXPECT_EQ(AssetThumbCard(published).identifier(Part::pull).toStdString(), "asset-pull-published-phonescreenshots-3.png");
  AssetCardItem empty{AssetCardItem::Kind::source, "iphone65Screenshots", std::nullopt, 2, std::nullopt, std::nullopt,
                      "iphone65Screenshots#2", false, false, false, false, false};
  shown.clear();
  for (const auto& [part, rect] : AssetThumbCard(empty).buttons(box)) shown.push_back(part);
  EXPECT_EQ(shown, std::vector<Part>{Part::upload});
  EXPECT_EQ(AssetThumbCard(empty).partAt(box, box.center() - QPoint(0, 40)), Part::none);
}

TEST(ImageLightboxDecodeTest, LargeImagesAreScaledAndRotatedOrientationsSwapTheSize) {
  testing::offscreenApplication();
  const auto folder = std::filesystem::temp_directory_path() / ("tw-lightbox-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto large = (folder / "large.png").string();
  QImage(6000, 4000, QImage::Format_RGB32).save(QString::fromStdString(large));
  const auto image = ImageLightboxView::decodeFull(large);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 4096);
  EXPECT_EQ(ImageLightboxView::readPixelSize(large), QSize(6000, 4000));

  const auto rotated = (folder / "rotated.jpg").string();
  QImageWriter writer(QString::fromStdString(rotated), "jpeg");
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(writer.write(QImage(300, 100, QImage::Format_RGB32)));
  EXPECT_EQ(ImageLightboxView::readPixelSize(rotated), QSize(100, 300));

  const auto text = (folder / "notes.png").string();
  std::ofstream(text) << "not an image";
  EXPECT_FALSE(ImageLightboxView::decodeFull(text));
  std::filesystem::remove_all(folder);
}

TEST_F(AssetsScreenTest, TheLauncherSheetComparesIconsAndReinstallsFromTheSource) {
  struct Case {
    bool scaffold;
    bool source;
    const char* summary;
    bool enabled;
    const char* help;
  };
  for (const auto& c : std::vector<Case>{
           {false, true, "Android scaffold not present — no android/app/src/main/res directory.", false,
            "no source 1024 to install from"},
           {true, false, "? sync state unknown — no source 1024 to compare against", false, "no source 1024 to install from"},
           {true, true, "⚠ launcher icons stale (source has changed since last install)", true,
            "Resize current source 1024 into every launcher icon slot"}}) {
    std::filesystem::remove_all(project_.root);
    if (c.scaffold) project_.image("android/app/src/main/res/mipmap-mdpi/ic_launcher.png", 48, 48);
    if (c.source) project_.image("store-assets/icons/icon.png", 1024, 1024, QColor(90, 40, 200));
    LauncherIconsModal sheet(services_, project_.app(), Platform::android);
    ASSERT_TRUE(pumpUntil([&] { return sheet.state().has_value(); }));
    EXPECT_EQ(sheet.findChild<QLabel*>("launcher-icons-summary")->text().toStdString(), c.summary);
    auto* install = sheet.findChild<QPushButton*>("launcher-icons-install");
    EXPECT_EQ(install->isEnabled(), c.enabled) << c.summary;
    EXPECT_EQ(install->toolTip().toStdString(), c.help);
    if (!c.enabled) continue;
    install->click();
    EXPECT_EQ(install->text().toStdString(), "Installing…");
    ASSERT_TRUE(pumpUntil([&] { return toastShown("Launcher icons re-installed"); }));
    ASSERT_TRUE(pumpUntil([&] { return sheet.state() && sheet.state()->inSync == true; }));
    EXPECT_EQ(install->toolTip().toStdString(), "already in sync — nothing to do");
    EXPECT_FALSE(install->isEnabled());
  }
  EXPECT_EQ(LauncherIconsModal::digestText(std::string(64, 'a')), std::string(16, 'a') + "…");
  EXPECT_FALSE(LauncherIconsModal::thumbnail("not base64!"));
  EXPECT_FALSE(LauncherIconsModal::thumbnail(""));
  auto entry = [](const char* group, const char* name) {
    LauncherIcons::Entry made;
    made.group = group;
    made.name = name;
    return made;
  };
  const auto groups = LauncherIconsModal::groups({entry("A", "a1"), entry("B", "b1"), entry("A", "a2")});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].second.size(), 2u);
  EXPECT_EQ(groups[0].second[1].name, "a2");
}

TEST_F(AssetsScreenTest, TheOrderMenuShowsOnIosWithABundleIdAndFollowsTheCheck) {
  AssetsScreen& screen = show(Platform::ios);
  auto* menu = named<QToolButton>("assets-order-menu");
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(named<QPushButton>("assets-mirror")->text().toStdString(), "Mirror Source → Android");
  screen.model().checkScreenshotOrder(false);
  EXPECT_FALSE(menu->isEnabled());
  EXPECT_EQ(menu->toolTip().toStdString(), "Checking screenshot order…");
  ASSERT_TRUE(pumpUntil([&] { return menu->isEnabled(); }));
  // The iOS published folder names the stored locale in its label.
  EXPECT_EQ(named<QLabel>("assets-published-folder")->text().toStdString(), "ios/fastlane/{screenshots,metadata}/en-US/");
}

TEST_F(AssetsScreenTest, ThePromptSheetPreselectsTheSlotRemembersTheContextAndCopiesBatches) {
  AssetsScreen& screen = show();
  named<QAbstractButton>("assets-gpt-prompt-slot-phonescreenshots")->click();
  GptImagePromptSheet* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = named<GptImagePromptSheet>("gpt-image-sheet")) != nullptr; }));
  ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
  EXPECT_EQ(screen.gptPromptSlots(), std::vector<std::string>{"phoneScreenshots"});
  auto& model = sheet->model();
  ASSERT_EQ(model.selectedOptions().size(), 1u);
  EXPECT_EQ(model.selectedOptions().front().slot, "phoneScreenshots");
  EXPECT_TRUE(named<QPushButton>("gpt-image-copy-all")->isEnabled());
  EXPECT_NE(named<QLabel>("gpt-image-summary")->text().toStdString().find("1 category"), std::string::npos);

  named<QPlainTextEdit>("gpt-image-context")->setPlainText(QStringLiteral("A notes app for cyclists"));
  EXPECT_TRUE(model.userEdited());
  EXPECT_EQ(defaults_->string(GptImagePromptModel::contextKey("alpha", Platform::android)), "A notes app for cyclists");
  named<QPushButton>("gpt-image-copy-all")->click();
  EXPECT_NE(QApplication::clipboard()->text().toStdString().find("A notes app for cyclists"), std::string::npos);
  EXPECT_EQ(named<QPushButton>("gpt-image-copy-all")->text().toStdString(), "Copied ✓");

  // Nothing chosen: no batches and nothing to copy or run.
  named<QCheckBox>("gpt-image-group-android")->click();
  named<QCheckBox>("gpt-image-group-android")->click();
  EXPECT_TRUE(model.selectedOptions().empty());
  EXPECT_EQ(named<QLabel>("gpt-image-summary")->text().toStdString(), "Select at least one asset category.");
  EXPECT_FALSE(named<QPushButton>("gpt-image-run-all")->isEnabled());
  sheet->reject();
  ASSERT_TRUE(pumpUntil([&] { return !screen.gptPromptSlots(); }));

  // A new sheet starts from the stored context, and a listing never replaces it.
  GptImagePromptModel again(services_, *defaults_, project_.app(), Platform::android, "en-US", std::nullopt);
  EXPECT_TRUE(again.contextFromCache());
  EXPECT_EQ(again.context(), "A notes app for cyclists");
  again.applyListing(std::nullopt);
  EXPECT_EQ(again.context(), "A notes app for cyclists");
  for (const auto& option : again.selectedOptions()) EXPECT_EQ(option.platform, Platform::android);
  EXPECT_EQ(again.selectedOptions().size(), GptImage2Prompt::androidOptionIDs().size());
}

TEST_F(AssetsScreenTest, TheDetailScreensAssetsSlotIsTheTabAndFollowsItsPlatformSelector) {
  QWidget slot;
  WindowContext context{services_, navigation_, toasts_, bridge_.get(), defaults_.get()};
  QWidget* view = makeDetailTabView(DetailTab::assets, context, project_.app(), &slot);
  auto* screen = dynamic_cast<AssetsScreen*>(view);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->model().platform(), Platform::android);
  showDetailTabPlatform(&slot, Platform::ios);
  EXPECT_EQ(screen->model().platform(), Platform::ios);
  EXPECT_EQ(screen->sourceRows().front()->objectName().toStdString(), "assets-slot-source-appstoreicon1024");
}

}  // namespace
}  // namespace tw
