#pragma once
// The editing state of one listing field, owned by the tab model so that it outlives its card:
// the text, the hash the text is based on, and the chain that writes it back 0.3 s after the last
// change, one write after another, each passing the hash the previous one produced. A card that
// goes away while a write runs leaves the write to finish here; a failure keeps the text and says
// so when the card comes back. GUI thread only; the writes themselves run off it.
#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TWDomain/Metadata/MetadataError.hpp"
#include "TWDomain/Metadata/MetadataField.hpp"

class QTimer;

namespace tw {

class MetadataFieldSession final : public QObject {
  Q_OBJECT

 public:
  enum class PendingEdit { saving, overLimit, conflict };
  struct Conflict {
    std::string currentHash;
    std::string diskContent;
    bool operator==(const Conflict&) const = default;
  };
  using SaveResult = std::variant<MetadataField, MetadataError>;
  using SaveDone = std::function<void(SaveResult)>;
  // Writes `value` when the file's hash still equals `previousHash` (none: unconditionally) and
  // calls `done` on the GUI thread with the field as stored or the store's error.
  using Writer = std::function<void(const std::string& value, const std::optional<std::string>& previousHash,
                                    SaveDone done)>;

  static constexpr int autosaveDelayMs = 300;
  static constexpr int savedMarkMs = 600;

  MetadataFieldSession(std::string key, std::int64_t configLimit, Writer writer, QObject* parent = nullptr);

  // The field as the tab last read it. The first call takes it over; later ones only while the
  // text is clean, idle and based on another version of the file.
  void syncFromSource(const MetadataField& source);
  // A person's edit: the text is written 0.3 s after the last one.
  void edit(std::string value);
  // "Save to disk": at once, when there is something writable.
  void saveNow();
  void reloadFromDisk();
  void discardEdits();
  // The card goes away: a clean or unwritable text stays as it is, a writable one is written now.
  void leave();

  const std::string& key() const { return key_; }
  const std::string& value() const { return value_; }
  const std::string& baseHash() const { return baseHash_; }
  const std::string& lastSavedContent() const { return lastSavedContent_; }
  const std::optional<Conflict>& conflict() const { return conflict_; }
  const std::optional<std::string>& saveError() const { return saveError_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  bool saving() const { return saving_; }
  bool flash() const { return flash_; }
  bool loadedInitial() const { return loadedInitial_; }
  bool canSave() const { return dirty() && !overLimit() && !saving_ && !conflict_; }

  std::int64_t limit() const;
  std::int64_t count() const;
  bool dirty() const { return value_ != lastSavedContent_; }
  bool overLimit() const { return count() > limit(); }
  bool nearLimit() const;
  std::optional<PendingEdit> pendingEdit() const;

 Q_SIGNALS:
  void changed();
  // A write succeeded; the tab clears the field's backfilled mark.
  void saved();

 private:
  struct QueuedWrite {
    std::string value;
    std::string baseHash;
  };
  void save();
  void pump();
  void finishWrite(SaveResult result);
  void takeSource(const MetadataField& source);
  void notify();

  std::string key_;
  std::int64_t configLimit_;
  Writer writer_;
  std::optional<MetadataField> source_;

  std::string value_;
  std::string baseHash_;
  std::string lastSavedContent_;
  std::optional<Conflict> conflict_;
  std::optional<std::string> saveError_;
  std::vector<std::string> warnings_;
  bool saving_ = false;
  bool flash_ = false;
  bool loadedInitial_ = false;

  // The save chain: writes queued in order, at most one running.
  std::deque<QueuedWrite> queue_;
  bool writing_ = false;
  int pending_ = 0;
  std::optional<std::string> chainedHash_;
  bool broken_ = false;

  QTimer* autosave_;
  std::optional<PendingEdit> reported_;
};

}  // namespace tw
