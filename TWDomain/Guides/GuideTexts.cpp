#include "TWDomain/Guides/GuideTexts.hpp"

namespace tw::GuideTexts {

const char* const gettingStarted = R"GUIDE(# What Tidewell is
Tidewell is a native Linux desktop dashboard for a portfolio of Flutter
apps. It scans your portfolio root, lists every project it finds, and gives
you one path from compiling code to a live listing in Google Play and the
App Store.
Project code and secrets stay on this computer. Tidewell talks to Play, App
Store Connect, Firebase / GA4, BigQuery, AdMob and GitHub Pages only for the
features you configure. Most network work starts with a click; a daily
background sweep refreshes Play / App Store Connect state and the
unanswered-review snapshots when credentials exist. No telemetry, no code
upload.

# First time here?
1. Connect your AI agent: Help → Connect Your AI Agent… links Claude Code, Claude Desktop or Codex in one click.
2. Send the agent the first message the Connect window offers. It checks this computer, sets up the stores and walks you through every step; the same window lists what to say when you come back later.
3. Or do it by hand: follow Setting up, then click an app card to land on its Overview tab.

# Layout
- Portfolio: ad revenue, Needs Attention and Logins on top, then filters, Rescan / Refresh All, Add App, your apps as cards or a table, and Insights & inboxes.
- App detail: nine tabs (Overview, Run, Metadata, Assets, Questionnaires, Store State, Deploy, Git, Files). The Platform bar (Android / iOS) picks the store for Metadata, Assets, Questionnaires, Store State and Deploy.
- Queue: running and finished jobs.
- Agents: the coding-agent sessions.
- Guide: these pages.
- Settings: Portfolio Roots, Keys & credentials, GitHub Pages, Coding agent, Updates and the earlier tool.
- Doctor: checks every tool and credential.

# The Portfolio page
The top row shows Ad revenue (AdMob earnings of the last 30 days), Needs
Attention (new crashes, low reviews, expiring certificates, stale releases,
failed deploys) and Logins, with renewal shortcuts. Below, Insights &
inboxes holds Plan this week / Weekly digest, Top movers, the Review Inbox
(it needs the Play service account's "Reply to reviews" permission and an
Admin App Store Connect key) and the Crash Inbox.
"Rescan" rereads the local project files. "Refresh All" runs a Play + App
Store Connect state sweep for every app, with a progress strip whose Stop
finishes the current app and then halts. The daily sweep takes the same
path.

# The Overview tab
The Overview covers both stores whatever the Platform bar says. Top to
bottom: At a glance with Next steps (it reads "Ready to release" and offers
Open Deploy when nothing is left), Performance, Stability & competition,
Integrations, Release setup with its wiring rows, Store listing & web
(including the app's GitHub Pages landing page) and Project.
A panel that is not configured says so, with the button, command or
console link that fixes it; the rest of the page keeps working.

# What the Overview buttons do
Some buttons do the work themselves, without AI: Wire…, Register…, Audit…,
Sync… and Firebase's Set Up…. Others hand a skill to your coding agent:
`/kel-flutter-admob`, `/kel-flutter-admob-ios`, `/kel-flutter-review-prompt`
and `/kel-firebase-crashlytics-fixes`.
The Support menu holds "Reply to a review…", "Reply to a feature request…"
and "Review inbox…". `/kel-codebase-audit` and `/kel-feature-brainstorm`
have no buttons but still ship; type them in the agent panel.

# The embedded agent panel
Every app has a floating, movable panel for your chosen coding agent (Claude
Code or Codex). It opens when Tidewell hands it a prompt: the Overview's
skill buttons, Fill with AI, Generate with AI, Regenerate all, the crash
and review inboxes. Closing the panel keeps the session. AI image
generation always runs in Codex.

# Where to go next
- From scratch to both stores: Full cycle.
- Adding the other platform: Setting up iOS / Setting up Android.
- Routine releases: Deploy workflow.
- Images: Assets workflow.
- Something broken: Troubleshooting.
)GUIDE";

const char* const settingUp = R"GUIDE(# How to read this page
Set-up is layered. Steps 1–3 give you a working dashboard. Steps 4–5 each
unlock a group of features; do them only when you need them. Every section
says what breaks when it is missing.

# 1. Developer tools
Tidewell drives the standard Flutter toolchain. Doctor checks every tool and
runs its fix with Run in Terminal: the terminal shows the command and runs
it when you press Enter.
! iOS builds need a Mac with Xcode; on this computer, install the build tools Flutter's Linux desktop and Android builds use.
    sudo apt install build-essential clang cmake ninja-build pkg-config libgtk-3-dev
! Install git and curl, which the installers below use.
    sudo apt install git curl unzip xz-utils zip
! Install the Flutter SDK, fastlane (uploads to the stores), Ruby and Python.
    git clone https://github.com/flutter/flutter.git -b stable ~/flutter && echo 'export PATH="$HOME/flutter/bin:$PATH"' >> ~/.profile
    sudo apt install ruby-full ruby-bundler python3 python3-venv && sudo gem install fastlane
! Install Android Studio, add the SDK command-line tools from its SDK Manager and accept the licences.
    sudo snap install android-studio --classic
    flutter doctor --android-licenses
! Install and sign in to Claude Code or Codex (Codex also when you want AI images).
    curl -fsSL https://claude.ai/install.sh | bash
    claude
! Verify everything is on PATH, then open Doctor and click Run checks.
    flutter doctor && fastlane --version && python3 --version
Debian's Ruby is found without shell changes, and Tidewell reads your login
shell's PATH. The skills ship inside the app: there is nothing to install
under `~/.claude/skills`, and screenshots render without Node or a browser.
Publishing needs the Apple Developer Program and a Google Play Console
account.

# 2. First launch
Tidewell is a regular desktop app with no server. The first launch offers to
connect your AI agent: pick Claude Code, Claude Desktop or Codex, then
Connect. From then on the agent can do every step of this page. The steps
below are the same work by hand, and Settings holds all of it.

# 3. Configure your portfolio roots
! Go to Settings → Portfolio Roots and click Add folder.
> Several roots are allowed and changes apply live. After this step your apps are listed.

# 4. Per-app wiring
Each app's Overview has entry points that write its wiring:
- Google Play Signing + fastlane "Wire…": the shared upload key by default, or the app's own keystore; writes `android/key.properties`, Gradle release signing, `android/fastlane` and `android/Gemfile`.
- App Store Signing + fastlane "Wire…": Team ID, bundle ID, Apple ID e-mail and an App Store Connect key; writes `ios/fastlane/Appfile`, the Team in `ios/Flutter/*.xcconfig`, registers the bundle ID, writes `ios/fastlane/Fastfile` and `ios/Gemfile`.
- Audit iOS setup "Audit…": a read-only checklist of what iOS still needs.
- Firebase "Set Up…": runs `flutterfire configure` and wires `Firebase.initializeApp`.
- AdMob "Set Up…" / "Extend to iOS…": hands `/kel-flutter-admob` or `/kel-flutter-admob-ios` to the agent.
- In-app review prompt "Set Up…": hands `/kel-flutter-review-prompt` to the agent.

# 5. Per-credential setup
Each integration needs a key file, a Settings field or a one-time console
grant. Key files are chosen in Settings → Keys & credentials, checked and
remembered, and never uploaded; only a pasted .p8 is copied, into the
private keys folder. Keep key files outside your apps folder. Set Up in
Chrome has the coding agent do 5a and 5b in your Chrome.

## 5a. Google Play API — needed for Android deploy, Store State, questionnaires, Play reviews
Fastest path: Set Up in Chrome → Google Play service account….
By hand: enable the Google Play Android Developer API in a Cloud project,
create a service account with a JSON key, and invite it in Play Console
under Users and permissions with the account permissions View app
information, Release apps, Manage store presence and Reply to reviews
(Admin is not needed). Then choose the JSON file in Settings → Keys &
credentials. Without it, Android deploys, Play pulls, Store State and Play
reviews fail with "No service account configured".

## 5b. App Store Connect API — needed for iOS deploy, Store State, bundle ID register, App Store reviews
Fastest path: Set Up in Chrome → App Store Connect key….
By hand: in App Store Connect → Users and Access → Integrations, create a
Team Key with the Admin role. The `.p8` can be downloaded only once; note
the Key ID and the Issuer ID. Then use Add App Store Connect key (.p8)….
Without it, iOS deploys, Store State, bundle ID registration and App Store
reviews fail with "no ASC API key configured".
Analytics, AdMob revenue, crash reports and Play Console reports are not
needed to publish; they are set up on Extra features.

## 5c. GitHub Pages (optional) — needed for "Publish privacy policy"
Settings → GitHub Pages takes a local clone of your GitHub Pages site
repository and the site's public base URL. The repository needs an `origin`
remote and a clean worktree, because Tidewell commits and pushes the
generated HTML. Without it the privacy-policy Publish step returns a set-up
error; editing the URL by hand still works.

# Verify
! Launch Tidewell — your portfolio should be listed, and the Doctor page (sidebar → Doctor → Run checks) confirms which credentials and tools resolve.
)GUIDE";

