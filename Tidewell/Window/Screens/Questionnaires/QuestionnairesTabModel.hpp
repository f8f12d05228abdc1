#pragma once
// The model behind one app's Questionnaires tab: the answers state of the platform shown, the
// flags of its sheets and dialogs, and every operation the tab offers. Lives on the GUI thread;
// reads and writes of the answers files run off it through the questionnaires service, writes in
// the app's content lane. A platform switch bumps the generation, and results started before it
// are dropped; nothing is cancelled.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireSection.hpp"

class QTimer;

namespace tw {

class AppServices;

class QuestionnairesTabModel final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;
  using Saved = std::function<void(bool)>;

  static constexpr int watchDebounceMs = 400;
  static constexpr int reconcileLaneMs = 2000;
  static constexpr int writeLaneMs = 20000;
  static constexpr int importLaneMs = 120000;

  QuestionnairesTabModel(std::shared_ptr<AppServices> services, AppSummary initialApp,
                         std::optional<Platform> platform = std::nullopt, QObject* parent = nullptr);
  ~QuestionnairesTabModel() override;

  // ---- What the views read ----
  const std::shared_ptr<AppServices>& services() const { return services_; }
  const AppSummary& initialApp() const { return initialApp_; }
  // The scan's current record of the app, else the one the tab was opened with.
  AppSummary app() const;
  Platform platform() const { return platform_; }
  std::int64_t platformGeneration() const { return platformGeneration_; }
  const std::optional<QuestionnaireStateSnapshot>& state() const { return state_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  bool validating() const { return validating_; }
  const std::set<std::string>& injecting() const { return injecting_; }
  const std::optional<AnswersValidationResult>& strictResult() const { return strictResult_; }
  bool initializing() const { return initializing_; }
  const std::optional<std::string>& initError() const { return initError_; }
  const std::set<std::string>& submitPending() const { return submitPending_; }
  bool importing() const { return importing_; }
  bool ascKeyPresent() const { return ascKeyPresent_; }
  const std::vector<std::string>& importSkipped() const { return importSkipped_; }
  bool showImportOverwriteConfirm() const { return showImportOverwriteConfirm_; }
  const std::optional<QuestionnaireSection>& guideSection() const { return guideSection_; }
  bool dataSafetyOpen() const { return dataSafetyOpen_; }
  bool ageRatingOpen() const { return ageRatingOpen_; }
  bool exportComplianceOpen() const { return exportComplianceOpen_; }
  bool showReanalyzeConfirm() const { return showReanalyzeConfirm_; }

  const std::vector<QuestionnaireSection>& sections() const { return QuestionnaireSection::sections(platform_); }
  const std::set<std::string>& markableSections() const {
    return QuestionnaireSection::markableSections(platform_);
  }
  // Android without a preferred Google account in the configuration.
  bool missingPreferredAccount() const;
  // "Codex" when the configured coding agent is codex, else "Claude".
  std::string codingAgentName() const;
  std::string answersFileName() const { return tw::answersFileName(platform_); }
  // The value at a dotted path of the loaded answers; none without a state or a member.
  std::optional<OrderedJSON> answerValue(std::string_view path) const;

  // ---- Flags the views set ----
  void setPlatform(Platform platform);
  void setGuideSection(std::optional<QuestionnaireSection> section);
  void setDataSafetyOpen(bool open);
  void setAgeRatingOpen(bool open);
  void setExportComplianceOpen(bool open);
  void setShowImportOverwriteConfirm(bool show);
  void setShowReanalyzeConfirm(bool show);

  // ---- Loading, answers and the file watch ----
  void switchPlatform(Platform platform);
  // Reloads the platform's answers (and on iOS the key and the inferred submissions); `done`
  // runs on the GUI thread once everything it started has ended.
  void refresh(Done done = {});
  // Writes one answer into the captured platform's file; `done` hears whether it was written.
  void saveAnswer(const std::string& path, OrderedJSON value, Saved done = {});
  // Refreshes 0.4 s after the last change of the app's answers files while started.
  void startWatchingAnswerFiles();
  void stopWatchingAnswerFiles();
  bool watchingAnswerFiles() const { return watcher_.joinable(); }

  // ---- Operations ----
  void validate(Done done = {});
  void markSubmission(const std::string& sectionId, bool unmark, Done done = {});
  void createFromTemplate(Done done = {});
  void createFromTemplateAndFill(Done done = {});
  void importFromAppStoreConnect(bool overwrite, Done done = {});
  void startAgentFill(const std::string& feature, Done done = {});
  void fillViaChrome(Done done = {});
  void runSectionAction(const QuestionnaireSection& section);
  bool hasSectionForm(const QuestionnaireSection& section) const;
  std::string fillAllFeature() const;

  // The summary toast's detail of an App Store Connect import.
  static std::string importSummary(const AscImportReport& report);

 Q_SIGNALS:
  void changed();

 private:
  void notify() { Q_EMIT changed(); }
  void reload(std::int64_t generation, Platform platform, Done done);
  void refreshIos(std::int64_t generation, Done done);
  void createFromTemplate(bool fill, Done done);
  void startHandoff(const std::string& feature, JSONValue::Object params, Done done);
  void answersFileChanged();
  void toast(int tone, const std::string& title, const std::optional<std::string>& detail) const;
  std::string nextKey(const char* prefix);

  std::shared_ptr<AppServices> services_;
  AppSummary initialApp_;
  Platform platform_ = Platform::android;
  std::int64_t platformGeneration_ = 0;
  std::optional<QuestionnaireStateSnapshot> state_;
  std::optional<std::string> loadError_;
  bool validating_ = false;
  std::set<std::string> injecting_;
  std::optional<AnswersValidationResult> strictResult_;
  bool initializing_ = false;
  std::optional<std::string> initError_;
  std::set<std::string> submitPending_;
  bool importing_ = false;
  bool ascKeyPresent_ = false;
  std::vector<std::string> importSkipped_;
  bool showImportOverwriteConfirm_ = false;
  std::optional<QuestionnaireSection> guideSection_;
  bool dataSafetyOpen_ = false;
  bool ageRatingOpen_ = false;
  bool exportComplianceOpen_ = false;
  bool showReanalyzeConfirm_ = false;

  std::uint64_t requests_ = 0;
  QTimer* debounce_ = nullptr;
  std::jthread watcher_;
};

}  // namespace tw
