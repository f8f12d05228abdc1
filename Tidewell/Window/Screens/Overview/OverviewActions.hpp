#pragma once
#include <functional>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"

namespace tw {

// What the Overview asks its host screen to do: switch tabs and open the set-up sheets.
struct OverviewActions {
  std::function<void(DetailTab, std::optional<Platform>)> openTab;
  std::function<void()> firebase;
  std::function<void()> admobFull;
  std::function<void()> admobIos;
  std::function<void(const std::string& feature)> admobRefresh;
  std::function<void()> reviewPrompt;
  std::function<void()> wireAndroidSigning;
  std::function<void()> wireIosSigning;
  std::function<void()> auditIos;
  std::function<void()> shipToIos;
  std::function<void()> syncAsc;
  std::function<void()> registerAsc;
  std::function<void(const std::string& manualStepKind)> manualStep;
};

}  // namespace tw