const char* const running = R"GUIDE(# A regular desktop app
Tidewell is one native app: no server, no ports, nothing kept running in a
terminal. Launch it and quit it like any other app. A second copy refuses
to start, because one instance owns the state directory at a time.

# What runs in the background
While the app is open, a daily portfolio sweep refreshes Play / App Store
Connect state, review and crash snapshots, notifications and the
certificate watchdog. It waits about 30 seconds after launch and runs at
most once per about 23 hours, under the normal caches and rate limits;
review snapshots need the keys of Setting up 5a / 5b.
New 1–2★ reviews and new crashes become desktop notifications after the
first baseline sweep. Quitting stops the sweep, the embedded Claude / Codex
sessions and the child processes of any deploy in flight.

# Where state lives
    ~/.local/share/Tidewell/
Job records, store-state caches, sweep and notification baselines and the
config live there. Managed Flutter apps also keep small marker files in
their own state folder, `%@/`, so the skills can find staged inputs; those
travel with the project, not with the app.
)GUIDE";

const char* const fullCycle = R"GUIDE(# How to read this page
Each step is a Tidewell click that does the work itself, a click that hands
a skill to the app's coding agent (Claude Code or Codex, per Settings →
Coding agent), or a manual console or terminal action. The action line is
the step, the smaller text is the why, and slash commands in parentheses
are the skills Tidewell runs in the agent panel. Apps already on one store
go to Setting up iOS or Setting up Android instead.

