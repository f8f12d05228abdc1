#pragma once
// What the plan-this-week and weekly digest sheets share: their aggregates model, loaded once when
// the sheet first shows, the send state with its three banners, and the footer's send button.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/HandoffSendState.hpp"

class QPushButton;
class QVBoxLayout;

namespace tw {

class PortfolioAggregatesModel;

class AggregatesSheet : public QDialog {
 public:
  AggregatesSheet(std::shared_ptr<PortfolioAggregatesModel> model, std::function<std::string()> agentName,
                  QWidget* parent);
  ~AggregatesSheet() override;

  PortfolioAggregatesModel& model() const { return *model_; }
  const HandoffSendState& sendState() const { return send_; }
  QPushButton* sendButton() const { return send_button_; }
  std::string agentName() const { return agentName_ ? agentName_() : std::string("Claude"); }

 protected:
  // The body for the model's current state, the payload of a send, and the banner texts.
  virtual QWidget* buildBody() = 0;
  virtual bool hasContent() const = 0;
  virtual std::string feature() const = 0;
  virtual JSONValue payload() const = 0;
  virtual std::string skillMissingText() const = 0;
  virtual std::string sentText() const = 0;
  virtual std::string sendLabel() const = 0;

  // Lays the sheet out: header above, the scrolling body, the banners, the footer.
  void assemble(QLayout* header, const char* sendName);
  void render();
  void send();
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<PortfolioAggregatesModel> model_;
  std::function<std::string()> agentName_;
  std::uint64_t observer_ = 0;
  HandoffSendState send_;
  bool loaded_ = false;
  QVBoxLayout* bodyColumn_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* banners_ = nullptr;
  QPushButton* send_button_ = nullptr;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tw
