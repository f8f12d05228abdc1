#pragma once
// The three places the self-update shows: a strip over the routed screen while an update is on
// offer, a reminder pill in the status bar, and the sheet with the release's facts and notes.
#include <QFrame>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QHBoxLayout;

namespace tw {

class UpdateWatch;

class UpdateBannerView final : public QFrame {
 public:
  explicit UpdateBannerView(UpdateWatch& watch, QWidget* parent = nullptr);
  ~UpdateBannerView() override;

 private:
  void render();

  UpdateWatch& watch_;
  std::uint64_t observer_ = 0;
  QLabel* icon_;
  QLabel* title_;
  QLabel* detail_;
  QWidget* progress_;
  QHBoxLayout* progressSlot_;
  QPushButton* details_;
  QWidget* actionSlot_;
  QPushButton* later_;
};

class UpdatePillView final : public QPushButton {
 public:
  explicit UpdatePillView(UpdateWatch& watch, QWidget* parent = nullptr);
  ~UpdatePillView() override;

 private:
  void render();

  UpdateWatch& watch_;
  std::uint64_t observer_ = 0;
};

class UpdateSheet final : public QWidget {
 public:
  UpdateSheet(UpdateWatch& watch, std::function<void()> dismiss, QWidget* parent = nullptr);
  ~UpdateSheet() override;

 private:
  void render();

  UpdateWatch& watch_;
  std::function<void()> dismiss_;
  std::uint64_t observer_ = 0;
  QWidget* body_ = nullptr;
};

// Presents the update sheet over `window` while the updater's sheetOpen is true; closing the sheet
// writes false back.
class UpdateSheetPresenter final : public QObject {
 public:
  UpdateSheetPresenter(UpdateWatch& watch, QWidget* window);
  ~UpdateSheetPresenter() override;

 private:
  void follow();

  UpdateWatch& watch_;
  QWidget* window_;
  QWidget* dialog_ = nullptr;
  std::uint64_t observer_ = 0;
};

}  // namespace tw