# 1. Create the app
! Portfolio → "Add App", a lower-case folder name such as `my_app`; the app ID is built from your app ID prefix and the name.
> It runs `flutter create`.

# 2. Initialise the project
! Tidewell opens the new app and starts `/kel-flutter-init` in its agent panel.
> The skill removes the `macos/`, `linux/`, `windows/` and `web/` folders, asks what to build, drafts a plan and writes a short `CLAUDE.md` primer; planning only. Without an agent the app is still created.

# 3. Build the app
! Build in the agent or your editor; the Run tab runs `flutter run` on a connected device.

# 4. Add ads (optional)
! AdMob "Set Up…" (`/kel-flutter-admob`), or "Extend to iOS…" (`/kel-flutter-admob-ios`) when only Android has AdMob.
> A short form, then the agent wires google_mobile_ads, UMP consent, iOS ATT and the debug-versus-release ID switch.

# 5. Add Firebase + Crashlytics (optional)
! Overview → Integrations → Firebase Analytics + Crashlytics → "Set Up…".
> Tidewell runs `flutterfire configure` and adds the Firebase packages, Gradle plugins and `Firebase.initializeApp` itself, with no AI step.

# 6. Android release signing
! Overview → Release setup → Google Play → Signing + fastlane → "Wire…".
> Keystore (an existing .jks or a new one outside the apps folder), alias and password (Generate makes one). Apply creates the keystore, writes `android/key.properties` (gitignored), Gradle release signing and the fastlane files. Back up the .jks and its password.

# 7. iOS release signing (only if shipping iOS)
! "Audit…" for a punch list, then Signing + fastlane "Wire…".
> Team ID, bundle ID, Apple ID e-mail and an App Store Connect key; Apply writes the Appfile, registers the bundle ID and writes the Fastfile and Gemfile.

# 8. Privacy policy
! Metadata tab → Privacy policy card → "Generate & Publish".
> English locales use the detector-driven generator (pubspec, manifests, permissions, known SDKs, an editable intro, no LLM call); "Use Claude instead" / "Use Codex instead" hands it to `/kel-flutter-privacy-policy`. Publish writes HTML to GitHub Pages, commits and pushes, and saves the URL into `answers.json`.

# 9a. Play Store listing text
! "Generate all with AI" (`/kel-play-store-description`, one language at a time) or per field.
> Title ≤ 30, short description ≤ 80, full description ≤ 4000, changelog ≤ 500, written into `android/fastlane/metadata/android/<locale>/`.

# 9b. App Store listing text (only if shipping iOS)
! "Generate all with AI" (`/kel-app-store-description`) or per field.
> The generated fields; support and marketing URLs are edited directly; the global fields and the App Review contact sit on the same tab, App Store 2.3.7 warnings show inline, and the text is written into `ios/fastlane/metadata/<locale>/`.

