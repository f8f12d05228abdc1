#include "TWDomain/Firebase/FirebaseCreateRunner.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <spdlog/spdlog.h>

#include "TWCore/Brand.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

// A run that reported its failure as the job's error event and stops.
struct ReportedFailure {
  std::string message;
};

void throwIfCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw FirebaseCreateRunner::Cancelled();
}

std::string oneDecimal(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  return error == std::errc() ? std::string(text, end) : "0.0";
}

bool isAlreadyExists(const FirebaseApiError& error) {
  std::string body = error.body().encoded();
  std::transform(body.begin(), body.end(), body.begin(), [](unsigned char c) { return std::toupper(c); });
  return error.status() == 409 || body.find("ALREADY_EXISTS") != std::string::npos;
}

std::optional<std::string> operationName(const JSONValue& operation) {
  const JSONValue* name = operation["name"];
  if (!name || !name->stringValue() || name->stringValue()->empty()) return std::nullopt;
  return name->stringValue();
}

}  // namespace

std::optional<std::string> FirebaseCreateRunner::run(const Request& request, const Emit& emit,
                                                     std::stop_token stop) const {
  try {
    return steps(request, emit, stop);
  } catch (const Cancelled&) {
    emit(JobEvent::error("cancelled"));
    throw;
  } catch (const ReportedFailure& failure) {
    emit(JobEvent::error(failure.message));
    return std::nullopt;
  } catch (const std::exception& failure) {
    if (stop.stop_requested()) {
      emit(JobEvent::error("cancelled"));
      throw Cancelled();
    }
    TWLog::logger(Brand::appName, "firebase-create")->error("firebase_create_runner crashed: {}", failure.what());
    emit(JobEvent::error("runner crashed: " + std::string(failure.what())));
    return std::nullopt;
  }
}

