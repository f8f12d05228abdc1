// The reply model's collaborators faked over a real project folder: the hand-off service records
// starts in a variable, the skill is the test writing the hand-off files, delays wait in a list.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplyModel.hpp"
#include "tests/Window/Screens/Reviews/ReviewInboxModelFixture.hpp"

namespace tw::testing {

class ReviewReplyFixture {
 public:
  ReviewReplyFixture() {
    char pattern[] = "/tmp/tw-reply-XXXXXX";
    if (::mkdtemp(pattern)) root_ = pattern;
    app_.id = "shop";
    app_.path = root_.string();
    app_.platforms = {Platform::android, Platform::ios};
  }
  ~ReviewReplyFixture() { std::filesystem::remove_all(root_); }

  std::unique_ptr<ReviewReplyModel> make(std::optional<Platform> platform = std::nullopt) {
    return std::make_unique<ReviewReplyModel>(deps(CSMarkerKind::reviewReply), app_, platform);
  }

  // A start clears the marker files of `kind`, as the hand-off service does.
  ReviewReplyModel::Deps deps(CSMarkerKind kind) {
    ReviewReplyModel::Deps deps;
    deps.startHandoff = [this, kind](const HandoffService::Request& request, const AppSummary&, const std::filesystem::path&) {
      requests_.push_back(request);
      if (keepRunning_) throw AppServices::HandoffTakeoverDeclined(request.feature);
      if (failure_) throw std::runtime_error(*failure_);
      store().clear(kind);
      lastStart_ = ReviewReplyModel::Instant(std::chrono::seconds(requests_.size()));
    };
    deps.recentStart = [this](const std::filesystem::path&) { return lastStart_; };
    deps.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts_.push_back({tone, title, detail});
    };
    deps.copyToClipboard = [this](const std::string& text) { clipboard_ = text; };
    deps.offGui = [this](std::function<std::function<void()>(std::stop_token)> work) {
      auto job = [work = std::move(work)] {
        if (auto continuation = work(std::stop_token())) continuation();
      };
      if (holdWork_) held_.push_back(std::move(job)); else job();
    };
    deps.background = [](std::function<void()> work) { work(); };
    deps.after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      delayed_.push_back({clock_ + delay, std::move(task)});
    };
    deps.now = [this] { return clock_; };
    return deps;
  }

  CSMarkerStore store() const { return CSMarkerStore{root_}; }

  // The skill's side: the reply, its history line, and the done marker last.
  void skillAnswers(const std::string& markdown) {
    store().writeMarkdown(CSMarkerKind::reviewReply, markdown);
    store().appendHistory(CSMarkerKind::reviewReply, {{"ts", JSONValue("2026-12-17T10:00:00Z")}, {"output", JSONValue(markdown)}});
    store().writeDone(CSMarkerKind::reviewReply, "review-reply", "2026-12-17T10:00:00Z", {});
  }

  void pass(std::chrono::nanoseconds span) {
    const auto end = clock_ + span;
    while (!delayed_.empty()) {
      const auto first = std::min_element(delayed_.begin(), delayed_.end(),
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
      if (first->first > end) break;
      auto task = std::move(first->second);
      clock_ = std::max(clock_, first->first);
      delayed_.erase(first);
      task();
    }
    clock_ = end;
  }

  std::filesystem::path root_;
  AppSummary app_;
  std::vector<HandoffService::Request> requests_;
  bool keepRunning_ = false;
  std::optional<std::string> failure_;
  std::optional<ReviewReplyModel::Instant> lastStart_;
  std::vector<Toast> toasts_;
  std::string clipboard_;
  bool holdWork_ = false;
  std::vector<std::function<void()>> held_;
  std::vector<std::pair<std::chrono::nanoseconds, std::function<void()>>> delayed_;
  std::chrono::nanoseconds clock_{0};
};

}  // namespace tw::testing
