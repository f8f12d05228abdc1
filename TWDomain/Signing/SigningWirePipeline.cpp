// The signing wire steps: each one runs, fails or is skipped, is reported at once, and never stops
// the run; a missing platform folder skips what cannot work without it.
#include "TWDomain/Signing/SigningWirePipeline.hpp"

#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWExecution/UUIDText.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::SigningWirePipeline {

namespace {

using SigningService::SigningGateError;

const SigningGateError* gateError(const std::exception& error) { return dynamic_cast<const SigningGateError*>(&error); }

std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return errorDetail(error);
  } catch (...) {
    return "unknown error";
  }
}

bool failureIsNotFound(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return isNotFound(error);
  } catch (...) {
    return false;
  }
}

std::string skippedText() { return TW_L("skipped", "Signing step skipped"); }

std::string trimmedPipelineText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

class StepRecorder {
 public:
  StepRecorder(std::vector<Step>& steps, const StepCallback& onStep) : steps_(steps), onStep_(onStep) {}
  void alreadyDone(const std::string& label) { steps_.push_back({label, StepStatus::ok, std::nullopt}); }
  void report(Step step) {
    steps_.push_back(std::move(step));
    if (onStep_) onStep_(steps_.back());
  }

 private:
  std::vector<Step>& steps_;
  const StepCallback& onStep_;
};

}  // namespace

std::string toString(StepStatus status) {
  switch (status) {
    case StepStatus::ok: return "ok";
    case StepStatus::err: return "err";
    case StepStatus::skip: return "skip";
  }
  return "ok";
}

std::optional<StepStatus> stepStatusFromString(std::string_view text) {
  if (text == "ok") return StepStatus::ok;
  if (text == "err") return StepStatus::err;
  if (text == "skip") return StepStatus::skip;
  return std::nullopt;
}

JSONValue Step::json() const {
  // Details carry outside tools' reports; they reach agents and logs only redacted.
  return JSONValue::object({{"label", label},
                            {"status", toString(status)},
                            {"detail", detail ? JSONValue(SecretsRedactor::redact(*detail)) : JSONValue()}});
}

bool allOk(const std::vector<Step>& steps) {
  for (const Step& step : steps)
    if (step.status != StepStatus::ok) return false;
  return true;
}

std::string errorDetail(const std::exception& error) {
  if (const SigningGateError* gate = gateError(error)) return gate->message + (gate->hint ? " " + *gate->hint : "");
  return error.what();
}

bool isNotFound(const std::exception& error) {
  const SigningGateError* gate = gateError(error);
  return gate && gate->kind == SigningGateError::Kind::notFound;
}

AndroidOutcome runAndroid(const SigningService::KeyPropertiesRequest& request, bool forceScaffold,
                          const std::set<std::string>& alreadyDone, const AndroidDeps& deps, const StepCallback& onStep) {
  AndroidOutcome outcome;
  StepRecorder recorder(outcome.steps, onStep);
  bool skipScaffold = false;

  const std::string& keyLabel = androidStepLabels.keyProperties;
  if (alreadyDone.contains(keyLabel)) {
    recorder.alreadyDone(keyLabel);
  } else {
    try {
      outcome.keyProperties = deps.writeKeyProperties(request);
      recorder.report({keyLabel, StepStatus::ok, std::nullopt});
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      try {
        std::rethrow_exception(failure);
      } catch (const SigningGateError& gate) {
        if (gate.kind == SigningGateError::Kind::conflict && gate.conflictPath) outcome.keyPropsConflict = gate.message;
      } catch (...) {
      }
      skipScaffold = failureIsNotFound(failure);
      recorder.report({keyLabel, StepStatus::err, failureText(failure)});
    }
  }

  const std::string& scaffoldLabel = androidStepLabels.scaffold;
  if (alreadyDone.contains(scaffoldLabel)) {
    recorder.alreadyDone(scaffoldLabel);
  } else if (skipScaffold) {
    recorder.report({scaffoldLabel, StepStatus::skip, skippedText()});
  } else {
    try {
      outcome.scaffold = deps.scaffold(forceScaffold);
      std::string detail;
      for (const ScaffoldFileResult& file : outcome.scaffold->files) {
        if (file.status != ScaffoldFileStatus::skipped) continue;
        if (!detail.empty()) detail += "; ";
        detail += file.relPath + TW_L(" not written — ", "scaffold file not written") + file.reason.value_or(skippedText());
      }
      recorder.report({scaffoldLabel, detail.empty() ? StepStatus::ok : StepStatus::err,
                       detail.empty() ? std::nullopt : std::optional<std::string>(detail)});
    } catch (...) {
      recorder.report({scaffoldLabel, StepStatus::err, failureText(std::current_exception())});
    }
  }

  if (deps.rescan) deps.rescan();
  return outcome;
}