# 10. Store images
! Assets → "Regenerate all" → target store Android, iOS or Both → "Run in Claude panel" / "Run in Codex panel", which builds the `/kel-app-store-assets` prompt.
> Phone and tablet screenshots, app icon and feature graphic land in the source slots with one visual identity.

# 11. Create the app entry in the consoles
! Play Console → All apps → Create app.
! For iOS, App Store Connect record "Register…", then "Open ASC New App".
> Both stores need a human-created app record before their APIs accept anything.

# 12. Upload the first build manually
! Upload the first `app-release.aab` to Play Console's Internal testing.
! Upload the first iOS build via Deploy → TestFlight, Xcode Organizer or Transporter.
> Once per bundle id; the App Store Connect forms unlock once a build exists.

# 13. Android questionnaires
! "Fill with AI" (`/play-console-questionnaires`).
> Creates `answers.json` and has the agent fill all 8 App content declarations without uploading or submitting; then inline answers, the Data Safety Configure modal, click-by-click guides and "Fill via Chrome".

# 14. iOS first questionnaires
! "Fill with AI" (`/kel-ios-appstore-questionnaires`).
> Writes `ios-answers.json`; four sections (Privacy Labels, Content Rights, Age Rating, Export Compliance), two of them with Configure modals that save or submit where Apple's APIs allow.

# 15. Submit for review
! A new personal Play developer account (created after 13 Nov 2023) first runs a closed test with at least 12 testers opted in for 14 days in a row, then applies for production access.
> Beta and internal testing don't count, Tidewell has no closed-testing lane, and Google's review takes about 7 days.
! Then Content Rating, Data Safety and Start rollout in Play Console.
! Then App Store Connect, by hand or with the Deploy tab's "iOS — Submit for review".
> Tidewell never submits silently, and that lane needs the bundle ID typed.

# 16. Routine updates
! Deploy tab → a lane (Metadata only / Internal / Beta / Production for Android; iOS — Metadata only / TestFlight / iOS — App Store / iOS — Submit for review for iOS) → confirm.
> Runs the app's fastlane lane with the confirm sheet's options.

# 17. Fine-grained subset deploys
! Expand "Fine-grained deploy selection" in a lane's confirm sheet and tick what uploads.
> Needs the contract marker `TOVRIK_FASTFILE_VERSION` (Android) or `TOVRIK_IOS_FASTFILE_VERSION` (iOS) in the Fastfile; older Fastfiles fall back to the whole lane, except Android Production, which refuses to run without it.

# 18. Refresh images
! Regenerate, then "Publish to <locale>" per slot or "Publish all to <locale>".
> Publish copies source files into the fastlane tree; what is regenerated but not published is not deployed.

# 19. Refresh text
! Metadata tab → edit inline, or "Generate with AI" on a single field.
> Android text is written into `android/fastlane/metadata/android/<locale>/`, iOS text into `ios/fastlane/metadata/<locale>/`; the next deploy picks it up.

# 20. Sync edits made directly in the consoles
! "Pull from Play" / "Pull from ASC" (text, images and screenshots); for a release finished in App Store Connect, Overview → App Store → "Sync…".
> Writes the live listing into the fastlane tree; Assets → "Pull all from <locale>" copies pulled images back into source.

# 21. Diagnose recent crashes
! Top crashes (last 7d) → "diagnose with Claude" / "diagnose with Codex" (`/kel-firebase-crashlytics-fixes`), or one crash's "fix with …".
> The skill walks stack traces to source and git blame, proposes fixes and asks before changing anything.

# 22. Reply to reviews
! Support menu → "Review inbox…" (the store follows the Platform bar) or "Reply to a review…".
> The inbox fetches unanswered reviews, drafts replies with the store's review-reply skill and posts the approved ones. Fetching needs the Play "Reply to reviews" permission and an Admin App Store Connect key; Play returns only reviews with text from the last 7 days.

# 23. Reply to feature-request emails
! Support menu at the top of the app's page → "Reply to a feature request…".
> An internal feasibility memo and a customer-facing reply, both grounded in a quick codebase scan.

# 24. When something fails
> Most failures are caught by Deploy preflight before they reach the store APIs; Troubleshooting pairs the common messages with their fixes.
)GUIDE";

