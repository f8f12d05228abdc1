#pragma once
// Takes the person to the "Keys & credentials" section of Settings, where the key files and the
// OAuth client file are chosen; placed where a read failed for want of one of them.
#include <QPushButton>

#include <memory>
#include <string>
#include <string_view>

namespace tw {

class NavigationModel;

class OpenCredentialsButton final : public QPushButton {
 public:
  // `gate` names the place that shows the button; it only forms the identifier.
  OpenCredentialsButton(std::string_view gate, const std::string& title, std::weak_ptr<NavigationModel> navigation,
                        QWidget* parent = nullptr);

  // "credentials-open-from-" + slug of the gate.
  static QString identifier(std::string_view gate);
  void openCredentials();

 private:
  std::weak_ptr<NavigationModel> navigation_;
};

}  // namespace tw