IosOutcome runIos(const IosInput& input, const IosDeps& deps, const StepCallback& onStep) {
  IosOutcome outcome;
  StepRecorder recorder(outcome.steps, onStep);
  bool appfileFailed = false;
  bool appfileNotFound = false;
  bool skipScaffold = false;

  const std::string& appfileLabel = iosStepLabels.appfile;
  if (input.alreadyDone.contains(appfileLabel)) {
    recorder.alreadyDone(appfileLabel);
  } else {
    try {
      outcome.appfile = deps.writeAppfile(input.request);
      outcome.steps.push_back({appfileLabel, StepStatus::ok, std::nullopt});
      if (deps.savePrefs) deps.savePrefs(input.request.teamId, input.request.appleId);
      if (onStep) onStep(outcome.steps.back());
    } catch (...) {
      appfileFailed = true;
      appfileNotFound = failureIsNotFound(std::current_exception());
      recorder.report({appfileLabel, StepStatus::err, failureText(std::current_exception())});
    }
  }

  const std::string& bundleLabel = iosStepLabels.bundleId;
  if (input.alreadyDone.contains(bundleLabel)) {
    recorder.alreadyDone(bundleLabel);
    skipScaffold = appfileNotFound;
  } else {
    std::optional<std::string> skipReason;
    if (appfileNotFound) {
      skipReason = skippedText();
    } else if (input.registerBundleId && !input.ascKeyPath) {
      skipReason = TW_L("no ASC key", "Bundle-id register skipped: no App Store Connect API key");
    } else if (input.registerBundleId && appfileFailed) {
      skipReason = TW_L("Appfile not written", "Bundle-id register skipped because the Appfile step failed");
    } else if (!input.registerBundleId) {
      skipReason = input.alreadyRegistered ? TW_L("already registered", "Bundle-id register skipped") : skippedText();
    }
    if (skipReason) {
      outcome.bundleSkipReason = skipReason;
      skipScaffold = appfileNotFound;
      recorder.report({bundleLabel, StepStatus::skip, skipReason});
    } else {
      try {
        outcome.registered = deps.registerBundleId(input.appName, *input.ascKeyPath);
        outcome.steps.push_back({bundleLabel, StepStatus::ok, std::nullopt});
        const std::string registeredId = !outcome.registered->bundleId.empty()
                                             ? outcome.registered->bundleId
                                             : trimmedPipelineText(input.request.bundleId);
        if (!registeredId.empty() && deps.afterRegister) deps.afterRegister(registeredId);
        skipScaffold = false;
        if (onStep) onStep(outcome.steps.back());
      } catch (...) {
        skipScaffold = failureIsNotFound(std::current_exception());
        recorder.report({bundleLabel, StepStatus::err, failureText(std::current_exception())});
      }
    }
  }

  const std::string& scaffoldLabel = iosStepLabels.scaffold;
  if (input.alreadyDone.contains(scaffoldLabel)) {
    recorder.alreadyDone(scaffoldLabel);
  } else if (skipScaffold) {
    recorder.report({scaffoldLabel, StepStatus::skip, skippedText()});
  } else {
    try {
      outcome.scaffold = deps.scaffold(input.forceScaffold);
      recorder.report({scaffoldLabel, StepStatus::ok, std::nullopt});
    } catch (...) {
      recorder.report({scaffoldLabel, StepStatus::err, failureText(std::current_exception())});
    }
  }

  if (deps.rescan) deps.rescan();
  return outcome;
}

}  // namespace tw::SigningWirePipeline

namespace tw::SigningService {

AgentError agentError(const std::exception& error) {
  if (const auto* agent = dynamic_cast<const AgentError*>(&error)) return *agent;
  const std::string text = SigningWirePipeline::errorDetail(error);
  const auto* gate = dynamic_cast<const SigningGateError*>(&error);
  if (!gate) return AgentError::internalError(text, newUUIDUppercase());
  switch (gate->kind) {
    case SigningGateError::Kind::notFound: return AgentError::notFound("signing input", text);
    case SigningGateError::Kind::badRequest: return AgentError::badInput(text, "signing");
    case SigningGateError::Kind::conflict:
      return AgentError::conflict(text, "exists",
                                  {{"conflictPath", gate->conflictPath ? JSONValue(*gate->conflictPath) : JSONValue()}});
    case SigningGateError::Kind::serverError: return AgentError::internalError(text, newUUIDUppercase());
    case SigningGateError::Kind::toolMissing: return AgentError::toolMissing("keytool", text);
  }
  return AgentError::internalError(text, newUUIDUppercase());
}

}  // namespace tw::SigningService
