#pragma once
// Every attention item of a snapshot in the attention service's order, with its kind, app, title
// and detail; a row goes to its app (or to the settings for a certificate or key), and the footer
// names the sources that are stale or unavailable.
#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "TWDomain/Health/AttentionService.hpp"

namespace tw {

class AttentionModal final : public QDialog {
 public:
  // `go` receives the app id of the chosen item, or none for the settings screen.
  AttentionModal(const PortfolioAttentionSnapshot& snapshot, std::function<void(std::optional<std::string>)> go,
                 QWidget* parent = nullptr);
};

}  // namespace tw
