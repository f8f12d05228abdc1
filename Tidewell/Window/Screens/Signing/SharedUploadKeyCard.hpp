#pragma once
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QVBoxLayout;

namespace tw {

// Settings' card of the shared upload key: whether one is set up, where its keystore is and
// whether it is still there, which apps use it, its password on request, and creating, adopting,
// changing or forgetting it.
class SharedUploadKeyCard final : public QWidget {
 public:
  // Asks before forgetting the key; true: forget.
  using ConfirmForget = std::function<bool(QWidget* parent)>;
  explicit SharedUploadKeyCard(WindowContext context, QWidget* parent = nullptr, ConfirmForget confirm = {});
  ~SharedUploadKeyCard() override;

  // Reads the record again (off the GUI thread), hides the password and recounts the users.
  void reload();
  bool loaded() const { return loaded_; }
  const std::optional<SharedUploadKey>& key() const { return key_; }
  const std::vector<std::string>& usedBy() const { return usedBy_; }
  bool showPassword() const { return showPassword_; }
  QWidget* sheet() const { return sheet_; }

 private:
  struct Facts {
    std::optional<SharedUploadKey> key;
    std::optional<std::string> keyringProblem;
    bool keystoreExists = false;
  };
  void render();
  void openSheet(bool create);
  void forget();
  void checkFile();

  WindowContext context_;
  ConfirmForget confirm_;
  QVBoxLayout* layout_ = nullptr;
  bool loaded_ = false;
  std::optional<SharedUploadKey> key_;
  std::optional<std::string> keyringProblem_;
  bool keystoreExists_ = false;
  bool showPassword_ = false;
  std::vector<std::string> usedBy_;
  QPointer<QWidget> sheet_;
  std::uint64_t navigationObserver_ = 0;
  std::uint64_t reloads_ = 0;
};

}  // namespace tw
