#include "TWDomain/Onboarding/FirstAppGuide.hpp"

#include <algorithm>

#include "TWCore/BoundedFileRead.hpp"

namespace tw::FirstAppGuide {

namespace {

constexpr std::size_t starterFileLimit = 512000;

JSONValue toolObject(const std::string& tool, JSONValue args, const std::optional<std::string>& note = std::nullopt) {
  JSONValue object = JSONValue::object({{"tool", tool}, {"args", std::move(args)}});
  if (note) object.set("note", *note);
  return object;
}

bool validUTF8(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    auto byte = static_cast<unsigned char>(text[index]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || index + length > text.size()) return false;
    for (std::size_t next = 1; next < length; ++next)
      if ((static_cast<unsigned char>(text[index + next]) & 0xc0) != 0x80) return false;
    index += length;
  }
  return true;
}

std::string renderTool(const JSONValue& tool) {
  std::string line = "`" + *tool["tool"]->stringValue() + "(";
  std::vector<std::string> keys;
  const JSONValue* args = tool["args"];
  if (args && args->objectValue())
    for (const auto& [key, value] : *args->objectValue()) keys.push_back(key);
  sortArgumentKeys(keys);
  bool first = true;
  for (const auto& key : keys) {
    const JSONValue& value = *(*args)[key];
    std::string rendered;
    if (auto text = value.stringValue()) rendered = "\"" + *text + "\"";
    else if (auto flag = value.boolValue()) rendered = *flag ? "true" : "false";
    line += (first ? "" : ", ") + key + ": " + rendered;
    first = false;
  }
  line += ")`";
  if (const JSONValue* note = tool["note"]; note && note->stringValue()) line += " (" + *note->stringValue() + ")";
  return line;
}

}  // namespace

const std::vector<Idea>& ideas() {
  static const std::vector<Idea> all = {
      {"habit_streaks", "Habit streaks", "Tick off a few daily habits and watch each streak grow.",
       "Make a habit tracker: I add habits like 'read 10 pages', tick them off each day, and see my streak for each one."},
      {"plant_care", "Plant care",
       "List your plants and how often each needs water; the home screen shows which are thirsty today.",
       "Make an app for my plants: I add each plant with how often it needs water, and the home screen shows which ones "
       "need watering today."},
      {"study_cards", "Flashcards for something you know",
       "A flashcard deck on a subject you know well — a language, a hobby, an exam. Your own content makes it unique.",
       "Make a flashcard app for learning <subject>: it comes with a deck we write together, shuffles the cards, and "
       "remembers which ones I got wrong."},
      {"event_countdown", "Countdown to events",
       "Days left until a trip, a birthday or a launch, with an emoji and a color per event.",
       "Make a countdown app: I add events with a date, an emoji and a color, and it shows how many days are left until "
       "each one."},
      {"interval_timer", "Workout interval timer",
       "Work and rest rounds in big numbers, a sound at each switch, and saved routines.",
       "Make a workout interval timer: I set the work time, rest time and number of rounds, it counts down in big "
       "numbers with a sound at each switch, and I can save routines."},
      {"packing_list", "Packing lists",
       "Reusable packing checklists: start a trip from a template and tick items off as you pack.",
       "Make a packing list app: I keep templates like 'beach weekend' and 'work trip', start a trip from one, and tick "
       "items off as I pack."},
  };
  return all;
}

const std::vector<std::string>& rules() {
  static const std::vector<std::string> all = {
      "One clear job, one to three screens. Version 1 should take a day or two to build; improve it once it is live.",
      "Works offline and keeps its data on the phone: no sign-in, accounts or server. There is nothing to host, and the "
      "stores' privacy forms stay short (no data collected).",
      "No payments, subscriptions or ads in version 1. In-app purchases need banking and tax setup first; ads are an "
      "optional extra after the first release.",
      "Not made for children, and no health, medical, money, gambling or news features: each adds store declarations "
      "and a stricter review.",
      "Useful and polished, with its own twist. The App Store turns down apps that are too bare (a single button, a "
      "website in a frame) and copies of very common apps (flashlights, plain calculators).",
      "Its own name and artwork: no other brand's name, logo or characters.",
  };
  return all;
}

