#pragma once
// The state behind the shared upload key sheet: create a new upload keystore with keytool, or
// adopt one that exists, then save it as the portfolio's shared key. Lives on the GUI thread;
// file, keyring and keytool work runs off it. The passwords leave it only for the signing service
// and the keyring.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/Signing/SharedUploadKey.hpp"

namespace tw {

class AppServices;

class SharedUploadKeyForm {
 public:
  enum class Mode { create, adopt };
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  using Keytool = std::function<SigningService::KeytoolRunner(std::optional<std::string> searchPath)>;
  struct Deps {
    std::shared_ptr<AppServices> services;
    OffGui offGui;
    Keytool keytool = [](std::optional<std::string> path) { return SigningService::KeytoolRunner::live(std::move(path)); };
  };
  using Observer = std::function<void()>;

  SharedUploadKeyForm(Deps deps, Mode mode);

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  Mode mode() const { return mode_; }
  const std::string& keystorePath() const { return keystorePath_; }
  const std::string& alias() const { return alias_; }
  const std::string& holderName() const { return holderName_; }
  const std::string& password() const { return password_; }
  const std::string& confirm() const { return confirm_; }
  const std::string& keyPassword() const { return keyPassword_; }
  bool savedPassword() const { return savedPassword_; }
  bool working() const { return working_; }
  const std::optional<std::string>& error() const { return error_; }
  bool hydrated() const { return hydrated_; }

  void setMode(Mode mode);
  void setKeystorePath(const std::string& value);
  void setAlias(const std::string& value);
  void setHolderName(const std::string& value);
  void setPassword(const std::string& value);
  void setConfirm(const std::string& value);
  void setKeyPassword(const std::string& value);
  void setSavedPassword(bool value);

  // Create mode: the first problem of the inputs; none also while the inputs are being looked at.
  std::optional<std::string> createProblem() const;
  // The problem line shows once a password is typed or the path names an existing file.
  bool showsProblem() const;
  // Whether a file (not a folder) is at the typed path; none until it has been looked at.
  std::optional<bool> existingFile() const;
  bool canSubmit() const;
  std::string primaryTitle() const;

  // Fills the proposed location (create mode) and the holder name, once unless forced.
  void hydrate(bool force = false);
  // Creates or adopts, saves the key and records its folder as the default; `saved` hears of a
  // success (the toast is shown already), an error stays in the form.
  void submit(std::function<void(const SharedUploadKey&)> saved);

  // The portfolio roots, the scanned apps and their canonical paths.
  std::vector<std::string> rootPaths() const;

 private:
  struct Facts {
    std::string path, alias, password, confirm;
    bool existingFile = false;
    std::optional<std::string> problem;
  };
  void inputsChanged();
  void notify();
  template <class Value>
  bool store(Value& field, const Value& value) {
    if (field == value) return false;
    field = value;
    return true;
  }

  Deps deps_;
  Mode mode_;
  std::string keystorePath_;
  std::string alias_ = SharedUploadKeyService::defaultAlias;
  std::string holderName_;
  std::string password_;
  std::string confirm_;
  std::string keyPassword_;
  bool savedPassword_ = false;
  bool working_ = false;
  std::optional<std::string> error_;
  bool hydrated_ = false;
  std::optional<Facts> facts_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
