#pragma once
// The optional features offered once apps can be published, each with what it still needs, as
// the extras_status payload. Pure: the caller gathers every fact.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Doctor/LoginReport.hpp"

namespace tw::ExtrasChecklist {

struct Facts {
  std::map<std::string, LoginState> logins;
  std::optional<std::string> adcCommand;
  bool oauthClientConfigured = false;
  bool googleServiceAccountConfigured = false;
  bool playKeyConfigured = false;
  bool ascKeyConfigured = false;
  std::optional<std::string> playReportsBucket;
  bool githubPagesConfigured = false;
  bool operator==(const Facts&) const = default;
};

enum class Status { ready, partial, notSetUp };
std::string toString(Status status);
std::optional<Status> statusFromString(std::string_view text);

struct Feature {
  std::string id;
  std::string name;
  std::string gives;
  std::string status;
  std::vector<JSONValue> needs;
  std::optional<std::string> perApp;
  JSONValue how;
  std::optional<JSONValue> verify;
  bool operator==(const Feature&) const = default;

  // "how" only while not ready.
  JSONValue json() const;
};

const std::string& playbookSkill();
JSONValue need(const std::string& id, bool done, const std::string& what);
// All needs done (or none) is "ready", some "partial", none "not_set_up".
std::string statusFor(const std::vector<JSONValue>& needs);
std::vector<Feature> features(const Facts& facts);
const JSONValue& addToAnApp();
JSONValue json(const Facts& facts, const std::string& languageCode);

}  // namespace tw::ExtrasChecklist
