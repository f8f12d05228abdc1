#pragma once
#include <QDialog>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

// Asks whether tovrik's configuration replaces config.json. Only its two buttons end it: the
// container clears the offer and the root view closes the sheet.
class FirstRunImportSheet final : public QDialog {
 public:
  FirstRunImportSheet(WindowContext context, const AppServices::ImportOffer& offer, QWidget* parent);

 protected:
  void reject() override;  // Escape and the window's close button do not dismiss it

 private:
  void answer(bool import);

  WindowContext context_;
  bool isFirstRun_;
};

}  // namespace tw