const std::vector<std::string>& prompts() {
  static const std::vector<std::string> all = {
      "Show me the app running on the simulator.",
      "Change the colors to <colors I like> and make the text bigger.",
      "Add a screen where I can <do something>.",
      "Keep my data when I close the app.",
      "Something's wrong: when I tap <button>, <what happens>.",
      "Add a dark mode.",
      "What would make this app better? Give me three small ideas.",
      "It's ready. Let's put it on the stores.",
  };
  return all;
}

JSONValue::Array steps(const std::optional<std::string>& appId) {
  const std::string app = appId.value_or("<appId>");
  JSONValue::Array list;
  if (!appId) {
    list.push_back(JSONValue::object(
        {{"step", "idea"},
         {"do", "Agree on what the app does and a folder name (snake_case, e.g. plant_care — the store name can differ "
                "and change later). No idea yet? Offer three of the ideas, one line each, and let the person pick, mix "
                "or describe their own."}}));
    list.push_back(JSONValue::object(
        {{"step", "create"},
         {"do", "Create the Flutter project in the apps folder."},
         {"tools", JSONValue::array({toolObject("app_create", JSONValue::object({{"name", "plant_care"}}),
                                                "returns a jobId: job_wait; the done status carries appId and path")})}}));
  }
  list.push_back(JSONValue::object(
      {{"step", "plan"},
       {"do", "Say version 1 back in plain words — the screens, what it saves, what waits for later — and agree on it "
              "before writing code."},
       {"optional", JSONValue::object({{"skill", "kel-flutter-init"},
                                       {"note", "skill_get(name, appId): removes the desktop and web folders, writes a "
                                                "technical plan and a CLAUDE.md for later sessions. Sum the plan up for "
                                                "the person in plain words."}})}}));
  list.push_back(JSONValue::object(
      {{"step", "device"},
       {"do", "Find something to try the app on."},
       {"tools", JSONValue::array({toolObject("run_devices", JSONValue::object({{"appId", app}, {"refresh", true}}))})},
       {"none", "Only running devices are listed. iPhone: `open -a Simulator` (comes with Xcode — tools.xcode). "
                "Android: `flutter emulators` lists emulators and `flutter emulators --launch <id>` starts one (make "
                "one in Android Studio → Device Manager — tools.android_studio). Or plug in an Android phone with USB "
                "debugging on."}}));
  list.push_back(JSONValue::object(
      {{"step", "build"},
       {"do", "Write the code in the app's folder (app_get → summary.path) in short rounds, each one something the "
              "person can try."}}));
  list.push_back(JSONValue::object(
      {{"step", "try"},
       {"do", "Run it and let the person try it; hot-reload after each change."},
       {"tools", JSONValue::array(
                     {toolObject("run_start", JSONValue::object({{"appId", app}, {"deviceId", "<from run_devices>"}}),
                                 "a job; the app opens on the device"),
                      toolObject("run_control", JSONValue::object({{"appId", app}, {"action", "hot_reload"}}),
                                 "after each edit"),
                      toolObject("run_control", JSONValue::object({{"appId", app}, {"action", "stop"}}),
                                 "when done for now")})}}));
  list.push_back(JSONValue::object(
      {{"step", "iterate"},
       {"do", "Ask what they'd change, fix what they report, and offer two or three of the suggested messages "
              "(prompts) as things they can say — in their language."}}));
  list.push_back(JSONValue::object(
      {{"step", "polish"},
       {"do", "Before the stores: the app's display name, no debug banner, friendly empty screens and error messages, "
              "dark mode, a small and a large phone. The icon and screenshots come with the store steps."}}));
  list.push_back(JSONValue::object(
      {{"step", "ready"}, {"do", "When the person says it's ready, call setup_status(appId): the store steps follow."}}));
  return list;
}

