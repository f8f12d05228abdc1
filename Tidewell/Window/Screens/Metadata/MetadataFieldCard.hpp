#pragma once
// The card in which one listing field is edited: heading with the file and the counter, the
// input, the save status with "Save to disk" and "Discard", and the notices for a file changed on
// disk, a text over the store's limit, the store's warnings and a failed write. The card only
// shows and forwards: its field's session, owned by the tab model, holds the text and writes it,
// so a write started here finishes after the card is gone.
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "TWDomain/StoreSync/MetadataDivergence.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldConfig.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class CountedField;
class MetadataFieldSession;

class MetadataFieldCard final : public QFrame {
  Q_OBJECT

 public:
  struct Extras {
    std::string storeName;  // "App Store Connect" or "Play Console", for the over-limit notice
    bool backfilled = false;
    std::optional<MetadataDivergence::Divergence> divergence;
    std::function<void()> useAscValue;
    std::function<void()> keepLocal;
    // A pull of this one field from App Store Connect; none: no pull button.
    std::function<void()> ascPull;
    bool ascPulling = false;
    // AI generation of this field; none: no Generate button.
    std::function<void()> generate;
    std::string generateTitle;
    bool generateBusy = false;
  };

  MetadataFieldCard(MetadataFieldConfig config, MetadataFieldSession* session, Extras extras,
                    QWidget* parent = nullptr);
  ~MetadataFieldCard() override;

  void setExtras(Extras extras);
  CountedField* field() const { return field_; }
  MetadataFieldSession* session() const { return session_; }
  const MetadataFieldConfig& config() const { return config_; }

 private:
  void refresh();
  void rebuildNotices();

  MetadataFieldConfig config_;
  QPointer<MetadataFieldSession> session_;
  Extras extras_;
  CountedField* field_;
  std::string shownValue_;
  QWidget* divergenceSlot_;
  QPushButton* ascPull_;
  QPushButton* generate_;
  QLabel* backfilled_;
  QPushButton* save_;
  QPushButton* discard_;
  QLabel* status_;
  QWidget* notices_;
  QVBoxLayout* noticesLayout_;
  std::string noticesKey_;
  std::string extrasKey_ = "\x01";
};

// The "differs from ASC" badge with its compare popover.
QWidget* makeDivergenceBadge(const std::string& fieldKey, const MetadataDivergence::Divergence& divergence,
                             std::function<void()> useAscValue, std::function<void()> keepLocal,
                             const std::optional<std::string>& useAscBlocked, QWidget* parent);

}  // namespace tw
