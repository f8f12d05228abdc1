#pragma once
// Presents the seven sheets of the portfolio tiles while their flags are set, and sets each flag
// back when its sheet closes. A sheet whose model holds no snapshot when it needs one shows
// nothing and drops its flag.
#include <QObject>
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

#include "TWDomain/Health/AttentionService.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QDialog;
class QWidget;

namespace tw {

struct PortfolioTileModels;
class CrashInboxPortfolioModal;

class PortfolioTileSheets final : public QObject {
 public:
  PortfolioTileSheets(std::shared_ptr<PortfolioTileModels> models, WindowContext context, QWidget* host);
  ~PortfolioTileSheets() override;

  // The sheet shown for a flag now, if any.
  QDialog* attention() const { return attention_; }
  QDialog* plan() const { return plan_; }
  QDialog* digest() const { return digest_; }
  QDialog* movers() const { return movers_; }
  QDialog* reviews() const { return reviews_; }
  QDialog* batch() const { return batch_; }
  QDialog* crashes() const { return crashes_; }

 private:
  void follow();
  void showApp(const std::string& appId);
  std::string agentName() const;
  void present(QDialog* sheet, QPointer<QDialog>& slot, std::function<void()> clear);

  std::shared_ptr<PortfolioTileModels> models_;
  WindowContext context_;
  QWidget* host_;
  std::vector<std::function<void()>> unobserve_;
  QPointer<QDialog> attention_;
  PortfolioAttentionSnapshot attentionShown_;
  QPointer<QDialog> plan_;
  QPointer<QDialog> digest_;
  QPointer<QDialog> movers_;
  QPointer<QDialog> reviews_;
  QPointer<QDialog> batch_;
  QPointer<QDialog> crashes_;
};

}  // namespace tw
