#pragma once
// The one entry point for an app's store questionnaires: answers, validation, archetypes and the
// submission marks kept in the project's .tovrik-state.json.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWDomain/Questionnaires/AnswersValidator.hpp"
#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {


struct QuestionnaireStateSnapshot {
  OrderedJSON answers = OrderedJSON::object();
  std::vector<ReviewMarker> reviewMarkers;
  AnswersValidationResult validation;
  std::optional<std::string> archetype;
  std::optional<Instant> mtime;
  std::string status = "empty";
  bool exists = false;
  std::map<std::string, std::string> submissions;
  std::map<std::string, std::string> submissionSources;
};

class QuestionnairesError : public std::exception {
 public:
  enum class Kind { answersNotFound, unknownSection, gate, dataSafetySubmitFailed };
  static QuestionnairesError answersNotFound(std::string platform);
  static QuestionnairesError unknownSection(std::string section, std::string platform, std::vector<std::string> allowed);
  static QuestionnairesError gate(std::string message);
  static QuestionnairesError dataSafetySubmitFailed(std::string message, std::string csv);
  const char* what() const noexcept override { return message.c_str(); }

  Kind kind;
  std::string message;
  std::string section;
  std::string platform;
  std::vector<std::string> allowed;
  std::string csv;

 private:
  QuestionnairesError(Kind kind, std::string message) : kind(kind), message(std::move(message)) {}
};

// What an import from App Store Connect did to ios-answers.json.
struct AscImportReport {
  std::vector<std::string> applied;
  std::vector<std::string> skipped;
  std::vector<std::string> notes;
  bool created = false;  // ios-answers.json did not exist before
  bool operator==(const AscImportReport&) const = default;
};

// A data safety preview or submission.
struct DataSafetySubmitResult {
  bool submitted = false;
  std::string pkg;
  std::string csv;
  std::optional<Instant> submittedAt;
  std::optional<std::string> answersHash;
  std::optional<JSONValue> declaration;
  std::vector<std::string> manualFields;
  std::string source;  // "saved_answers" or "sdk_suggestion"
  JSONValue semanticDiff;
};

struct QuestionnairesService {
  // What the service needs of the store clients, filled by the container.
  struct StoreAccess {
    // The App Store Connect key file's path, or none.
    std::function<std::optional<std::string>()> ascKeyPath;
    std::function<AgeRatingSubmitResponse(const std::string& bundleId, const AgeRatingDeclaration&,
                                          const std::string& appId)>
        submitAgeRatingDeclaration;
    // The app's App Information, with its age-rating and content-rights declarations.
    std::function<AppInformationSnapshot(const std::string& bundleId)> fetchAppInformation;
    // The cached App Store state of the bundle id, without a request.
    std::function<std::optional<IosStoreState>(const std::string& bundleId)> cachedState;
    std::function<bool()> playConfigured;
    // Sends the data safety CSV of a package; throws the client's error.
    std::function<void(const std::string& packageName, const std::string& csv)> submitDataSafety;
  };

  AndroidAnswersValidator androidValidator;
  std::function<std::optional<std::string>()> validateAnswersSkillPath;
  // Called after every successful write of an answers file or of submission marks.
  std::function<void(const std::string& platform, const std::filesystem::path& file)> onAnswersChanged;
  StoreAccess stores;

  static const std::vector<std::string>& iosSections();
  static const std::vector<std::string>& androidSections();
  static const std::vector<std::string>& sections(std::string_view platform);
  static const std::vector<std::string>& onStoreStates();
  // "yyyy-MM-dd" in UTC.
  static std::string submissionDay(Instant now);
  static std::filesystem::path answersFile(const std::filesystem::path& project, std::string_view platform);

  QuestionnaireStateSnapshot snapshot(const std::filesystem::path& project, const std::string& platform) const;
  QuestionnaireStateSnapshot setAnswer(const std::filesystem::path& project, const std::string& platform,
                                       const std::string& dottedKey, OrderedJSON value) const;
  // The value to store is computed from the document as it is read under the file's lock, so a
  // merge sees exactly what it replaces.
  QuestionnaireStateSnapshot updateAnswer(const std::filesystem::path& project, const std::string& platform,
                                          const std::string& dottedKey,
                                          const std::function<OrderedJSON(const OrderedJSON& current)>& compute) const;
  AnswersValidationResult validate(const std::filesystem::path& project, const std::string& platform) const;
  std::pair<OrderedJSON, std::vector<ReviewMarker>> initFromArchetype(const std::filesystem::path& project,
                                                                      const std::string& platform,
                                                                      const std::string& archetype, bool force) const;
  std::map<std::string, std::string> submissionStatuses(const std::filesystem::path& project,
                                                        const std::string& platform) const;
  std::map<std::string, std::string> submissionSources(const std::filesystem::path& project,
                                                       const std::string& platform) const;

  std::map<std::string, std::string> markSubmitted(const std::filesystem::path& project, const std::string& platform,
                                                   const std::string& section, const std::string& status,
                                                   Instant now) const;
  std::vector<std::string> reconcileSubmissions(const std::filesystem::path& project,
                                                const std::optional<IosStoreState>& state, Instant now) const;
  AgeRatingSubmitResponse submitAgeRating(const std::filesystem::path& project, const std::string& appId,
                                          const AgeRatingDeclaration& declaration) const;
  // Previews (dry run) or sends the data safety declaration of the saved answers.json; a given
  // `expectedAnswersHash` must name the saved answers, so a stale preview is never sent.
  DataSafetySubmitResult submitDataSafety(const std::filesystem::path& project, const std::string& appId, bool dryRun,
                                          Instant now, const std::optional<std::string>& expectedAnswersHash) const;
  // Fills ios-answers.json from App Store Connect, Info.plist and answers.json; sections edited
  // by hand or imported before are kept unless `overwrite`.
  AscImportReport importFromAppStoreConnect(const std::filesystem::path& project, bool overwrite, Instant now) const;
  // ITSAppUsesNonExemptEncryption of ios/Runner/Info.plist as a Boolean; none when it is not one.
  static std::optional<bool> plistNonExemptEncryption(const std::filesystem::path& project);
  // The lock of one answers file's read-modify-write cycles.
  static std::shared_ptr<std::recursive_mutex> answersLock(const std::filesystem::path& file);

  // The gate the age-rating submit and the import share: the bundle id, then the key file.
  std::string requireBundleIdAndKey(const std::filesystem::path& project) const;
};

}  // namespace tw
