#pragma once
// One app's cached store and AdMob values in Tidewell beside the earlier tool's, with the rows
// that differ marked, and a Save JSON of the whole report.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TWDomain/Legacy/ParityReport.hpp"

namespace tw {

class ToastCenter;

class ParityReportSheet final : public QWidget {
 public:
  // Asks where to save, with a proposed file name; none: cancelled.
  using ChooseFile = std::function<std::optional<std::filesystem::path>(const std::string& proposedName)>;

  ParityReportSheet(ParityReport::Document doc, std::shared_ptr<ToastCenter> toasts, std::function<void()> dismiss,
                    ChooseFile chooseFile = {}, QWidget* parent = nullptr);

  // Writes the report's JSON in place of the file, whole or not at all; throws the write's error.
  static void writeReport(const ParityReport::Document& doc, const std::filesystem::path& target);

 private:
  void save();

  ParityReport::Document doc_;
  std::shared_ptr<ToastCenter> toasts_;
  std::function<void()> dismiss_;
  ChooseFile chooseFile_;
};

}  // namespace tw
