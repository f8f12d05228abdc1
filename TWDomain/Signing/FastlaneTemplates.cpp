// The fastlane Appfile, Fastfile and Gemfile texts written into projects. The Fastfiles are a
// contract: their lane names, the TOVRIK_* variables they read and their version stamps are what
// deploys rely on, and the patchers recognise some of their lines exactly.
#include "TWDomain/Signing/FastlaneScaffold.hpp"

namespace tw::FastlaneTemplates {

namespace {

const std::string contractPlaceholder = "{{ contract_version }}";

std::string replacedEverywhere(std::string text, const std::string& placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

const std::string gemSource = "source \"https://rubygems.org\"\n";

}  // namespace

const std::string& buildAabBody() {
  static const std::string body =
      "    # FLUTTER_PROJECT_ROOT may contain spaces (\"My Apps/foo\"), so it is never\n"
      "    # interpolated into a shell string: `sh(\"cd #{root} && ...\")` splits such a\n"
      "    # path into several words and the build runs in the wrong folder or fails.\n"
      "    # Dir.chdir changes the working folder in Ruby itself, and the shell only\n"
      "    # ever sees the fixed command below.\n"
      "    Dir.chdir(FLUTTER_PROJECT_ROOT) do\n"
      "      sh(\"flutter build appbundle --release\")\n"
      "    end\n";
  return body;
}

const std::string& unbundledHelperBlock() {
  static const std::string block =
      "# tovrik_unbundled helper v1\n"
      "# `bundle exec fastlane` puts Bundler's Ruby environment (RUBYOPT with bundler/setup,\n"
      "# GEM_HOME/GEM_PATH pointing at this Gemfile's bundle) into every child process. The\n"
      "# CocoaPods that `flutter build ipa` runs lives in another Ruby and then reports\n"
      "# \"CocoaPods is installed but broken\". Run such children outside the bundle.\n"
      "def tovrik_unbundled(&block)\n"
      "  if defined?(Bundler) && Bundler.respond_to?(:with_unbundled_env)\n"
      "    Bundler.with_unbundled_env(&block)\n"
      "  else\n"
      "    block.call\n"
      "  end\n"
      "end\n";
  return block;
}

const std::string& buildOverridesLines() {
  static const std::string lines =
      "# tovrik_ios_build_overrides v1\n"
      "# Tidewell sets TOVRIK_IOS_BUILD_NAME / TOVRIK_IOS_BUILD_NUMBER when the\n"
      "# iOS line diverged from pubspec (a build number TestFlight already has, a\n"
      "# marketing version behind the one in review); unset means pubspec as usual.\n"
      "build_flags = \"\"\n"
      "build_flags += \" --build-name=#{ENV[\"TOVRIK_IOS_BUILD_NAME\"]}\" unless "
      "ENV[\"TOVRIK_IOS_BUILD_NAME\"].to_s.empty?\n"
      "build_flags += \" --build-number=#{ENV[\"TOVRIK_IOS_BUILD_NUMBER\"]}\" unless "
      "ENV[\"TOVRIK_IOS_BUILD_NUMBER\"].to_s.empty?\n";
  return lines;
}

namespace {

const std::string privacyHelperComment =
    "# App Store Connect keeps one privacy policy URL per app, not per locale, so the\n"
    "# helper answers a hash keyed \"default\", which deliver applies to every locale.\n"
    "# The URL comes from the project's answers.json (publishing.privacy_policy_url),\n"
    "# the same file the store questionnaires write.\n"
    "# A value still marked __REVIEW__ has not been confirmed by the developer and is\n"
    "# not sent, and neither is a blank one.\n"
    "# TOVRIK_SKIP_UPLOAD_PRIVACY_URL=1 sends nothing at all.\n"
    "# A missing or unreadable answers.json also sends nothing.\n"
    "# When nothing is sent, the URL live on App Store Connect stays\n"
    "# unchanged.\n";

const std::string privacyHelperV2 =
    "# tovrik_privacy_url helper v2\n" + privacyHelperComment +
    "def tovrik_privacy_url\n"
    "  return nil if ENV[\"TOVRIK_SKIP_UPLOAD_PRIVACY_URL\"] == \"1\"\n"
    "  require \"json\"\n"
    "  answers_path = File.expand_path(\"../../answers.json\", __dir__)\n"
    "  return nil unless File.exist?(answers_path)\n"
    "  begin\n"
    "    parsed = JSON.parse(File.read(answers_path))\n"
    "  rescue StandardError\n"
    "    return nil\n"
    "  end\n"
    "  url = parsed.dig(\"publishing\", \"privacy_policy_url\")\n"
    "  return nil if url.nil? || url.to_s.strip.empty? || url == \"__REVIEW__\"\n"
    "  { \"default\" => url.to_s }\n"
    "end\n";

}  // namespace

const std::string& privacyUrlHelperV3Block() {
  static const std::string block =
      "\n# tovrik_privacy_url helper v3\n" + privacyHelperComment +
      "def tovrik_privacy_url\n"
      "  return nil if ENV[\"TOVRIK_SKIP_UPLOAD_PRIVACY_URL\"] == \"1\"\n"
      "  require \"json\"\n"
      "  answers_path = File.expand_path(\"../../answers.json\", __dir__)\n"
      "  return nil unless File.exist?(answers_path)\n"
      "  begin\n"
      "    parsed = JSON.parse(File.read(answers_path))\n"
      "  rescue StandardError\n"
      "    return nil\n"
      "  end\n"
      "  url = parsed.dig(\"publishing\", \"privacy_policy_url\")\n"
      "  s = url.to_s.strip\n"
      "  return nil if url.nil? || s.empty? || s == \"__REVIEW__\" || s.start_with?(\"__REVIEW__:\") || "
      "s.start_with?(\"__REVIEW__ \")\n"
      "  { \"default\" => url.to_s }\n"
      "end\n";
  return block;
}

const std::string& androidFastfileTemplate() {
  static const std::string text = std::string(
R"RUBY(# Fastfile for one Flutter Android app, written by Tidewell.
# It lives at android/fastlane/Fastfile next to an Appfile that names
# json_key_file(...) and package_name(...). Run the lanes from the android folder:
#   bundle exec fastlane internal
#   bundle exec fastlane beta
#   bundle exec fastlane production
#   bundle exec fastlane promote_to_production
#   bundle exec fastlane metadata_only
#
# ──────────────────────────────────────────────────────────────────────────
# TOVRIK CONTRACT — DO NOT REMOVE
# ──────────────────────────────────────────────────────────────────────────
# Tidewell may set the environment variables below to deploy a subset of the
# listing. With none of them set, every lane behaves like a stock Fastfile.
#
#   TOVRIK_FASTFILE_VERSION = {{ contract_version }}
#
#   TOVRIK_SKIP_BUILD_AAB           flag: don't run build_aab first
#   TOVRIK_SKIP_UPLOAD_AAB          flag: skip_upload_aab
#   TOVRIK_SKIP_UPLOAD_METADATA     flag: skip_upload_metadata
#   TOVRIK_SKIP_UPLOAD_CHANGELOGS   flag: skip_upload_changelogs
#   TOVRIK_SKIP_UPLOAD_IMAGES       flag: skip_upload_images
#   TOVRIK_SKIP_UPLOAD_SCREENSHOTS  flag: skip_upload_screenshots
#   TOVRIK_METADATA_PATH            a folder laid out like fastlane/metadata/android
#                                   holding only what is to be uploaded
#   TOVRIK_TRACK                    overrides the lane's track
#   TOVRIK_RELEASE_STATUS           overrides the release status
#   TOVRIK_VERSION_CODE             attaches changelogs to an existing release
#
# Maintainers: a change to the shape of the TOVRIK_* reads bumps
# TOVRIK_FASTFILE_VERSION, so that the window can refuse stale subset
# selection. TOVRIK_TRACK, TOVRIK_RELEASE_STATUS and TOVRIK_VERSION_CODE are
# purely additive (older Fastfiles ignore them) and needed no bump.
# ──────────────────────────────────────────────────────────────────────────

TOVRIK_FASTFILE_VERSION = {{ contract_version }}

default_platform(:android)

FLUTTER_PROJECT_ROOT = File.expand_path("../..", __dir__)
AAB_PATH = File.join(FLUTTER_PROJECT_ROOT, "build/app/outputs/bundle/release/app-release.aab")

def tovrik_flag(name, default_value)
  raw = ENV[name]
  return default_value if raw.nil? || raw.strip.empty?
  %w[1 true yes on].include?(raw.strip.downcase)
end

def tovrik_path(name)
  raw = ENV[name]
  return nil if raw.nil? || raw.strip.empty?
  raw.strip
end

def tovrik_upload_opts(defaults)
  opts = defaults.dup
  {
    skip_upload_aab: "TOVRIK_SKIP_UPLOAD_AAB",
    skip_upload_metadata: "TOVRIK_SKIP_UPLOAD_METADATA",
    skip_upload_changelogs: "TOVRIK_SKIP_UPLOAD_CHANGELOGS",
    skip_upload_images: "TOVRIK_SKIP_UPLOAD_IMAGES",
    skip_upload_screenshots: "TOVRIK_SKIP_UPLOAD_SCREENSHOTS",
  }.each do |key, env_name|
    opts[key] = tovrik_flag(env_name, defaults.fetch(key, false))
  end
  mpath = tovrik_path("TOVRIK_METADATA_PATH")
  opts[:metadata_path] = mpath if mpath
  track_override = tovrik_path("TOVRIK_TRACK")
  opts[:track] = track_override if track_override
  status_override = tovrik_path("TOVRIK_RELEASE_STATUS")
  opts[:release_status] = status_override if status_override
  # supply rejects a rollout percentage together with a draft release status;
  # a draft release gets its rollout chosen in Play Console.
  opts.delete(:rollout) if opts[:release_status] == "draft"
  # metadata_only ships no binary, so supply has no version code to attach the
  # release notes to and aborts; TOVRIK_VERSION_CODE names an existing one.
  vc_override = tovrik_path("TOVRIK_VERSION_CODE")
  opts[:version_code] = vc_override.to_i if vc_override && vc_override.to_i > 0
  opts
end

platform :android do
  desc "Build the Flutter AAB in release mode"
  lane :build_aab do
)RUBY") + buildAabBody() + R"RUBY(  end

  desc "Validate that required files exist before deploying"
  lane :preflight do
    UI.user_error!("AAB not found at #{AAB_PATH}. Run `fastlane build_aab` first.") unless File.exist?(AAB_PATH)
    metadata_dir = File.expand_path("metadata/android", __dir__)
    UI.user_error!("Metadata directory missing: #{metadata_dir}") unless Dir.exist?(metadata_dir)
  end

  desc "First-time deploy: build, validate required listing fields, push to internal track as DRAFT"
  lane :first_release do
    build_aab unless tovrik_flag("TOVRIK_SKIP_BUILD_AAB", false)
    preflight
    metadata_root = File.expand_path("metadata/android", __dir__)
    Dir.children(metadata_root).sort.each do |locale|
      dir = File.join(metadata_root, locale)
      next unless File.directory?(dir)
      %w[title.txt short_description.txt full_description.txt].each do |required|
        path = File.join(dir, required)
        UI.user_error!("Missing #{locale}/#{required}") unless File.exist?(path)
        UI.user_error!("Empty or placeholder #{locale}/#{required}") if File.read(path).strip.empty?
      end
      pngs = lambda do |sub|
        Dir.glob(File.join(dir, "images", sub, "*.png")).reject { |f| File.basename(f).start_with?("README") }
      end
      UI.user_error!("#{locale}/images/icon/ is empty — need a 512x512 PNG") if pngs.call("icon").empty?
      UI.user_error!("#{locale}/images/phoneScreenshots/ needs at least 2 screenshots") if pngs.call("phoneScreenshots").size < 2
      UI.user_error!("#{locale}/images/featureGraphic/ needs a 1024x500 PNG") if pngs.call("featureGraphic").empty?
    end
    UI.success("All required listing fields and images present. Uploading...")
    upload_to_play_store(tovrik_upload_opts(
      track: "internal",
      aab: AAB_PATH,
      skip_upload_apk: true,
      skip_upload_metadata: false,
      skip_upload_changelogs: false,
      skip_upload_images: false,
      skip_upload_screenshots: false,
      release_status: "draft",
    ))
    UI.success("First release pushed to internal track as DRAFT.")
    UI.important("Next steps (manual):")
    UI.important("  1. Fill the 8 App content questionnaires (use Claude in Chrome)")
    UI.important("  2. Play Console → Internal testing → open draft → Review release → Start rollout")
    UI.important("  3. Add internal testers to the track")
  end

  desc "Deploy to internal testing (routine update)"
  lane :internal do
    build_aab unless tovrik_flag("TOVRIK_SKIP_BUILD_AAB", false)
    preflight
    upload_to_play_store(tovrik_upload_opts(
      track: "internal",
      aab: AAB_PATH,
      skip_upload_apk: true,
      skip_upload_metadata: false,
      skip_upload_changelogs: false,
      skip_upload_images: false,
      skip_upload_screenshots: false,
      release_status: "draft",
    ))
  end

  desc "Deploy to closed/open testing (beta)"
  lane :beta do
    build_aab unless tovrik_flag("TOVRIK_SKIP_BUILD_AAB", false)
    preflight
    upload_to_play_store(tovrik_upload_opts(
      track: "beta",
      aab: AAB_PATH,
      skip_upload_apk: true,
      release_status: "draft",
    ))
  end

  desc "Deploy to production with a staged rollout (defaults to 20%, override with rollout:VALUE — e.g. rollout:1 for 100%)"
  lane :production do |options|
    build_aab unless tovrik_flag("TOVRIK_SKIP_BUILD_AAB", false)
    preflight
    rollout = (options[:rollout] || "0.2").to_s
    upload_to_play_store(tovrik_upload_opts(
      track: "production",
      aab: AAB_PATH,
      rollout: rollout,
      skip_upload_apk: true,
      release_status: rollout.to_f >= 1.0 ? "completed" : "inProgress",
    ))
  end

  desc "Promote whatever is currently on `beta` to `production` (defaults to 100% rollout, override with rollout:VALUE)"
  lane :promote_to_production do |options|
    rollout = (options[:rollout] || "1.0").to_s
    upload_to_play_store(tovrik_upload_opts(
      track: "beta",
      track_promote_to: "production",
      rollout: rollout,
      skip_upload_apk: true,
      skip_upload_aab: true,
      skip_upload_metadata: true,
      skip_upload_changelogs: true,
      skip_upload_images: true,
      skip_upload_screenshots: true,
      release_status: rollout.to_f >= 1.0 ? "completed" : "inProgress",
    ))
  end

  desc "Update listing metadata, screenshots, and changelogs WITHOUT uploading a new binary"
  lane :metadata_only do
    # The production track needs an existing release for this to work;
    # TOVRIK_TRACK=internal targets a track that has one.
    upload_to_play_store(tovrik_upload_opts(
      track: "production",
      skip_upload_apk: true,
      skip_upload_aab: true,
      skip_upload_metadata: false,
      skip_upload_changelogs: false,
      skip_upload_images: false,
      skip_upload_screenshots: false,
    ))
  end

  desc "Pull current listing state from Play Console into local metadata/ directory (run once per new app)"
  lane :init_metadata do
    sh("bundle exec fastlane supply init")
  end
end

# Notes:
# - rollout "0.2" means 20% of users.
# - A "draft" release is created but not started.
# - skip_upload_apk: true because an AAB is uploaded.
# - "Package name not found" means the Appfile's package_name does not match
#   Play Console.
# - The first run for a new app needs `fastlane supply init`.
# - Subset uploads: screenshots replace the whole set of a form factor (a staged
#   folder with 3 screenshots leaves exactly those 3); text fields are additive
#   (an omitted title.txt leaves the live title); the icon and feature graphic
#   are single-file replacements (omit the file to keep the live asset).
)RUBY";
  return text;
}

const std::string& iosFastfileTemplate() {
  static const std::string text = std::string(
R"RUBY(# tovrik-managed iOS Fastfile — do not edit by hand.
# Regenerated by tovrik's iOS signing scaffold.
TOVRIK_IOS_FASTFILE_VERSION = {{ contract_version }}

default_platform(:ios)

# On the first metadata upload of a new app, with no reviewer contact and no
# fastlane/metadata/review_information/ files, App Store Connect returns nothing
# and deliver raises "No data" (fastlane issue #20538). Skip that one step.
require "deliver/upload_metadata"
::Deliver::UploadMetadata.class_eval do
  alias_method :tovrik_orig_review_attachment_file, :review_attachment_file

  def review_attachment_file(version)
    tovrik_orig_review_attachment_file(version)
  rescue RuntimeError => e
    raise unless e.message.to_s.strip == "No data"
    UI.message("Skipping review attachment: no App Store review detail yet (first-time metadata upload).")
  end

  private :tovrik_orig_review_attachment_file, :review_attachment_file
end

def tovrik_asc_api_key
  path = ENV["ASC_KEY_FILEPATH"]
  if path.nil? || path.empty?
    UI.user_error!("ASC_KEY_FILEPATH not set — tovrik couldn't resolve an ASC API key. Configure one in tovrik's iOS signing modal.")
  end
  content = File.read(File.expand_path(path))
  key = if content.lstrip.start_with?("{")
          require "json"
          JSON.parse(content).fetch("key")
        else
          content
        end
  # Always the key's content: fastlane's file option expects a raw .p8.
  app_store_connect_api_key(
    key_id: ENV["ASC_KEY_ID"],
    issuer_id: ENV["ASC_ISSUER_ID"],
    key_content: key,
    duration: 1200,
    in_house: false
  )
end

def tovrik_app_identifier
  id = ENV["APP_IDENTIFIER"]
  if id.nil? || id.empty?
    UI.user_error!("APP_IDENTIFIER not set — tovrik couldn't resolve the bundle ID from ios/fastlane/Appfile.")
  end
  id
end

# Flutter names the IPA after the product's display name, so it is found by glob.
def tovrik_built_ipa
  ipa_dir = File.expand_path("../../build/ios/ipa", __dir__)
  ipas = Dir.glob(File.join(ipa_dir, "*.ipa"))
  UI.user_error!("no IPA found in #{ipa_dir} — did `flutter build ipa --release` succeed?") if ipas.empty?
  if ipas.size > 1
    UI.user_error!("multiple IPAs in #{ipa_dir}: " + ipas.map { |p| File.basename(p) }.join(", ") + ". Delete stale builds and retry.")
  end
  ipas.first
end

# Repairs embedded frameworks whose arm64 build version says IOSSIMULATOR (App
# Store Connect error 91169) or a minimum OS above the framework's own
# MinimumOSVersion (ITMS-90208). Returns the repaired framework names.
def tovrik_fix_simulator_frameworks!
  root = File.expand_path("../..", __dir__)
  archive = File.join(root, "build/ios/archive/Runner.xcarchive")
  app = File.join(archive, "Products/Applications/Runner.app")
  frameworks_dir = File.join(app, "Frameworks")
  return [] unless Dir.exist?(frameworks_dir)
  runner_bin = File.join(app, "Runner")
  app_sdk = `vtool -show-build "#{runner_bin}" 2>/dev/null`[/^\s*sdk\s+(\S+)/, 1] || "17.0"
  patched = []
  Dir.glob(File.join(frameworks_dir, "*.framework")).each do |fw|
    bin = File.join(fw, File.basename(fw, ".framework"))
    plist = File.join(fw, "Info.plist")
    next unless File.exist?(bin) && File.exist?(plist)
    build = `vtool -show-build "#{bin}" 2>/dev/null`
    simulator = build.include?("IOSSIMULATOR")
    bin_minos = build[/^\s*minos\s+(\S+)/, 1]
    fw_minos = `plutil -extract MinimumOSVersion raw "#{plist}" 2>/dev/null`.strip
    fw_minos = nil unless fw_minos.match?(/^\d+(\.\d+)?$/)
    too_high = bin_minos && fw_minos && Gem::Version.new(bin_minos) > Gem::Version.new(fw_minos)
    next unless simulator || too_high
    target_minos = fw_minos || bin_minos || "12.0"
    reasons = []
    reasons << "IOSSIMULATOR→IOS" if simulator
    reasons << "minos #{bin_minos}→#{target_minos}" if too_high
    UI.message("Patching #{File.basename(fw)}: #{reasons.join(', ')} (sdk #{app_sdk})")
    sh(%Q{vtool -set-build-version 2 #{target_minos} #{app_sdk} -replace -output "#{bin}" "#{bin}" 2>&1 | grep -v "code signature will be invalid" || true})
    patched << File.basename(fw)
  end
  unless patched.empty?
    ipa_dir = File.join(root, "build/ios/ipa")
    export_opts_src = File.join(ipa_dir, "ExportOptions.plist")
    UI.user_error!("ExportOptions.plist missing at #{export_opts_src} — flutter build ipa didn't write it") unless File.exist?(export_opts_src)
    saved_opts = "/tmp/tovrik_export_options_#{Process.pid}.plist"
    FileUtils.cp(export_opts_src, saved_opts)
    FileUtils.rm_rf(ipa_dir)
    begin
      sh(%Q{xcodebuild -exportArchive -archivePath "#{archive}" -exportPath "#{ipa_dir}" -exportOptionsPlist "#{saved_opts}"})
    ensure
      FileUtils.rm_f(saved_opts)
    end
    UI.success("Re-exported IPA after patching #{patched.size} framework(s): #{patched.join(', ')}")
  end
  patched
end

)RUBY") + unbundledHelperBlock() + R"RUBY(
def tovrik_deliver_selection
  selection = {}
  mpath = ENV["TOVRIK_METADATA_PATH"]
  selection[:metadata_path] = mpath unless mpath.nil? || mpath.empty?
  spath = ENV["TOVRIK_SCREENSHOTS_PATH"]
  selection[:screenshots_path] = spath unless spath.nil? || spath.empty?
  selection[:skip_metadata] = true if ENV["TOVRIK_SKIP_UPLOAD_METADATA"] == "1"
  selection[:skip_screenshots] = true if ENV["TOVRIK_SKIP_UPLOAD_SCREENSHOTS"] == "1"
  selection
end

)RUBY" + privacyHelperV2 + R"RUBY(
platform :ios do
  desc "Validate ASC auth, bundle-id registration, and the latest TestFlight build."
  lane :ios_preflight do
    latest = begin
      latest_testflight_build_number(api_key: tovrik_asc_api_key, app_identifier: tovrik_app_identifier)
    rescue StandardError
      nil
    end
    UI.message("Latest TestFlight build: #{latest || 'none'}")
  end

  desc "Build a release IPA via `flutter build ipa`."
  lane :ios_build_ipa do
    # The lane runs from the project root because `flutter` owns pod install and
    # archiving; Dir.chdir rather than `cd` in a shell string, because the path
    # may contain spaces.
)RUBY" + [] {
    std::string indented;
    const std::string& lines = buildOverridesLines();
    std::size_t start = 0;
    while (start < lines.size()) {
      const std::size_t end = lines.find('\n', start);
      indented += "    " + lines.substr(start, end - start + 1);
      start = end + 1;
    }
    return indented;
  }() + R"RUBY(    tovrik_unbundled do
      Dir.chdir("..") do
        sh("LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 flutter build ipa --release#{build_flags}")
      end
    end
    tovrik_fix_simulator_frameworks!
    tovrik_built_ipa
  end

  desc "Build + upload to TestFlight. Does not wait for Apple processing."
  lane :ios_testflight do
    ios_build_ipa
    pilot(
      api_key: tovrik_asc_api_key,
      app_identifier: tovrik_app_identifier,
      ipa: tovrik_built_ipa,
      skip_waiting_for_build_processing: true,
      skip_submission: true
    )
  end

  desc "Upload listing metadata + screenshots only (no binary)."
  lane :ios_metadata_only do
    privacy = tovrik_privacy_url
    base = {
      api_key: tovrik_asc_api_key,
      app_identifier: tovrik_app_identifier,
      skip_binary_upload: true,
      force: true,
      submit_for_review: false,
      automatic_release: true,
      precheck_include_in_app_purchases: false,
    }
    base[:privacy_url] = privacy if privacy
    deliver(base.merge(tovrik_deliver_selection))
  end

  desc "Build + upload binary and metadata to App Store (no submission)."
  lane :ios_app_store do
    ios_build_ipa
    privacy = tovrik_privacy_url
    base = {
      api_key: tovrik_asc_api_key,
      app_identifier: tovrik_app_identifier,
      ipa: tovrik_built_ipa,
      force: true,
      submit_for_review: false,
      automatic_release: true,
      precheck_include_in_app_purchases: false,
    }
    base[:privacy_url] = privacy if privacy
    deliver(base.merge(tovrik_deliver_selection))
  end

  desc "Submit current draft for review with automatic release."
  lane :ios_promote_to_production do
    deliver(
      api_key: tovrik_asc_api_key,
      app_identifier: tovrik_app_identifier,
      skip_binary_upload: true,
      skip_screenshots: true,
      skip_metadata: true,
      submit_for_review: true,
      automatic_release: true,
      force: true,
      precheck_include_in_app_purchases: false
    )
  end
end
)RUBY";
  return text;
}

std::string render(const std::string& templateText, int contractVersion) {
  return replacedEverywhere(templateText, contractPlaceholder, std::to_string(contractVersion));
}

std::string androidAppfile(const std::string& jsonKeyFile, const std::string& packageName) {
  std::string text = "json_key_file(\"{{ json_key_file }}\")\npackage_name(\"{{ package_name }}\")\n";
  text = replacedEverywhere(text, "{{ json_key_file }}", jsonKeyFile);
  // Only the package-name line still holds its placeholder, whatever the key path contained.
  const std::size_t line = text.rfind("package_name(");
  return text.substr(0, line) + replacedEverywhere(text.substr(line), "{{ package_name }}", packageName);
}

std::string androidFastfile() { return render(androidFastfileTemplate(), androidContractVersion); }
std::string iosFastfile() { return render(iosFastfileTemplate(), iosContractVersion); }

const std::string& androidGemfile() {
  static const std::string text = gemSource +
                                  "\n"
                                  "# fastlane is pinned to at least 2.234: earlier versions crash in supply's\n"
                                  "# metadata_only flow when the target track has zero releases\n"
                                  "# (undefined method 'size' for nil), fixed upstream in fastlane#21506 / #30029.\n"
                                  "gem \"fastlane\", \">= 2.234\"\n";
  return text;
}

const std::string& iosGemfile() {
  static const std::string text = gemSource + "\ngem \"fastlane\"\n";
  return text;
}

}  // namespace tw::FastlaneTemplates