const char* const settingUpAndroid = R"GUIDE(# Three prerequisites
- Release signing: a keystore, `android/key.properties` and the Gradle release config; the shared upload key is wired into new apps automatically.
- The Play service account JSON (Setting up → 5a).
- The first AAB uploaded in Play Console, which Google requires once per package before the Publisher API accepts uploads (Overview → Next steps → Create the app on Google Play → Show Me How…, or Do it in Chrome).

# Path A — fresh app, Android-only or Android-first
! Google Play Signing + fastlane "Wire…".
> The shared upload key by default, or the app's own keystore with a password typed twice; no AI.
! Create the app entry in Play Console and upload the first AAB to Internal testing.
> Once per package; Do it in Chrome can do both.
! Questionnaires tab → "Fill with AI" (`/play-console-questionnaires`).
> The agent drafts every App content declaration for you to review.
! When Play Console still lists app-content tasks, countries or closed testing: Next steps → Finish the release in Play Console → Do it in Chrome.
> The agent saves drafts and asks before anything is sent for review; new personal accounts still need 12 testers for 14 days.

# Path B — iOS already ships, you're adding Android
! Do Path A's first two steps first.
! "Pull from Play" once the app entry exists.
> Seeds `android/fastlane/metadata/android/<locale>/`.
! Mirror each iOS source slot to Android, then "Publish to <locale>".
! Generate or rewrite the copy for Play's limits.
> A 4000-character description, an 80-character short description, and no keywords field.

# Pull options reference
The "Pull from Play" split button's primary action pulls all fields and
image slots for all locales. Its ▾ menu offers "This locale" / "All Play
locales" and Refresh, which counts down while Play's 60-second rate floor
applies. The ⋯ modal picks exact fields and slots. A "Pulling" pill shows
while jobs run, and a pull that finds nothing lists the skipped targets in
its toast.

# Questionnaires
The tab tracks all 8 Play App Content forms: fill them inline, use
"Reanalyze with AI", or open a click-by-click guide per section. Resolve
every `__REVIEW__` marker before submitting. The Data Safety card's
deterministic "Configure" modal scans SDKs and permissions, previews the
Safety Labels CSV and can submit it through the API; the guide is the
manual fallback.

# Where to go next
- Deploying: Deploy workflow.
- Cross-platform images: Assets workflow.
)GUIDE";

const char* const settingUpIos = R"GUIDE(# What Apple requires
- An active Apple Developer Program membership.
- A bundle ID registered on Apple's developer portal that matches `Runner.xcodeproj`'s `PRODUCT_BUNDLE_IDENTIFIER`.
- An App Store Connect API key (`.p8`, Setting up → 5b).
- The App Store Connect app record, for which Apple has no API (Register… → Create It in Chrome… has the agent make it).

# Path A — fresh app, iOS from day one
! "Audit…"
> A read-only local checklist of everything iOS needs, each gap with the skill that fixes it; "Apply fix" or "Run all recommended" hands the skills to the agent.
! App Store Signing + fastlane "Wire…".
> Team ID, bundle ID read from Runner.xcodeproj, Apple ID e-mail, an App Store Connect key or "add a new .p8 key"; writes the Appfile, the Team in `ios/Flutter/*.xcconfig`, registers the bundle ID idempotently and writes a contract-aware Fastfile and `ios/Gemfile`; no AI.
! "Register…" once signing is wired.
> "Open ASC New App" or "Create It in Chrome…".
! Upload the first build via TestFlight, Xcode Organizer or Transporter.
! AdMob "Extend to iOS…" (`/kel-flutter-admob-ios`).
> GADApplicationIdentifier, NSUserTrackingUsageDescription, SKAdNetworkItems and Platform.isIOS switches.
! Metadata "Generate all with AI" and Assets "Regenerate all".
! Questionnaires "Fill with AI" (`/kel-ios-appstore-questionnaires`).
> Age Rating can submit; Export Compliance can write `ITSAppUsesNonExemptEncryption=false` when only exempt encryption is used.

# Path B — Android already ships, adding iOS
Order matters. "Ship to iOS…" runs the whole bring-up as one guided run;
or follow the audit step by step with "Apply fix". Mirror the Android
source slots to iOS and publish: phone screenshots become the 6.9-inch
iPhone class, ten-inch screenshots the 13-inch iPad class, and App Store
Connect cascades both sizes down. "Generate with AI" keeps the Android
copy's voice instead of translating it. Submit in App Store Connect or with
"iOS — Submit for review".

