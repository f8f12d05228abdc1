#include "TWDomain/Assets/LauncherIconTables.hpp"

#include <map>

namespace tw::launcher_tables {

const std::vector<std::pair<std::string, std::int64_t>>& androidDensities() {
  static const std::vector<std::pair<std::string, std::int64_t>> table{
      {"mipmap-mdpi", 48}, {"mipmap-hdpi", 72}, {"mipmap-xhdpi", 96}, {"mipmap-xxhdpi", 144}, {"mipmap-xxxhdpi", 192}};
  return table;
}

const std::vector<std::pair<std::string, std::string>>& androidIconKinds() {
  static const std::vector<std::pair<std::string, std::string>> table{
      {"primary", "ic_launcher.png"}, {"round", "ic_launcher_round.png"}, {"foreground", "ic_launcher_foreground.png"}};
  return table;
}

const std::vector<IosIcon>& iosIconGroups() {
  static const std::vector<IosIcon> table{
      {"iPhone", "Icon-App-20x20@2x.png", 40},       {"iPhone", "Icon-App-20x20@3x.png", 60},
      {"iPhone", "Icon-App-29x29@2x.png", 58},       {"iPhone", "Icon-App-29x29@3x.png", 87},
      {"iPhone", "Icon-App-40x40@2x.png", 80},       {"iPhone", "Icon-App-40x40@3x.png", 120},
      {"iPhone", "Icon-App-60x60@2x.png", 120},      {"iPhone", "Icon-App-60x60@3x.png", 180},
      {"iPad", "Icon-App-20x20@1x.png", 20},         {"iPad", "Icon-App-29x29@1x.png", 29},
      {"iPad", "Icon-App-40x40@1x.png", 40},         {"iPad", "Icon-App-50x50@1x.png", 50},
      {"iPad", "Icon-App-50x50@2x.png", 100},        {"iPad", "Icon-App-57x57@1x.png", 57},
      {"iPad", "Icon-App-57x57@2x.png", 114},        {"iPad", "Icon-App-72x72@1x.png", 72},
      {"iPad", "Icon-App-72x72@2x.png", 144},        {"iPad", "Icon-App-76x76@1x.png", 76},
      {"iPad", "Icon-App-76x76@2x.png", 152},        {"iPad", "Icon-App-83.5x83.5@2x.png", 167},
      {"App Store", "Icon-App-1024x1024@1x.png", 1024},
  };
  return table;
}

const std::vector<std::pair<std::string, std::int64_t>>& iosIconFiles() {
  static const std::vector<std::pair<std::string, std::int64_t>> table = [] {
    std::map<std::string, std::int64_t> sizes;
    for (const IosIcon& icon : iosIconGroups()) sizes[icon.file] = icon.pixels;
    std::vector<std::pair<std::string, std::int64_t>> ordered;
    for (const char* file :
         {"Icon-App-20x20@1x.png", "Icon-App-20x20@2x.png", "Icon-App-20x20@3x.png", "Icon-App-29x29@1x.png",
          "Icon-App-29x29@2x.png", "Icon-App-29x29@3x.png", "Icon-App-40x40@1x.png", "Icon-App-40x40@2x.png",
          "Icon-App-40x40@3x.png", "Icon-App-50x50@1x.png", "Icon-App-50x50@2x.png", "Icon-App-57x57@1x.png",
          "Icon-App-57x57@2x.png", "Icon-App-60x60@2x.png", "Icon-App-60x60@3x.png", "Icon-App-72x72@1x.png",
          "Icon-App-72x72@2x.png", "Icon-App-76x76@1x.png", "Icon-App-76x76@2x.png", "Icon-App-83.5x83.5@2x.png",
          "Icon-App-1024x1024@1x.png"})
      ordered.emplace_back(file, sizes.at(file));
    return ordered;
  }();
  return table;
}

const std::vector<std::pair<std::string, std::int64_t>>& webIconFiles() {
  static const std::vector<std::pair<std::string, std::int64_t>> table{
      {"Icon-192.png", 192}, {"Icon-512.png", 512}, {"Icon-maskable-192.png", 192}, {"Icon-maskable-512.png", 512}};
  return table;
}

const std::vector<std::pair<std::string, std::int64_t>>& macosIconFiles() {
  static const std::vector<std::pair<std::string, std::int64_t>> table{
      {"app_icon_16.png", 16},   {"app_icon_32.png", 32},   {"app_icon_64.png", 64},     {"app_icon_128.png", 128},
      {"app_icon_256.png", 256}, {"app_icon_512.png", 512}, {"app_icon_1024.png", 1024}};
  return table;
}

}  // namespace tw::launcher_tables
