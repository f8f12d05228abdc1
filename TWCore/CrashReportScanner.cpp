#include "TWCore/CrashReportScanner.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view partSeparator = " \u2014 ";
constexpr std::string_view frameSeparator = " \u2190 ";
constexpr std::size_t maxReportedFrames = 5;
// Watermarks beyond this many seconds from 1970 (about year 2255) cannot be held by the clock.
constexpr double maxWatermarkSeconds = 9e9;

// Whole seconds and the fraction apart: the nanosecond count itself is too large for a double.
double secondsSince1970(Instant instant) {
  auto since = instant.time_since_epoch();
  auto whole = std::chrono::floor<std::chrono::seconds>(since);
  auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
  return static_cast<double>(whole.count()) + static_cast<double>(fraction.count()) / 1e9;
}

// Back to an instant, to the microsecond (about what a double holds at today's dates).
Instant instantFromSeconds(double seconds) {
  seconds = std::clamp(seconds, -maxWatermarkSeconds, maxWatermarkSeconds);
  double whole = std::floor(seconds);
  auto micros = static_cast<std::int64_t>(std::llround((seconds - whole) * 1e6));
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::seconds(static_cast<std::int64_t>(whole)) +
                                                               std::chrono::microseconds(micros)));
}

std::optional<std::string> readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

