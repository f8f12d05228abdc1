#pragma once
// One doctor check: a header button (status icon, label, duration, badge, chevron) that opens a
// panel with the detail, the fix link, the fix command and, for some checks, a settings button.
#include <QWidget>

#include <functional>
#include <string>

#include "TWDomain/Doctor/DoctorReport.hpp"

class QPushButton;

namespace tw {

class DisclosureChevron;

class DoctorProbeRow final : public QWidget {
 public:
  struct Actions {
    std::function<void(const std::string& anchor)> openSettings;
    std::function<void(const std::string& url)> openLink;
    std::function<void(const std::string& message)> terminalFailed;
  };

  DoctorProbeRow(const DoctorProbe& probe, bool open, Actions actions, QWidget* parent = nullptr);

  bool isOpen() const { return open_; }
  // Flips the panel; a row without details stays as it is.
  void toggle();
  QPushButton* header() const { return header_; }
  QWidget* panel() const { return panel_; }

 private:
  QWidget* buildPanel(const DoctorProbe& probe, const Actions& actions);

  DoctorProbe probe_;
  Actions actions_;
  bool details_ = false;
  bool open_;
  QPushButton* header_;
  DisclosureChevron* chevron_ = nullptr;
  QWidget* panel_ = nullptr;
};

}  // namespace tw
