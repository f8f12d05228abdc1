#pragma once
// A small label over a figure, with an optional signed percentage change and its caption
// ("+12.3%" green, "-4.5%" red). The texts are the caller's, shown as they are.
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace tw {

struct AskAgentTarget;

class StatBlock final : public QWidget {
 public:
  StatBlock(const std::string& label, const std::string& value, std::optional<double> pct = std::nullopt,
            const std::optional<std::string>& pctLabel = std::nullopt, QWidget* parent = nullptr);

  // Green for a change of 0 or more; red below 0 and for a change that is not a number.
  static bool changeIsGood(double pct);

  QLabel* valueLabel() const { return value_; }
  QLabel* changeLabel() const { return change_; }
  QLabel* changeCaption() const { return caption_; }

 private:
  QLabel* value_;
  QLabel* change_ = nullptr;
  QLabel* caption_ = nullptr;
};

// The notice shown in place of an analytics chart: caution when the symbol is an
// "exclamationmark…", neutral otherwise; `actions` (an ask-your-agent button) below the text.
QWidget* makeAnalyticsEmptyState(const std::string& icon, const std::string& title, const std::string& detail,
                                 QWidget* actions = nullptr, QWidget* parent = nullptr);
// The same with an "Ask Your Agent" button for the target, 2 below the text; none: no button.
QWidget* makeAnalyticsEmptyState(const std::string& icon, const std::string& title, const std::string& detail,
                                 const std::optional<AskAgentTarget>& ask, QWidget* parent = nullptr);
bool analyticsEmptyStateIsCaution(const std::string& icon);

}  // namespace tw
