#pragma once
// Shown in place of AdMob figures when the AdMob API is not enabled on the person's Google Cloud
// project: what to do, the activation address the service reported and "Open Enable Page".
#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/TintedPanel.hpp"

class QLabel;
class QPushButton;

namespace tw {

class NeedsApiEnabledView final : public TintedPanel {
 public:
  // Opens an https page; the default hands it to the desktop opener off the GUI thread.
  using OpenPage = std::function<void(const std::string& url)>;

  NeedsApiEnabledView(const std::optional<std::string>& activationUrl, const std::optional<std::string>& detail,
                      QWidget* parent = nullptr, OpenPage openPage = {});

  // Only an https address with a host gets the button; anything else is shown as text.
  static bool opensAsPage(const std::optional<std::string>& activationUrl);

  QLabel* addressLabel() const { return address_; }
  QLabel* detailLabel() const { return detail_; }
  QPushButton* enableButton() const { return enable_; }

 private:
  QLabel* address_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* enable_ = nullptr;
};

}  // namespace tw
