#pragma once
// App Store Connect's age rating questions answered without an agent: filled from age_rating.asc
// of ios-answers.json, saved back there, and submitted to App Store Connect (saving first).
// A saved value the form has no choice for is kept as it is and listed, never written back as
// "NONE" or false: that would lower the declaration without anyone deciding it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"
#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireScanViews.hpp"

class QComboBox;
class QPushButton;

namespace tw {

class QuestionnairesTabModel;

class AgeRatingModal final : public QuestionnaireFormFrame {
 public:
  struct Question {
    const char* key;
    const char* label;
  };
  struct Group {
    const char* title;
    std::vector<Question> questions;
  };
  static const std::vector<Group>& frequencyGroups();
  static const std::vector<Question>& flagQuestions();

  // The form from a stored age_rating.asc, and the stored pairs it could not show.
  struct Seed {
    AgeRatingDeclaration form;
    std::map<std::string, OrderedJSON> unshown;
  };
  static Seed seedFrom(const std::optional<OrderedJSON>& asc);
  // The object to store at age_rating.asc: the form merged into the current object, with the
  // unshown pairs left exactly as they were.
  static OrderedJSON storedValue(const OrderedJSON* currentAsc, const AgeRatingDeclaration& form,
                                 const std::map<std::string, OrderedJSON>& unshown);

  AgeRatingModal(QuestionnairesTabModel& model, std::function<void()> onClose, QWidget* parent = nullptr);

  const AgeRatingDeclaration& form() const { return form_; }
  bool dirty() const { return dirty_; }
  bool saving() const { return saving_; }
  bool submitting() const { return submitting_; }
  const std::optional<std::string>& saveError() const { return saveError_; }
  const std::optional<std::string>& submitError() const { return submitError_; }
  const std::optional<AgeRatingSubmitResponse>& submitResponse() const { return submitResponse_; }
  const std::map<std::string, OrderedJSON>& unshown() const { return unshown_; }

  void seedFromAnswers();
  void setFrequency(const std::string& key, const std::string& value);
  void setFlag(const std::string& key, bool value);
  void setOverride(const std::string& which, std::optional<std::string> value);
  void save();
  void submit();
  void reload();

 protected:
  bool closeLocked() const override { return saving_ || submitting_; }

 private:
  void edited(const std::string& key);
  void writeSnapshot(const AgeRatingDeclaration& snapshot, std::function<void(bool)> done);
  void render();
  QWidget* makeFrequencyRow(const Question& question, QWidget* parent);

  QuestionnairesTabModel& model_;
  AgeRatingDeclaration form_;
  std::map<std::string, OrderedJSON> unshown_;
  bool dirty_ = false;
  bool saving_ = false;
  std::optional<std::string> saveError_;
  bool submitting_ = false;
  std::optional<std::string> submitError_;
  std::optional<AgeRatingSubmitResponse> submitResponse_;
  std::optional<OrderedJSON> lastAnswers_;
  QPushButton* reload_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* submit_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace tw