std::optional<std::string> FirebaseCreateRunner::steps(const Request& request, const Emit& emit,
                                                       const std::stop_token& stop) const {
  const FirebaseProvisioningClient& client = *deps_.client;
  const std::string& projectId = request.projectId;
  auto log = [&](const std::string& line) { emit(JobEvent::log(JobEvent::Stream::meta, line)); };
  auto status = [&](const char* phase) { emit(JobEvent::status(phase)); };
  auto poll = [&](const std::string& token, const std::string& name, const std::string& base) {
    throwIfCancelled(stop);
    return client.pollOperation(token, name, base, FirebaseProvisioningClient::pollInterval,
                                FirebaseProvisioningClient::pollTimeout);
  };

  try {
    FirebaseProvisioningClient::validateProjectID(projectId);
  } catch (const InvalidProjectID& invalid) {
    throw ReportedFailure{invalid.message()};
  }
  if (request.addAnalytics && !request.analyticsAccountId)
    throw ReportedFailure{
        "GA4 setup requested but no Analytics account selected. Pick one or disable the GA4 toggle and try again."};
  std::string token;
  try {
    token = deps_.loadUserADCToken();
  } catch (const std::exception& failure) {
    const auto* creds = dynamic_cast<const GoogleCredsError*>(&failure);
    throw ReportedFailure{"Google ADC missing or expired (" + (creds ? creds->message() : std::string(failure.what())) +
                          "). Run `" + deps_.reauthCommand() + "` and retry."};
  }

  status("starting");
  log("creating Firebase project: " + request.displayName + " (" + projectId + ")");
  try {
    FirebaseProvisioningClient::validateDisplayName(request.displayName);
  } catch (const InvalidDisplayName& invalid) {
    throw ReportedFailure{invalid.message()};
  }

  status("creating-gcp-project");
  bool existing = false;
  try {
    throwIfCancelled(stop);
    const JSONValue operation = client.createProject(token, projectId, request.displayName);
    if (auto name = operationName(operation)) {
      JSONValue finished;
      try {
        finished = poll(token, *name, client.resourceManagerBase());
      } catch (const OperationTimeout& timeout) {
        throw ReportedFailure{"create timed out: " + timeout.message()};
      }
      if (const JSONValue* error = finished["error"])
        throw ReportedFailure{"GCP project create failed: " + error->encoded()};
    }
  } catch (const FirebaseApiError& failure) {
    if (!isAlreadyExists(failure)) throw ReportedFailure{"GCP project create — " + googleCloudErrorSummary(failure)};
    existing = true;
  }
  if (!existing) {
    log("GCP project " + projectId + " created");
  } else {
    log("GCP project " + projectId + " already exists — linking to it.");
    std::string oldName;
    try {
      throwIfCancelled(stop);
      const JSONValue project = client.getProject(token, projectId);
      if (const JSONValue* name = project["name"]; name && name->stringValue()) oldName = *name->stringValue();
    } catch (const FirebaseApiError& failure) {
      if (failure.status() == 403 || failure.status() == 404)
        throw ReportedFailure{"Project ID '" + projectId +
                              "' is already taken by another GCP user. Project IDs are globally unique across all of "
                              "GCP — short generic words are usually taken. Pick a more unique ID (e.g. include your "
                              "handle as a prefix: '<your-handle>-" +
                              projectId + "'), then retry."};
      log("could not read existing project metadata (" + googleCloudErrorSummary(failure) + ") — continuing anyway");
    }
    if (!oldName.empty() && oldName != request.displayName) {
      try {
        client.renameProject(token, projectId, request.displayName);
      } catch (const FirebaseApiError& failure) {
        throw ReportedFailure{"couldn't rename existing project from '" + oldName + "' to '" + request.displayName +
                              "' — " + googleCloudErrorSummary(failure)};
      }
      log("renamed GCP project: '" + oldName + "' → '" + request.displayName + "'");
    }
  }

  status("enabling-firebase-api");
  const std::string service = firebaseManagementService;
  try {
    const JSONValue operation = enableServiceWithRetry(token, projectId, service, emit, stop);
    if (auto name = operationName(operation)) {
      try {
        poll(token, *name, client.serviceUsageBase());
      } catch (const OperationTimeout& timeout) {
        throw ReportedFailure{"service-enable timed out: " + timeout.message()};
      }
    }
  } catch (const FirebaseApiError& failure) {
    throw ReportedFailure{"enabling " + service + " — " + googleCloudErrorSummary(failure)};
  }
  log(service + " enabled");

  status("adding-firebase");
  try {
    throwIfCancelled(stop);
    const JSONValue answer = client.addFirebase(token, projectId, request.locationId);
    if (const JSONValue* already = answer["alreadyEnabled"]; already && already->boolValue() == true) {
      log("Firebase was already enabled on this project — continuing");
    } else {
      if (auto name = operationName(answer)) {
        try {
          poll(token, *name, client.firebaseBase());
        } catch (const OperationTimeout& timeout) {
          throw ReportedFailure{"addFirebase timed out: " + timeout.message()};
        }
      }
      log("Firebase added to project");
    }
  } catch (const FirebaseApiError& failure) {
    throw ReportedFailure{"addFirebase — " + googleCloudErrorSummary(failure)};
  }

  bool analyticsLinked = false;
  if (request.addAnalytics && request.analyticsAccountId) {
    status("linking-analytics");
    try {
      throwIfCancelled(stop);
      const JSONValue operation = client.addGoogleAnalytics(token, projectId, *request.analyticsAccountId);
      if (auto name = operationName(operation)) poll(token, *name, client.firebaseBase());
      log("Google Analytics property linked");
      analyticsLinked = true;
    } catch (const FirebaseApiError& failure) {
      log("Analytics link failed (non-fatal): " + googleCloudErrorSummary(failure) + ". Link manually at " +
          deps_.firebaseConsoleRoot + ".");
    } catch (const OperationTimeout& timeout) {
      log("Analytics link op timed out (non-fatal): " + timeout.message());
    }
  }

  const std::string bullet = "  \u2022 ";
  log(bullet + "GCP project " + projectId + " created");
  log(bullet + service + " enabled");
  log(bullet + "Firebase added");
  if (analyticsLinked) log(bullet + "GA4 property linked");
  emit(JobEvent::done(0));
  return projectId;
}

JSONValue FirebaseCreateRunner::enableServiceWithRetry(const std::string& token, const std::string& projectId,
                                                       const std::string& service, const Emit& emit,
                                                       const std::stop_token& stop) const {
  double wait = firstEnableWait;
  for (int attempt = 1;; ++attempt) {
    throwIfCancelled(stop);
    try {
      return deps_.client->enableService(token, projectId, service);
    } catch (const FirebaseApiError& failure) {
      const bool propagating = failure.status() == 403 || failure.status() == 404;
      if (!propagating || attempt == enableAttempts) throw;
      emit(JobEvent::log(JobEvent::Stream::meta, "enable_service hit " + std::to_string(failure.status()) +
                                                     " (IAM propagation?) — retrying in " + oneDecimal(wait) + "s (" +
                                                     std::to_string(attempt) + "/" + std::to_string(enableAttempts) +
                                                     ")"));
      deps_.sleep(wait, stop);
      wait *= 1.5;
    }
  }
}

}  // namespace tw
