// A review inbox model over a real project folder with the store and the agent faked: work meant
// for another thread runs at once, delays wait in a list until the test lets time pass.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModalModel.hpp"

namespace tw::testing {

struct Toast {
  ToastTone tone;
  std::string title;
  std::optional<std::string> detail;
};

inline ReviewInboxItem review(std::string id, std::string body, std::vector<std::string> variations = {}) {
  ReviewInboxItem item;
  item.reviewId = std::move(id);
  item.body = std::move(body);
  item.variations = std::move(variations);
  return item;
}

class ReviewInboxModelFixture {
 public:
  ReviewInboxModelFixture() {
    char pattern[] = "/tmp/tw-inbox-XXXXXX";
    if (::mkdtemp(pattern)) root = pattern;
  }
  ~ReviewInboxModelFixture() { std::filesystem::remove_all(root); }

  ReviewInboxModalModel::Deps deps() {
    ReviewInboxModalModel::Deps deps;
    deps.projectRoot = [this](const std::string&) -> std::optional<std::filesystem::path> {
      if (!hasRoot) return std::nullopt;
      return root;
    };
    deps.app = [](const std::string&) { return std::optional<AppSummary>(); };
    deps.fetchInbox = [this](const std::filesystem::path&, const std::string& platform) {
      ++fetches;
      if (fetchFailure) throw std::runtime_error(*fetchFailure);
      ReviewInboxFetchResponse response;
      response.platform = platform;
      response.reviews = fetched;
      response.note = note;
      return response;
    };
    deps.submitInbox = [this](const std::filesystem::path&, const std::string&, const std::string& platform,
                              const ReviewInboxModalModel::Items& items) {
      submitted.push_back(items);
      if (submitFailure) throw std::runtime_error(*submitFailure);
      SubmitReviewInboxResponse response;
      response.platform = platform;
      for (const auto& [id, text] : items) {
        const auto refused = refusals.find(id);
        BatchReplyResult result;
        result.reviewId = id;
        result.ok = refused == refusals.end();
        if (!result.ok) result.error = refused->second;
        (result.ok ? response.submitted : response.failed) += 1;
        response.results.push_back(result);
      }
      return response;
    };
    deps.startHandoff = [this](const HandoffService::Request& request, const std::optional<AppSummary>&,
                               const std::filesystem::path&) {
      requests.push_back(request);
      if (keepRunningHandoff) throw AppServices::HandoffTakeoverDeclined(request.feature);
      if (handoffFailure) throw std::runtime_error(*handoffFailure);
    };
    deps.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts.push_back({tone, title, detail});
    };
    deps.agentName = [this] { return agentName; };
    deps.offGui = [this](std::function<std::function<void()>(std::stop_token)> work) {
      auto job = [work = std::move(work)] {
        if (auto continuation = work(std::stop_token())) continuation();
      };
      if (holdWork) held.push_back(std::move(job)); else job();
    };
    deps.after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      delayed.push_back({clock + delay, std::move(task)});
    };
    deps.now = [this] { return clock; };
    return deps;
  }

  std::unique_ptr<ReviewInboxModalModel> make(std::string platform, std::vector<ReviewInboxItem> reviews = {}) {
    return std::make_unique<ReviewInboxModalModel>(deps(), "shop", std::move(platform), std::move(reviews));
  }

  // Runs the delayed tasks that are due one after another, moving the clock to each.
  void pass(std::chrono::nanoseconds span) {
    const auto end = clock + span;
    while (!delayed.empty()) {
      const auto first = std::min_element(delayed.begin(), delayed.end(),
                                           [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
      if (first->due > end) break;
      auto next = std::move(*first);
      delayed.erase(first);
      clock = std::max(clock, next.due);
      next.task();
    }
    clock = end;
  }

  void release() {
    auto jobs = std::move(held);
    held.clear();
    for (auto& job : jobs) job();
  }

  void stageDrafts(const std::string& platform, const std::vector<ReviewInboxItem>& reviews, bool done = true) {
    const CSReviewInbox inbox(root);
    inbox.stage(platform, reviews);
    if (done) inbox.writeDone("2026-01-01T00:00:00Z");
  }

  struct Delayed {
    std::chrono::nanoseconds due;
    std::function<void()> task;
  };
  std::filesystem::path root;
  bool hasRoot = true;
  std::vector<ReviewInboxItem> fetched;
  std::optional<std::string> note;
  std::optional<std::string> fetchFailure, submitFailure, handoffFailure;
  std::map<std::string, std::string> refusals;
  bool keepRunningHandoff = false;
  // Holds the off-GUI work until release(), to look at the model while it is in flight.
  bool holdWork = false;
  std::vector<std::function<void()>> held;
  std::string agentName = "Claude";
  int fetches = 0;
  std::vector<ReviewInboxModalModel::Items> submitted;
  std::vector<HandoffService::Request> requests;
  std::vector<Toast> toasts;
  std::vector<Delayed> delayed;
  std::chrono::nanoseconds clock{0};
};

}  // namespace tw::testing
