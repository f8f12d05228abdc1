#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <utility>

#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppCheckScan.hpp"

class QVBoxLayout;

namespace tw {

// The outcome of an App Check token scan: status, one row per token with copy and console link,
// the scan's error and the log lines it saw. Everything from the log is shown as plain text.
class AppCheckTokenPanel final : public QWidget {
 public:
  static constexpr int copiedResetMs = 1500;
  static constexpr const char* consoleBase = "https://console.firebase.google.com";

  AppCheckTokenPanel(AppCheckScanSource& source, QWidget* parent = nullptr);
  ~AppCheckTokenPanel() override;

  static std::string title(const AppCheckScanState& state);
  // The result badge's text and tone, when the scan ended without an error.
  static std::optional<std::pair<std::string, Theme::Tone>> resultBadge(const AppCheckScanState& state);
  // The App Check page of a well-formed project id; the console's root otherwise.
  static std::string consoleURL(const std::optional<std::string>& firebaseProjectId);

 private:
  void render();
  QWidget* tokenRow(const std::string& token, const std::optional<std::string>& projectId);

  AppCheckScanSource& source_;
  std::uint64_t observer_ = 0;
  QVBoxLayout* layout_ = nullptr;
  AppCheckScanState shown_;
  bool rendered_ = false;
};

}  // namespace tw
