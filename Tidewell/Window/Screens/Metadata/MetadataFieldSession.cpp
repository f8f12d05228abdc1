#include "Tidewell/Window/Screens/Metadata/MetadataFieldSession.hpp"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace tw {

MetadataFieldSession::MetadataFieldSession(std::string key, std::int64_t configLimit, Writer writer, QObject* parent)
    : QObject(parent), key_(std::move(key)), configLimit_(configLimit), writer_(std::move(writer)) {
  autosave_ = new QTimer(this);
  autosave_->setSingleShot(true);
  autosave_->setInterval(autosaveDelayMs);
  connect(autosave_, &QTimer::timeout, this, [this] {
    if (dirty() && !overLimit() && !conflict_) save();
  });
}

std::int64_t MetadataFieldSession::limit() const {
  if (source_ && source_->limit > 0) return source_->limit;
  return configLimit_;
}

std::int64_t MetadataFieldSession::count() const { return MetadataField::charCount(value_); }

bool MetadataFieldSession::nearLimit() const {
  const auto threshold = static_cast<std::int64_t>(static_cast<double>(limit()) * 0.9);
  return !overLimit() && count() > threshold;
}

std::optional<MetadataFieldSession::PendingEdit> MetadataFieldSession::pendingEdit() const {
  if (!loadedInitial_) return std::nullopt;
  if (dirty() && conflict_) return PendingEdit::conflict;
  if (dirty() && overLimit()) return PendingEdit::overLimit;
  if (dirty() || saving_) return PendingEdit::saving;
  return std::nullopt;
}

void MetadataFieldSession::takeSource(const MetadataField& source) {
  value_ = source.content;
  lastSavedContent_ = source.content;
  baseHash_ = source.hash;
  warnings_ = source.warnings;
}

void MetadataFieldSession::syncFromSource(const MetadataField& source) {
  const bool first = !loadedInitial_;
  const bool sameVersion = source_ && source_->hash == source.hash;
  source_ = source;
  if (first) {
    takeSource(source);
    loadedInitial_ = true;
    notify();
    return;
  }
  if (sameVersion || saving_ || baseHash_ == source.hash || dirty()) return;
  takeSource(source);
  notify();
}

void MetadataFieldSession::edit(std::string value) {
  if (!loadedInitial_ || value == value_) return;
  value_ = std::move(value);
  if (dirty() && !overLimit() && !conflict_) {
    autosave_->start();
  } else {
    autosave_->stop();
  }
  notify();
}

void MetadataFieldSession::saveNow() {
  if (!canSave()) return;
  autosave_->stop();
  save();
}

void MetadataFieldSession::leave() {
  if (!loadedInitial_ || !dirty() || overLimit() || conflict_) return;
  autosave_->stop();
  // Already queued with this very text: nothing more to write.
  if (!queue_.empty() && queue_.back().value == value_) return;
  save();
}

void MetadataFieldSession::reloadFromDisk() {
  if (!conflict_) return;
  value_ = conflict_->diskContent;
  lastSavedContent_ = conflict_->diskContent;
  baseHash_ = conflict_->currentHash;
  conflict_.reset();
  saveError_.reset();
  autosave_->stop();
  notify();
}

void MetadataFieldSession::discardEdits() {
  if (source_) takeSource(*source_);
  conflict_.reset();
  saveError_.reset();
  autosave_->stop();
  notify();
}

void MetadataFieldSession::save() {
  saving_ = true;
  saveError_.reset();
  queue_.push_back({value_, baseHash_});
  ++pending_;
  notify();
  pump();
}

void MetadataFieldSession::pump() {
  while (!writing_ && !queue_.empty()) {
    QueuedWrite write = std::move(queue_.front());
    queue_.pop_front();
    if (broken_) {
      // A write before it failed: none behind it may touch a file whose hash it never saw.
      if (--pending_ == 0) {
        chainedHash_.reset();
        broken_ = false;
      }
      saving_ = pending_ != 0;
      notify();
      continue;
    }
    std::optional<std::string> previous = chainedHash_ ? *chainedHash_ : write.baseHash;
    if (previous && previous->empty()) previous.reset();
    writing_ = true;
    writer_(write.value, previous, [self = QPointer<MetadataFieldSession>(this)](SaveResult result) {
      if (self) self->finishWrite(std::move(result));
    });
  }
}

void MetadataFieldSession::finishWrite(SaveResult result) {
  writing_ = false;
  if (const auto* field = std::get_if<MetadataField>(&result)) {
    chainedHash_ = field->hash;
  } else {
    broken_ = true;
  }
  if (--pending_ == 0) {
    chainedHash_.reset();
    broken_ = false;
  }
  saving_ = pending_ != 0;
  if (const auto* field = std::get_if<MetadataField>(&result)) {
    baseHash_ = field->hash;
    lastSavedContent_ = field->content;
    warnings_ = field->warnings;
    flash_ = true;
    QTimer::singleShot(savedMarkMs, this, [this] {
      if (!flash_) return;
      flash_ = false;
      notify();
    });
    Q_EMIT saved();
  } else {
    const auto& error = std::get<MetadataError>(result);
    if (error.kind() == MetadataError::Kind::conflict) {
      conflict_ = Conflict{error.currentHash(), error.diskContent()};
      autosave_->stop();
    } else {
      saveError_ = error.description();
    }
  }
  notify();
  pump();
}

void MetadataFieldSession::notify() { Q_EMIT changed(); }

}  // namespace tw
