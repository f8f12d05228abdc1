#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class AppServices;

// Registers one app's bundle id (the Appfile's) in the Apple Developer portal and tells whether an
// App Store Connect listing exists for it. Lives on the GUI thread; the project facts are read and
// the request is sent off it.
class RegisterAscBundleModel : public std::enable_shared_from_this<RegisterAscBundleModel> {
 public:
  // What the project and the configuration said when the sheet opened.
  struct Facts {
    std::optional<std::string> bundleID;  // the Xcode project's
    bool ascKeyConfigured = false;
    bool appfilePresent = false;
    std::optional<std::string> appfileBundleID;  // as written
  };
  struct Backend {
    // The configured key glob (none without a configuration) and the key file it finds.
    std::function<std::optional<std::string>()> keyGlob;
    std::function<std::optional<std::string>(const std::optional<std::string>& glob)> resolveKey;
    // Blocking; throws with a readable sentence.
    std::function<RegisterAscAppResult(const std::string& keyPath, const std::string& bundleId,
                                       const std::string& label)>
        registerBundle;
    // After success: the app's App Store Connect state refreshed, then the portfolio rescanned.
    std::function<void(const std::string& bundleId)> refreshAfter;
    std::function<void(ToastTone tone, const std::string& title, const std::optional<std::string>& detail)> toast;
    std::function<void(std::function<void(std::stop_token)> work)> background;
    std::function<void(std::function<void()> task)> toMain;

    static Backend over(const std::shared_ptr<AppServices>& services);
    // Reads the Xcode project, the Appfile and the key; blocking.
    static Facts readFacts(const Backend& backend, const AppSummary& app);
  };
  enum class Field { bundleIdName, registering, result, errorDetail };
  using Observer = std::function<void(Field)>;

  static constexpr std::size_t labelLimit = 80;

  RegisterAscBundleModel(Backend backend, AppSummary app, Facts facts);

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const Facts& facts() const { return facts_; }
  const std::string& bundleIdName() const { return bundleIdName_; }
  bool registering() const { return registering_; }
  const std::optional<RegisterAscAppResult>& result() const { return result_; }
  const std::optional<std::string>& errorDetail() const { return errorDetail_; }
  void setBundleIdName(std::string name);

  static std::size_t characterCount(const std::string& text);
  static std::string keySetupHint();
  bool isNameValid() const;
  std::optional<std::string> blocker() const;
  bool canRegister() const;
  std::optional<std::string> displayBundleId() const;
  std::optional<std::pair<std::string, std::string>> bundleIdMismatch() const;

  void registerBundle();
  void announceResult();

 private:
  void notify(Field field);
  template <class T>
  void assign(T& slot, T value, Field field) {
    if (slot == value) return;
    slot = std::move(value);
    notify(field);
  }

  Backend backend_;
  AppSummary app_;
  Facts facts_;
  std::string bundleIdName_;
  bool registering_ = false;
  std::optional<RegisterAscAppResult> result_;
  std::optional<std::string> errorDetail_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