std::optional<std::string> jsonSummary(const JSONValue& root) {
  std::vector<std::string> parts;

  if (const JSONValue* exception = root["exception"]; exception && exception->objectValue()) {
    std::vector<std::string> pieces;
    for (const char* key : {"type", "signal"}) {
      if (const JSONValue* value = (*exception)[key]) {
        if (auto text = value->stringValue()) pieces.push_back(*text);
      }
    }
    std::string part;
    for (const auto& piece : pieces) part += (part.empty() ? "" : " ") + piece;
    parts.push_back(part);
  }

  if (const JSONValue* termination = root["termination"]; termination && termination->objectValue()) {
    if (const JSONValue* indicator = (*termination)["indicator"]) {
      if (auto text = indicator->stringValue()) parts.push_back(*text);
    }
  }

  const JSONValue* faulting = root["faultingThread"];
  const JSONValue* threadsValue = root["threads"];
  auto allObjects = [](const JSONValue::Array& array) {
    return std::all_of(array.begin(), array.end(), [](const JSONValue& v) { return v.objectValue() != nullptr; });
  };
  if (faulting && threadsValue && faulting->intValue()) {
    auto index = *faulting->intValue();
    const JSONValue::Array* threads = threadsValue->arrayValue();
    if (threads && allObjects(*threads) && index >= 0 && static_cast<std::size_t>(index) < threads->size()) {
      const JSONValue* framesValue = (*threads)[static_cast<std::size_t>(index)]["frames"];
      const JSONValue::Array* frames = framesValue ? framesValue->arrayValue() : nullptr;
      if (frames && allObjects(*frames)) {
        std::vector<std::string> symbols;
        for (const auto& frame : *frames) {
          if (const JSONValue* symbol = frame["symbol"]) {
            if (auto text = symbol->stringValue()) symbols.push_back(*text);
          }
        }
        if (!symbols.empty()) {
          std::string part = "at ";
          for (std::size_t i = 0; i < symbols.size() && i < maxReportedFrames; ++i) {
            if (i > 0) part += frameSeparator;
            part += symbols[i];
          }
          parts.push_back(part);
        }
      }
    }
  }

  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += partSeparator;
    joined += part;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& CrashReportScanner::reportPrefixes() {
  static const std::vector<std::pair<std::string, std::string>> table = {{"Tidewell-", "Tidewell"}, {"tw-20", "tw"}};
  return table;
}

fs::path CrashReportScanner::defaultDirectory(const TWPaths& paths) { return paths.logsDirectory() / reportsFolderName; }

fs::path CrashReportScanner::defaultStateFile(const TWPaths& paths) { return paths.logsDirectory() / stateFileName; }

std::optional<Instant> CrashReportScanner::lastSeen(const fs::path& stateFile) {
  auto bytes = readWholeFile(stateFile);
  if (!bytes) return std::nullopt;
  try {
    JSONValue json = JSONValue::parse(*bytes);
    if (!json.objectValue()) return std::nullopt;
    const JSONValue* value = json["lastSeen"];
    if (!value || (value->kind() != JSONValue::Kind::Int && value->kind() != JSONValue::Kind::Double)) return std::nullopt;
    double seconds = *value->doubleValue();
    if (!std::isfinite(seconds)) return std::nullopt;
    return instantFromSeconds(seconds);
  } catch (...) {
    return std::nullopt;
  }
}

void CrashReportScanner::saveLastSeen(const fs::path& stateFile, Instant instant) {
  try {
    std::error_code ec;
    fs::create_directories(stateFile.parent_path(), ec);
    JSONValue json = JSONValue::object({{"lastSeen", secondsSince1970(instant)}});
    AtomicFile::writeData(json.encoded(), stateFile);
  } catch (...) {
    // The previous watermark stays; the same reports may come up again next time.
  }
}

std::string CrashReportScanner::summarize(const fs::path& url) {
  std::string name = url.filename().string();
  auto bytes = readWholeFile(url);
  if (!bytes || !Regex::isValidUTF8(*bytes)) return name;
  std::string_view text(*bytes);

  // A header line and a JSON body is the layout of .ips reports.
  std::size_t start = text.find_first_not_of('\n');
  if (start != std::string_view::npos) {
    std::size_t headerEnd = text.find('\n', start);
    if (headerEnd != std::string_view::npos && headerEnd + 1 < text.size()) {
      std::optional<JSONValue> body;
      try {
        body = JSONValue::parse(text.substr(headerEnd + 1));
      } catch (...) {
      }
      if (body && body->objectValue()) {
        if (auto summary = jsonSummary(*body)) return *summary;
        return name;
      }
    }
  }

  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.starts_with("Exception Type:")) return name + std::string(partSeparator) + std::string(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return name;
}

std::vector<CrashReportScanner::Report> CrashReportScanner::scan(const fs::path& directory, const fs::path& stateFile,
                                                                 Instant now, std::size_t limit, double lookbackSeconds) {
  Instant lookbackStart = now - std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(lookbackSeconds));
  Instant cutoff = lastSeen(stateFile).value_or(lookbackStart);

  DIR* folder = ::opendir(directory.c_str());
  if (!folder) {
    saveLastSeen(stateFile, std::max(cutoff, lookbackStart));
    return {};
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(folder)) names.emplace_back(entry->d_name);
  ::closedir(folder);

  const auto threshold = cutoff + std::chrono::milliseconds(1);
  Instant newest = cutoff;
  std::vector<Report> found;
  for (const auto& name : names) {
    if (!name.ends_with(".ips") && !name.ends_with(".crash")) continue;
    const std::pair<std::string, std::string>* row = nullptr;
    for (const auto& candidate : reportPrefixes()) {
      if (name.starts_with(candidate.first)) {
        row = &candidate;
        break;
      }
    }
    if (!row) continue;
    fs::path url = directory / name;
    struct stat info {};
    if (::stat(url.c_str(), &info) != 0) continue;
    Instant modified = Instant(std::chrono::duration_cast<Instant::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (modified <= threshold) continue;
    newest = std::max(newest, modified);
    found.push_back({url, row->second, modified, summarize(url)});
  }
  saveLastSeen(stateFile, newest);

  std::stable_sort(found.begin(), found.end(), [](const Report& a, const Report& b) { return a.date < b.date; });
  if (found.size() > limit) found.erase(found.begin(), found.end() - static_cast<std::ptrdiff_t>(limit));
  return found;
}

void CrashReportScanner::record(const std::vector<Report>& reports, ErrorJournal& journal) {
  for (const auto& report : reports) {
    journal.record(ErrorJournal::Level::error, "crash_report", report.process, report.summary,
                   {{"path", report.url.string()}, {"crashedAt", ISODate::plain(report.date)}}, report.date);
  }
}

}  // namespace tw
