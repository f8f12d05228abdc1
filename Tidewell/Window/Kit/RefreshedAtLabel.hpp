#pragma once
// "updated 10:42 · 3m ago": when the shown data was fetched and how long ago, kept current by the
// shared age ticker. The stamp is the time alone on the same day, the date and time otherwise.
#include <chrono>
#include <string>

#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

class AgeTicker;

class RefreshedAtLabel final : public PlainLabel {
 public:
  explicit RefreshedAtLabel(std::chrono::system_clock::time_point refreshedAt, QWidget* parent = nullptr,
                            AgeTicker* ticker = nullptr);

  void setRefreshedAt(std::chrono::system_clock::time_point refreshedAt);

  static std::string stamp(std::chrono::system_clock::time_point refreshedAt, std::chrono::system_clock::time_point now);
  static std::string textAt(std::chrono::system_clock::time_point refreshedAt, std::chrono::system_clock::time_point now);

 private:
  void refresh();

  std::chrono::system_clock::time_point refreshedAt_;
  AgeTicker* ticker_;
};

}  // namespace tw
