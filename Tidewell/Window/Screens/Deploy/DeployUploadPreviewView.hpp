#pragma once
// The read-only panel of an Android deploy confirmation that sums up what lands on Play Console:
// the track (and rollout), the app bundle, and one line per metadata locale.
#include "Tidewell/Window/Kit/TintedPanel.hpp"

namespace tw {

class PlainLabel;
struct DeployUploadPreview;

class DeployUploadPreviewView final : public TintedPanel {
 public:
  explicit DeployUploadPreviewView(QWidget* parent = nullptr);

  void setPreview(const DeployUploadPreview& preview);

 private:
  PlainLabel* track_;
  PlainLabel* aab_;
  PlainLabel* locales_;
};

}  // namespace tw