# Path C — already on App Store, syncing back
Edits made in the console drift from the local fastlane tree until you pull
them. "Pull from ASC" brings all fields and screenshots of all locales
(Live when a version is on sale, otherwise Editable). The per-field "ASC"
buttons are cheap on the API budget, and the ⋯ modal picks exact fields,
device classes and the 1024×1024 marketing icon.

# Xcode signing style
Automatic signing is the default. Tidewell sets the Team in
`ios/Flutter/*.xcconfig` only when Xcode has none (a Team picked in Xcode
wins) and never mints or rotates certificates. Fix signing errors with
Xcode's Fix Issue after Open in Xcode on a Mac.
)GUIDE";

const char* const extraFeatures = R"GUIDE(# Before you start
None of these features is needed to create or publish an app. Each has its
own one-time set-up, best done after the first release, and the AI agent
can do any of them. The review inbox needs nothing beyond the store keys.

# The features

## Firebase + GA4 — needed for DAU, Retention
Install and authenticate the gcloud CLI. Create a custom OAuth Desktop
client and download its JSON, then run
`gcloud auth application-default login` with that client and the two
scopes (Doctor shows the exact command). Choose the JSON in Settings → Keys
& credentials → Google OAuth client.
On the first load of an app's DAU or Retention, Tidewell uses this sign-in
to enable the Analytics, Firebase and BigQuery APIs on the app's Firebase
project and to grant the analytics service account its roles; afterwards
the service account reads on its own. Without it the panels say "Not
connected yet" or "ADC token expired — re-run the gcloud command".

## AdMob revenue — needed for the AdMob panel and the Ad revenue tile
The same OAuth client and sign-in, with the extra scope `admob.readonly`.
Each app needs an AdMob App ID in AndroidManifest.xml or Info.plist that
exists in your AdMob account. The panel's messages: "Google sign-in needed
for AdMob", "AdMob API not enabled on this GCP project", "No AdMob in this
app", "App not registered in AdMob" and "No impressions yet"; on the
portfolio tile, "No AdMob account".

## Crashlytics BigQuery export — needed for Top crashes and the Crash Inbox
Link BigQuery in the Firebase console with Crashlytics on, once per
Firebase project. Past crashes don't backfill: the panel shows "BigQuery
linked — waiting for first crash event" until the first new crash arrives.
Without the link it shows "Crashlytics → BigQuery export not enabled".

## Play bulk-report bucket — needed for the Play Console panel and Top movers
Copy the Cloud Storage URI from Play Console's Download reports, give the
service account Storage Object Viewer there, paste the URI under "Link your
Play Console bulk-report bucket" and click Link Bucket. The panel's
messages: "Bad bucket URI", "Bulk-report bucket needs read access" and "No
Play data yet".
)GUIDE";

const char* const assetsWorkflow = R"GUIDE(# The two-layer model
Source images (`store-assets/...` for Android, `store-assets/ios/...` for
iOS) are kept apart from published images
(`android/fastlane/metadata/android/<locale>/images/` and
`ios/fastlane/screenshots/<locale>/`), which are what fastlane uploads.
Deploys upload only the published tree, and store pulls write straight into
it.

# Regenerating from scratch
"Regenerate all" with a target store builds the `/kel-app-store-assets`
prompt; Both is one pass with one visual identity. Single slots have their
own regenerate button. Then "Publish to <locale>" per slot.

# Launcher icon inspector
The eye ("Launcher icons") button on the app-icon slot shows the installed
icon set, detects drift from the source files and re-installs from source
without publishing.

# Mirroring across platforms
Mirroring copies one platform's source images into the other's dimensions
by pixel resize with edge-colour letterboxing; it never re-renders. The
per-slot Mirror buttons appear only on mapped slots and ask before
overwriting. "Mirror Source → iOS / Android" previews the whole mapping
with file counts and resolutions.

# Slot mapping cheat sheet
Android to iOS:
- icon → appStoreIcon1024
- phoneScreenshots → iphone69Screenshots
- tenInchScreenshots → ipad13Screenshots
iOS to Android:
- appStoreIcon1024 → icon
- iphone69Screenshots → phoneScreenshots
- ipad13Screenshots → tenInchScreenshots
Generation and mirroring produce only the 6.9-inch iPhone and 13-inch iPad
sizes, which App Store Connect cascades down to every smaller class (6.9 →
6.7 → 6.5 → 5.5 inches; 13 → 12.9 → 11 inches). The optional 6.5-inch and
12.9-inch slots keep sets already in those sizes through a pull and
redeploy. Reruns are idempotent.

