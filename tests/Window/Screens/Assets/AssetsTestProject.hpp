// A Flutter project's store images, drawn by the test as small PNGs, and the app summary that
// names it; shared by the Assets tab's model and widget tests.
#pragma once
#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw::testing {

struct AssetsTestProject {
  std::filesystem::path root;

  // A real image of that size; the colour tells tests' screenshots apart.
  std::filesystem::path image(const std::string& relative, int width, int height,
                              QColor colour = QColor(40, 120, 200)) const {
    const auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    picture.save(QString::fromStdString(path.string()), "PNG");
    return path;
  }
  void write(const std::string& relative, const std::string& text) const {
    const auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  bool exists(const std::string& relative) const { return std::filesystem::exists(root / relative); }

  // Android phone screenshots of a valid size under store-assets.
  void phoneScreenshots(const std::vector<std::string>& names) const {
    for (const auto& name : names) image("store-assets/screenshots/phone/" + name, 540, 960);
  }
  void publishedPhone(const std::string& locale, const std::vector<std::string>& names) const {
    for (const auto& name : names) {
      image("android/fastlane/metadata/android/" + locale + "/images/phoneScreenshots/" + name, 540, 960);
    }
  }

  AppSummary app(std::vector<Platform> platforms = {Platform::android, Platform::ios}) const {
    AppSummary summary;
    summary.id = "alpha";
    summary.name = "Alpha";
    summary.path = root.string();
    summary.platforms = std::move(platforms);
    summary.iosBundleId = "com.example.alpha";
    return summary;
  }
};

}  // namespace tw::testing