JSONValue json(const std::optional<std::string>& appId) {
  JSONValue::Array ideaList, ruleList, promptList;
  for (const auto& idea : ideas())
    ideaList.push_back(JSONValue::object({{"name", idea.name}, {"title", idea.title}, {"pitch", idea.pitch}, {"say", idea.say}}));
  for (const auto& rule : rules()) ruleList.emplace_back(rule);
  for (const auto& prompt : prompts()) promptList.emplace_back(prompt);
  return JSONValue::object({{"ideas", JSONValue(std::move(ideaList))},
                            {"rules", JSONValue(std::move(ruleList))},
                            {"steps", JSONValue(steps(appId))},
                            {"prompts", JSONValue(std::move(promptList))},
                            {"prompt", std::string(promptName)}});
}

std::string markdown() {
  std::vector<std::string> lines = {"## No idea yet? Offer three of these", "",
                                    "One line each, in the person's language; let them pick one, mix two or describe "
                                    "their own.",
                                    ""};
  for (const auto& idea : ideas())
    lines.push_back("- **" + idea.title + "** (`" + idea.name + "`) — " + idea.pitch + " They can say: \u201c" +
                    idea.say + "\u201d");
  lines.insert(lines.end(), {"", "## What keeps a first app easy to publish", ""});
  for (const auto& rule : rules()) lines.push_back("- " + rule);
  lines.insert(lines.end(), {"", "## Steps", ""});
  int number = 0;
  for (const auto& step : steps(std::nullopt)) {
    auto text = [&](std::string_view key) {
      const JSONValue* value = step[key];
      return value && value->stringValue() ? *value->stringValue() : std::string();
    };
    std::string line = std::to_string(++number) + ". **" + text("step") + "** — " + text("do");
    std::vector<std::string> tools;
    if (const auto* list = step["tools"] ? step["tools"]->arrayValue() : nullptr)
      for (const auto& tool : *list)
        if (tool["tool"] && tool["tool"]->stringValue()) tools.push_back(renderTool(tool));
    if (!tools.empty()) {
      line += " ";
      for (std::size_t index = 0; index < tools.size(); ++index) line += (index ? " → " : "") + tools[index];
      line += ".";
    }
    if (const JSONValue* none = step["none"]; none && none->stringValue()) line += " " + *none->stringValue();
    if (const JSONValue* optional = step["optional"]; optional && optional->objectValue())
      if (const JSONValue* skill = (*optional)["skill"]; skill && skill->stringValue()) {
        const JSONValue* note = (*optional)["note"];
        line += " Optional: `" + *skill->stringValue() + "` — " +
                (note && note->stringValue() ? *note->stringValue() : std::string());
      }
    lines.push_back(line);
  }
  lines.insert(lines.end(), {"", "## Messages the person can send while building", "",
                             "Offer two or three at natural moments, filled in for their app and in the person's "
                             "language:",
                             ""});
  for (const auto& prompt : prompts()) lines.push_back("- \u201c" + prompt + "\u201d");
  std::string joined;
  for (std::size_t index = 0; index < lines.size(); ++index) joined += (index ? "\n" : "") + lines[index];
  return joined;
}

bool isStarterSource(std::string_view text) { return text.find(starterMarker) != std::string_view::npos; }

bool isStarterTemplate(const std::filesystem::path& projectFolder) {
  try {
    std::string text = BoundedFileRead::read(projectFolder / "lib" / "main.dart", starterFileLimit - 1);
    return validUTF8(text) && isStarterSource(text);
  } catch (const std::exception&) {
    return false;
  }
}

void sortArgumentKeys(std::vector<std::string>& keys) {
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    if (a == "appId" || b == "appId") return a == "appId" && b != "appId";
    return a < b;
  });
}

}  // namespace tw::FirstAppGuide