# Pulling from the stores
"Pull from Play" / "Pull from ASC" bring images along with the text: ▾
scopes the locales and, for App Store Connect, Live or Editable; ⋯ picks
exact slots or device classes. Pulled files land in the published tree, and
"Pull all from <locale>" copies them back into source.

# Publishing
"Publish to <locale>" copies one slot's source files into that language's
fastlane tree. "Publish all to <locale>" does every populated slot; use it
after Regenerate or Mirror.
)GUIDE";

const char* const deployWorkflow = R"GUIDE(# Android lanes
- Metadata only: no AAB rebuild; listing text and images.
- Internal: build and upload to internal testing as a draft.
- Beta: open testing as a draft; it doesn't count toward a new account's closed-testing requirement.
- Production: release at the staged-rollout share of the confirm sheet (5–100 %, default 100 %); needs the package name typed and a Fastfile with the fine-grained contract. An app without a completed production release is uploaded as a draft instead, and the percentage is dropped.

# iOS lanes
- iOS — Metadata only: `fastlane deliver --skip_binary_upload`.
- TestFlight: build an IPA and upload it via `pilot`; Apple's processing takes 10–30 minutes.
- iOS — App Store: binary and metadata as a draft; nothing is submitted.
- iOS — Submit for review: automatic release on approval; the bundle ID must be typed.
The setting "Upload dSYMs after TestFlight / App Store deploys" (on by
default) runs `Pods/FirebaseCrashlytics/upload-symbols` after successful
TestFlight and App Store lanes and is skipped cleanly without Crashlytics;
the "Upload dSYMs" button runs it by hand.

# Subset deploys
"Fine-grained deploy selection" in a lane's confirm sheet picks which text,
changelogs, images and screenshots upload. `TOVRIK_FASTFILE_VERSION` (iOS:
`TOVRIK_IOS_FASTFILE_VERSION`) at the top of the Fastfile marks support;
without it subset deploys fall back to the whole lane and Android
Production won't run. Re-wire… with "Force overwrite all" replaces a
Fastfile that differs from the template.

# Preflight
Preflight runs when the tab opens, when the platform is switched and when
a signing window closes; the Preflight pill shows the result. On Android it
checks signing, the service account and the fastlane files; on iOS the
bundle ID, the App Store Connect key and the fastlane files, where a stale
or missing `Podfile.lock` is only a warning. A failure blocks the lane; the
override "Preflight is failing — skip it (deploy may also fail)" lets it
run anyway.

# Version bumping
Build lanes can bump `pubspec.yaml` before fastlane runs. The automatic
bump never goes below the store's floor: the live Play version code, or the
highest TestFlight build. iOS binary lanes offer a build identity
(pubspec, match App Store Connect, custom) passed to `flutter build ipa`
without touching pubspec. Metadata-only lanes need no bump.

# Concurrency
Locks are keyed by `(project, platform)`. A second deploy for the same pair
is refused with a "Lock held" notice naming the job, and the lane cards
stay disabled. The Deploy tab runs one deploy per app at a time, while
agents may run an app's Android and iOS deploys side by side.

# Where text and images come from
Deploys read only the local fastlane tree: text from the Metadata tab's
files, images from Publish or store pulls.
! Confirm the Metadata tab shows the text you expect for the active locale.
! Confirm every populated Assets slot has been Published since its last source change.
> The confirm sheet's selection and upload preview show the same; what isn't listed isn't published.
)GUIDE";

const char* const troubleshooting = R"GUIDE(# "No service account configured"
The Play service-account JSON is missing. Choose it in Settings → Keys &
credentials. Without it Play pulls, Play state refreshes, Play reviews,
Play Insights provisioning and the Android deploy preflight fail.

# "no ASC API key configured"
The Apple counterpart: add the `.p8` in Settings → Keys & credentials, or
with the App Store Wire… window's option for a new .p8 key. Either saves it
where Tidewell looks.

# Review Inbox shows "⚠ errored", or Play reviews are always empty
Each failing app shows what to fix above the store's error. On Play the
service account needs "View app information" and "Reply to reviews" (also
for reading); on the App Store, an Admin team key and no pending agreement.
An empty Play inbox without an error is normal when nobody left a review
with text on production in the last 7 days.

