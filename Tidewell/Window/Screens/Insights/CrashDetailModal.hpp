#pragma once
// The sheet of one crash: everything its record holds, "copy crash signature", and "fix with …",
// which hands this one crash to the app's agent as a fix task.
#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "TWDomain/Analytics/CrashItem.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

class QLabel;
class QPushButton;

namespace tw {

class CrashSectionModel;

class CrashDetailModal final : public QDialog {
 public:
  struct FixState {
    enum class Kind { idle, staging, sent, error };
    Kind kind = Kind::idle;
    std::string message;  // for error
    bool operator==(const FixState&) const = default;
  };
  static constexpr int copiedMs = 1500;
  static constexpr int sentMs = 4000;
  static constexpr const char* fixFeature = "cs_crash_fix";

  CrashDetailModal(std::shared_ptr<CrashSectionModel> model, CrashItem crash, InsightCardEnv env, QWidget* parent = nullptr);

  // "<issue id>  <title>": shown at the bottom and what copying copies.
  static std::string signature(const CrashItem& crash);
  // The hand-off's request: the crash as JSON, and the answer's project and current version when known.
  static HandoffService::Request fixRequest(const CrashItem& crash, const std::optional<std::string>& firebaseProjectId,
                                            const std::optional<std::string>& currentVersion, const std::string& appId);

  const FixState& fixState() const { return fixState_; }
  bool copied() const { return copied_; }
  void copySignature();
  void fix();

 private:
  void setFixState(FixState state);
  void setCopied(bool copied);

  std::shared_ptr<CrashSectionModel> model_;
  CrashItem crash_;
  InsightCardEnv env_;
  FixState fixState_;
  bool copied_ = false;
  int copies_ = 0;
  std::uint64_t sentGeneration_ = 0;
  QPushButton* copy_ = nullptr;
  QPushButton* fix_ = nullptr;
  QLabel* fixError_ = nullptr;
};

}  // namespace tw
