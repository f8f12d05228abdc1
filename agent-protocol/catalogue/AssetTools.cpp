#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

std::vector<ToolDescriptor> assetTools() {
  using C = CommandCatalog;
  const std::vector<std::string> appAndSlot{"appId", "slot"};
  const std::vector<std::string> appAndLocale{"appId", "locale"};
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "assets_get", "Read store assets",
      "Source and published screenshot/icon slots with dimension checks against the store specs, launcher-icon "
      "state and feature-tour runs.",
      {C::appIdParam(), C::platformParam(), C::localeOrAllParam(),
       C::includeParam({"source", "published", "specs", "launcher_icons", "feature_tours"},
                       "Sections to include; omit for all.")},
      "R", ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "assets_upload", "Upload source images",
      "Copy PNG/JPG files into a source slot with the dimension pre-check and per-file error accumulation.",
      {C::appIdParam(), C::platformParam(),
       param::text("slot", "Asset slot id (e.g. phoneScreenshots, iphone67, icon).", true),
       param::textList("files", "Absolute paths of png/jpg/jpeg files.", true), C::localeOrAllParam(),
       param::integer("index", "Seat index to place the (single) file at.", false, 0.0)},
      "W", ToolProfile::core, {.positionals = appAndSlot, .mutation = "assets"}));

  tools.push_back(C::makeDescriptor(
      "assets_reorder", "Reorder a slot", "Swap two seats in a source slot.",
      {C::appIdParam(), C::platformParam(), param::text("slot", "Asset slot id.", true), C::localeOrAllParam(),
       param::integer("fromIndex", "Seat to move.", true, 0.0),
       param::integer("toIndex", "Destination seat.", true, 0.0)},
      "W", ToolProfile::full, {.positionals = appAndSlot, .mutation = "assets"}));

  tools.push_back(C::makeDescriptor(
      "assets_delete", "Delete assets", "Delete one file or a whole slot, in the source or the published tree.",
      {C::appIdParam(), C::platformParam(), param::text("slot", "Asset slot id.", true),
       param::text("filename", "File to delete; omit for the whole slot."),
       param::flag("published", "Target the published tree instead of source.", false), C::localeOrAllParam(),
       C::confirmParam()},
      "D", ToolProfile::full, {.positionals = appAndSlot, .mutation = "assets"}));

  tools.push_back(C::makeDescriptor(
      "assets_publish", "Publish to a locale",
      "Publish source slots into a locale's fastlane image tree (or push one file). Returns skipped files.",
      {C::appIdParam(), C::platformParam(), C::localeParam(),
       param::textList("slots", "Slots to publish; omit for all, explicit empty lists are rejected."),
       param::text("fileSlot", "Slot of the single file to push."),
       param::text("fileName", "File name of the single file to push.")},
      "W", ToolProfile::core, {.positionals = appAndLocale, .mutation = "assets"}));

  tools.push_back(C::makeDescriptor(
      "assets_pull_to_source", "Pull published to source",
      "Overwrite source slots from a locale's published files (or one file).",
      {C::appIdParam(), C::platformParam(), C::localeParam(),
       param::textList("slots", "Slots to pull; omit for all, explicit empty lists are rejected."),
       param::text("fileSlot", "Slot of the single file."), param::text("fileName", "File name of the single file."),
       C::confirmParam()},
      "D", ToolProfile::full, {.positionals = appAndLocale, .mutation = "assets"}));

  tools.push_back(C::makeDescriptor(
      "assets_mirror", "Mirror sources across platforms",
      "Mirror source images to the other platform's slots. dryRun (default) reports overwriteCount; confirm: true "
      "with dryRun: false overwrites.",
      {C::appIdParam(), param::oneOf("toPlatform", "Destination platform.", true, {"android", "ios"}),
       param::text("fromSlot", "Only this source slot."), param::text("fromFilename", "Only this file."),
       C::dryRunParam(), C::variantConfirmParam()},
      "D", ToolProfile::full, {.mutation = "assets"}));

  tools.push_back(C::makeDescriptor(
      "assets_render", "Render store assets",
      "Render store screenshots (phone, 7\" and 10\" tablet, iPhone 6.9\", iPad 13\"), store icons and the Play "
      "feature graphic from a kel-app-store-assets config into store-assets/ — templates bundled with Tidewell, "
      "rendered with WebKit (no Node or browser needed). Config from configPath (absolute JSON file), config "
      "(inline), or else the saved store-assets/.skill-config.json. only {slot, index, locale} narrows the render "
      "(locale in Play or Apple form). Rendering the primary locale's icon also installs the launcher icons unless "
      "the config sets installLauncherIcon: false. persist saves the config minus only as .skill-config.json. "
      "dryRun validates and lists the planned files.",
      {C::appIdParam(), param::text("configPath", "Absolute path of the asset config JSON."),
       param::object("config", "Inline asset config (prefer configPath for large configs)."),
       param::object("only",
                     "Narrow the render: {slot: phoneScreenshots|sevenInchScreenshots|tenInchScreenshots|icon|"
                     "featureGraphic (or a list), index: 1-based screen, locale}. Overrides the config's own only."),
       param::flag("persist", "Save the config (minus only) as store-assets/.skill-config.json after a successful "
                              "render.",
                   true),
       // This tool's own dry run renders by default, unlike the shared preview-first one.
       param::flag("dryRun", "Validate and list the planned files without rendering.", false)},
      "W J", ToolProfile::core,
      {.job = CatalogJob{"assets_render", {"queued", "rendering", "promoting", "launcher", "done"}},
       .mutation = "assets"}));

  tools.push_back(C::makeDescriptor("assets_launcher_icons_install", "Install launcher icons",
                                    "Re-install the app's launcher icons from the source icon.",
                                    {C::appIdParam(), C::platformParam()}, "W I", ToolProfile::full,
                                    {.mutation = "tree"}));

  tools.push_back(C::makeDescriptor(
      "assets_order_verify", "Verify ASC screenshot order",
      "Compare the App Store Connect screenshot set order with the local files (needs the ASC key).",
      {C::appIdParam()}, "R O", ToolProfile::full));

  tools.push_back(C::makeDescriptor("assets_order_repair", "Fix ASC screenshot order",
                                    "Reorder the App Store Connect screenshot sets to match the local files.",
                                    {C::appIdParam(), C::confirmParam()}, "D O", ToolProfile::full,
                                    {.mutation = "assets"}));
  return tools;
}

}  // namespace tw
