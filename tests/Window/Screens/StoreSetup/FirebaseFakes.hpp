// A fake backend for the Firebase sheet's model: canned reads, scripted runner events, a real
// project lane, recorded toasts and lock lookups.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <tuple>

#include "TWDomain/ProjectLanes.hpp"
#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalModel.hpp"

namespace tw::testing {

using FirebaseToast = std::tuple<ToastTone, std::string, std::optional<std::string>>;

// Background work and GUI-thread tasks both wait in queues the test drains, so every
// interleaving a test needs (the sheet closing mid-run, a stop mid-creation) is spelled out.
struct FirebaseFakes {
  std::deque<std::function<void(std::stop_token)>> background;
  std::deque<std::function<void()>> main;
  std::vector<FirebaseToast> toasts;
  std::set<std::string> lockedPlatforms;
  std::vector<std::string> lockLookups;
  ProjectLanes lanes;
  std::chrono::milliseconds laneWait{5000};
  FirebaseStateResponse appState;
  int projectListCalls = 0;
  int accountListCalls = 0;
  AnalyticsAccountsResponse accounts{FirebaseListStatus::ok, {{"acc-1", "Main", std::nullopt}}, std::nullopt};
  std::vector<FlutterfireRunner::Request> provisionRequests;
  std::vector<JobEvent> provisionEvents{JobEvent::status("configure"), JobEvent::log(JobEvent::Stream::stdOut, "ok"),
                                        JobEvent::done(0)};
  std::vector<FirebaseCreateRunner::Request> createRequests;
  std::vector<JobEvent> createEvents{JobEvent::log(JobEvent::Stream::stdOut, "creating"), JobEvent::done(0)};
  std::optional<std::string> createdID = std::string("weather-prod");
  std::function<void()> whileToolsAreChecked;

  FirebaseCliStatus cli;
  FirebaseProjectsResponse projects{FirebaseListStatus::ok, {{"weather-prod", "Weather", {}, {}}}, std::nullopt};

  FirebaseFakes() {
    appState.platforms = {"android", "ios"};
    cli.firebase = "/usr/bin/firebase";
    cli.flutter = "/usr/bin/flutter";
    cli.flutterfire.status = "ok";
    cli.pod.status = "ok";
    cli.xcodeproj.status = "ok";
  }

  static AppSummary app() {
    AppSummary summary;
    summary.id = "weather";
    summary.path = "/projects/weather";
    summary.name = "Weather Now";
    return summary;
  }

  FirebaseModalBackend backend() {
    FirebaseModalBackend fake;
    fake.appState = [this](const std::filesystem::path& dir) {
      EXPECT_EQ(dir, "/projects/weather");
      return appState;
    };
    fake.cliStatus = [this] {
      if (whileToolsAreChecked) whileToolsAreChecked();
      return cli;
    };
    fake.listProjects = [this] {
      ++projectListCalls;
      return projects;
    };
    fake.listAnalyticsAccounts = [this] {
      ++accountListCalls;
      return accounts;
    };
    fake.deployRunning = [this](const std::string& appID, const std::string& platform) {
      EXPECT_EQ(appID, "weather");
      lockLookups.push_back(platform);
      return lockedPlatforms.count(platform) > 0;
    };
    fake.withTreeLane = [this](const std::string& appID, std::chrono::milliseconds timeout,
                               const std::function<void()>& body, std::stop_token stop) {
      EXPECT_EQ(timeout, std::chrono::seconds(600));
      lanes.withLane({appID, ProjectLanes::Lane::tree()}, laneWait, body, std::move(stop));
    };
    fake.provision = [this](const FlutterfireRunner::Request& request, const FirebaseModalBackend::Emit& emit,
                            std::stop_token) {
      EXPECT_TRUE(lanes.isHeld("weather", ProjectLanes::Lane::tree()));
      provisionRequests.push_back(request);
      for (const auto& event : provisionEvents) emit(event);
    };
    fake.reactivate = [](const FirebaseModalBackend::Emit& emit, std::stop_token) {
      emit(JobEvent::log(JobEvent::Stream::stdOut, "activated"));
      emit(JobEvent::done(0));
    };
    fake.create = [this](const FirebaseCreateRunner::Request& request, const FirebaseModalBackend::Emit& emit,
                         std::stop_token) {
      createRequests.push_back(request);
      for (const auto& event : createEvents) emit(event);
      return createdID;
    };
    fake.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts.emplace_back(tone, title, detail);
    };
    fake.background = [this](std::function<void(std::stop_token)> work) { background.push_back(std::move(work)); };
    fake.toMain = [this](std::function<void()> task) { main.push_back(std::move(task)); };
    return fake;
  }

  // Runs whatever is queued, off and on the "GUI thread", until both queues are empty.
  void settle() {
    while (!background.empty() || !main.empty()) {
      while (!background.empty()) {
        auto work = std::move(background.front());
        background.pop_front();
        work({});
      }
      while (!main.empty()) {
        auto task = std::move(main.front());
        main.pop_front();
        task();
      }
    }
  }

};

}  // namespace tw::testing