# DAU / Retention shows "ADC token expired"
The ADC token expired or lacks scopes. Re-run the gcloud login:
    gcloud auth application-default login \
      --client-id-file=<your-oauth-client.json> \
      --scopes=https://www.googleapis.com/auth/cloud-platform,https://www.googleapis.com/auth/analytics.manage.users,https://www.googleapis.com/auth/analytics.readonly,https://www.googleapis.com/auth/admob.readonly
Keep all four scopes. The Logins tile opens this command in a terminal.

# DAU shows "Firebase Analytics not wired"
The app has no Firebase project or no linked GA4 property: use the Firebase
Set Up… button or link GA4 in the Firebase console. API or permission
problems show Google's message instead.

# AdMob panel shows "Google sign-in needed for AdMob" or "App not registered in AdMob"
The ADC sign-in needs the `admob.readonly` scope. The second message means
the app's AdMob App ID is not in your AdMob account: add the app in the
AdMob console, or fix the ID.

# AdMob shows "AdMob API not enabled…", "No AdMob account", "No AdMob in this app", or "No impressions yet"
- "AdMob API not enabled…": the API is disabled on the OAuth client's Cloud project; Open Enable Page turns it on.
- "No AdMob account": the signed-in identity has no AdMob account.
- "No AdMob in this app": no AdMob App ID in the app's manifest or Info.plist.
- "No impressions yet": no impressions in the window.

# Play Console panel asks to link the bulk-report bucket
No bucket URI is saved yet. Copy it from Play Console's Download reports
and paste it under "Link your Play Console bulk-report bucket"; this is
once per publisher account.

# Play Console panel shows "Bulk-report bucket needs read access"
The service account can't read the bucket. Grant Storage Object Viewer in
Play Console's Download reports → Configure access, not in the Cloud
console.

# Play Console panel shows "Bad bucket URI" or "No Play data yet"
A saved bucket must look like `gs://pubsite_prod_rev_<publisher-id>`. The
second message means the bucket is readable but has no rows for the app's
package in the window.

# Play Console panel shows month-old data
Play writes the installs CSV per closed month, with a lag of days, while
the acquisition CSV is daily. The Audience tab then shows a callout on
recent store-listing installers.

# Crashes panel shows "Crashlytics → BigQuery export not enabled"
Link BigQuery with Crashlytics on in the Firebase console; the panel's
button opens it. Nothing is backfilled, so the panel waits for the first
new crash.

# Pull is rate-limited
Both stores throttle metadata reads. Tidewell queues pulls (the "Pulling
(N)" pill counts them) and only Refresh waits out the 60-second floor, with
a countdown. For smaller pulls use the per-field buttons or the ⋯ modal.

# Pull skipped some targets
"Pulled 0 files … (N targets skipped)" lists the locale and field
combinations that are empty in the store. That is empty source data, not
an error; check that the locale codes match exactly, such as en-US versus
en.

# "could not read PRODUCT_BUNDLE_IDENTIFIER"
The iOS preflight could not read `PRODUCT_BUNDLE_IDENTIFIER` from
`ios/Runner.xcodeproj/project.pbxproj`. Open the workspace in Xcode, change
and save any setting so Xcode rewrites the file.

# AAB version-code collision
Google rejects an AAB whose `versionCode` was ever uploaded on any track,
deleted drafts included. Use Bump version in the confirm sheet.

# iOS build signing errors
Run `flutter build ipa --release` in a terminal for the raw Xcode error.
It is usually an expired provisioning profile, fixed with Xcode's Fix
Issue.

# TestFlight "Processing" taking forever
That is Apple's processing: typically 10–30 minutes, occasionally hours.

# Pod install staleness
After adding or updating a plugin with native parts, run:
    cd ios && pod install
The iOS preflight warns, without blocking, when `Podfile.lock` is missing
or older than `Podfile`, and `flutter build ipa` runs pod install itself.

# "Fastfile has no TOVRIK_FASTFILE_VERSION marker"
The fine-grained panel needs `TOVRIK_FASTFILE_VERSION` (iOS:
`TOVRIK_IOS_FASTFILE_VERSION`) in the Fastfile. Use Re-wire…, with Force
overwrite all ticked when the Fastfile differs from the template.

# Mirror wrote 0 files
The source slot was empty: Mirror copies only what is in
`store-assets/...`.

# Mirrored files look letterboxed when I expected them stretched
Mirror resizes and pads with the edge colour so text stays readable; it
never re-renders. A true re-render is "Regenerate all" for that platform.
)GUIDE";

}  // namespace tw::GuideTexts
