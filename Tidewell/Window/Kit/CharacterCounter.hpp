#pragma once
// "28/30" beside a store field: the count as the store counts it (Unicode scalars, trailing line
// breaks dropped; never UTF-16 units, which count an emoji as two), red over the limit, orange
// near it (above 90 %), secondary otherwise.
#include <string>

#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

class CharacterCounter final : public PlainLabel {
 public:
  enum class Level { normal, nearLimit, overLimit };

  explicit CharacterCounter(std::int64_t limit, QWidget* parent = nullptr);

  void setText(const std::string& value);
  void setLimit(std::int64_t limit);
  Level level() const { return level_; }
  std::int64_t count() const { return count_; }

  static Level levelOf(std::int64_t count, std::int64_t limit);

 private:
  void refresh();

  std::int64_t limit_;
  std::int64_t count_ = 0;
  Level level_ = Level::normal;
};

}  // namespace tw
