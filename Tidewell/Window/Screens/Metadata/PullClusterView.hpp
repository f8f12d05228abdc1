#pragma once
// What the two store pull groups share: a one-click pull button, a chevron that opens the options
// popover, an ellipsis that asks the host for the pull sheet, and the queue pill. The locale
// scope lives here and starts at "all" each time the host makes the group.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Screens/Metadata/PullToastItem.hpp"

class QPushButton;

namespace tw {

class PullPillView;

class PullClusterView : public QWidget {
 public:
  PullLocaleScope localeScope() const { return localeScope_; }
  const std::string& locale() const { return locale_; }
  void setLocale(const std::string& locale) { locale_ = locale; }
  QPushButton* pullButton() const { return pull_; }
  QPushButton* optionsButton() const { return options_; }
  QPushButton* chooseButton() const { return choose_; }
  PullPillView* pill() const { return pill_; }
  Popover* popover() const { return popover_; }
  // The chevron: opens the options popover (and loads the options), or closes it.
  void toggleOptions();
  // The pull button: a pull of every locale overwrites them all, so it asks first.
  void requestPull();

 protected:
  struct Texts {
    const char* store;  // "play" or "asc" in the identifiers
    const char* storeName;  // "Google Play", "App Store Connect"
    const char* pullLabel;
    const char* chooseTip;
  };
  PullClusterView(Texts texts, std::string locale, QWidget* parent);

  // The group came on screen, or left it.
  virtual void appear() = 0;
  virtual void disappear() = 0;
  virtual void pressPull() = 0;
  virtual void pressChoose() = 0;
  virtual void loadOptions() = 0;
  virtual QWidget* buildPopoverContent() = 0;
  virtual void refreshPopover() = 0;
  void showState(bool pulling, bool optionsLoading, std::int64_t queueTotal, const std::string& pullTip);
  void setLocaleScope(PullLocaleScope scope) { localeScope_ = scope; }

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Texts texts_;
  std::string locale_;
  PullLocaleScope localeScope_ = PullLocaleScope::all;
  QPushButton* pull_;
  QPushButton* options_;
  QPushButton* choose_;
  PullPillView* pill_;
  QPointer<Popover> popover_;
};

}  // namespace tw
