#include "Tidewell/Window/Screens/Insights/CrashSectionModel.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Window/Screens/AppDetail/PromptHandoff.hpp"

namespace tw {

std::optional<std::chrono::system_clock::time_point> crashDate(const std::string& text) {
  if (auto parsed = ISODate::parse(text)) return parsed;
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(seconds) || seconds <= 0) return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
}

std::string crashAgeLabel(const std::optional<std::string>& text, std::chrono::system_clock::time_point now) {
  if (!text || text->empty()) return "—";
  const auto date = crashDate(*text);
  if (!date) return *text;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *date).count();
  const auto minutes = seconds / 60;
  if (minutes <= 0) return localized("just now");
  if (minutes <= 59) return localizedFormat("%lldm ago", {static_cast<long long>(minutes)});
  const auto hours = seconds / 3600;
  if (hours <= 23) return localizedFormat("%lldh ago", {static_cast<long long>(hours)});
  const auto dayCount = seconds / 86400;
  if (dayCount == 1) return localized("yesterday");
  if (dayCount >= 30) return text->substr(0, 10);
  return localizedFormat("%lldd ago", {static_cast<long long>(dayCount)});
}

std::string crashTimestampText(const std::optional<std::string>& text) {
  if (!text || text->empty()) return "—";
  const auto date = crashDate(*text);
  if (!date) return *text;
  std::string working = ISODate::parse(*text) ? *text : ISODate::string(*date);
  for (char& c : working)
    if (c == 'T') c = ' ';
  if (const auto dot = working.find('.'); dot != std::string::npos) return working.substr(0, dot) + " UTC";
  if (!working.empty() && working.back() == 'Z') return working.substr(0, working.size() - 1) + " UTC";
  return working;
}

bool crashIsAndroid(const std::string& platform) { return platform == "ANDROID"; }

CrashSectionModel::Deps CrashSectionModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.fetch = [weak](const std::string& appId, const std::filesystem::path& folder, std::int64_t range) {
    const auto held = weak.lock();
    if (!held || !held->crashesService) throw std::runtime_error(localized("The crash service is not running."));
    return held->crashesService->crashes(appId, folder, range);
  };
  deps.clearCache = [weak] {
    if (const auto held = weak.lock(); held && held->crashesService) held->crashesService->clearCache();
  };
  deps.diagnose = [weak](const AppSummary& app) {
    if (const auto held = weak.lock()) PromptHandoff::send(held, feature, app);
  };
  deps.inFlight = [weak](const std::string& key) {
    const auto held = weak.lock();
    return held && held->agentSendsInFlight().count(key) > 0;
  };
  deps.agentName = [weak]() -> std::string {
    const auto held = weak.lock();
    const auto config = held ? held->config() : std::nullopt;
    return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
  };
  deps.startHandoff = [weak](HandoffService::Request request, const AppSummary& app, const std::filesystem::path& folder) {
    const auto held = weak.lock();
    if (!held) throw std::runtime_error(localized("Tidewell is shutting down."));
    return held->startHandoff(std::move(request), app, folder);
  };
  deps.toastOk = [weak](const std::string& title) {
    if (const auto held = weak.lock(); held && held->toasts) held->toasts->show(ToastTone::ok, title, std::nullopt);
  };
  deps.offGui = std::move(offGui);
  return deps;
}

CrashSectionModel::CrashSectionModel(Deps deps, AppSummary app)
    : InsightModelBase(std::move(deps.offGui)), deps_(std::move(deps)), app_(std::move(app)) {}

std::size_t CrashSectionModel::totalCrashes() const {
  return data_ && data_->crashes ? data_->crashes->size() : 0;
}

std::vector<CrashItem> CrashSectionModel::visibleCrashes() const {
  if (!data_ || !data_->crashes) return {};
  const auto& crashes = *data_->crashes;
  if (expanded_ || crashes.size() <= collapsedRows) return crashes;
  return {crashes.begin(), crashes.begin() + collapsedRows};
}

void CrashSectionModel::appeared() {
  if (!data_ && !isLoading()) load();
}

void CrashSectionModel::load() { start(false); }

void CrashSectionModel::refresh() { start(true); }

void CrashSectionModel::start(bool clearFirst) {
  if (loadError_) {
    loadError_.reset();
    notify();
  }
  runLoad<Outcome>(
      [fetch = deps_.fetch, clear = clearFirst ? deps_.clearCache : nullptr, appId = app_.id,
       folder = std::filesystem::path(app_.path)]() -> Outcome {
        try {
          if (clear) clear();
          return {fetch(appId, folder, days), std::nullopt};
        } catch (const std::exception& error) {
          return {std::nullopt, std::string(error.what())};
        }
      },
      [this](Outcome outcome) {
        if (outcome.answer) {
          assign(data_, std::move(*outcome.answer));
        } else {
          assign(loadError_, std::move(*outcome.error));
        }
      },
      true);
}

void CrashSectionModel::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  notify();
}

void CrashSectionModel::select(std::optional<CrashItem> crash) {
  if (selected_ == crash) return;
  selected_ = std::move(crash);
  notify();
}

void CrashSectionModel::diagnose() {
  if (diagnoseInFlight() || !deps_.diagnose) return;
  deps_.diagnose(app_);
}

}  // namespace tw
