#include "TWDomain/Handoffs/CSReviewInbox.hpp"

#include <map>

#include "TWCore/AtomicFile.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr CSMarkerKind kInbox = CSMarkerKind::reviewInbox;

std::string inboxTrimmedLine(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::optional<ReviewInbox> CSReviewInbox::load() const {
  JSONValue document;
  try {
    const std::optional<std::string> bytes = markers.readFile(kInbox, "inbox.json", CSMarkerStore::maxDocumentBytes);
    if (!bytes) return std::nullopt;
    document = JSONValue::parse(*bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!document.objectValue()) return std::nullopt;
  ReviewInbox inbox;
  const JSONValue* platform = document["platform"];
  inbox.platform = platform && platform->stringPointer() && *platform->stringPointer() == "ios" ? "ios" : "android";
  std::set<std::string> seen;
  if (const JSONValue* reviews = document["reviews"]; reviews && reviews->arrayValue()) {
    for (const auto& element : *reviews->arrayValue()) {
      std::optional<ReviewInboxItem> item = ReviewInboxItem::fromInboxJSON(element);
      if (item && seen.insert(item->reviewId).second) inbox.reviews.push_back(std::move(*item));
    }
  }
  return inbox;
}

bool CSReviewInbox::isDone() const { return markers.isDone(kInbox); }

void CSReviewInbox::stage(const std::string& platform, const std::vector<ReviewInboxItem>& reviews) const {
  const fs::path file = inboxURL();
  JSONValue::Array list;
  for (const auto& review : reviews) list.push_back(review.jsonValue());
  const JSONValue document = JSONValue::object({{"platform", platform}, {"reviews", JSONValue(std::move(list))}});
  AtomicFile::write(document.encoded(true), file);
}

void CSReviewInbox::merge(const std::string& platform, const std::vector<ReviewInboxItem>& reviews) const {
  const std::optional<ReviewInbox> current = load();
  if (!current) {
    stage(platform, reviews);
    return;
  }
  if (current->platform != platform) {
    clearDoneMarker();
    stage(platform, reviews);
    return;
  }
  std::map<std::string, std::vector<std::string>> drafts;
  for (const auto& review : current->reviews)
    if (!review.variations.empty()) drafts.emplace(review.reviewId, review.variations);
  std::vector<ReviewInboxItem> merged = reviews;
  for (auto& review : merged) {
    if (!review.variations.empty()) continue;
    if (const auto found = drafts.find(review.reviewId); found != drafts.end()) review.variations = found->second;
  }
  stage(platform, merged);
}

void CSReviewInbox::clearDoneMarker() const {
  try {
    std::error_code error;
    fs::remove(markers.directory(kInbox) / "latest.done", error);
  } catch (const std::exception&) {
  }
}

void CSReviewInbox::clear() const { markers.clear(kInbox); }

std::set<std::string> CSReviewInbox::handledReviewIDs(const std::string& platform) const {
  std::set<std::string> handled;
  std::string text;
  try {
    text = markers.readFile(kInbox, "history.jsonl", CSMarkerStore::maxDocumentBytes * 4).value_or("");
  } catch (const std::exception&) {
    return handled;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = inboxTrimmedLine(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    JSONValue record;
    try {
      record = JSONValue::parse(line);
    } catch (const std::exception&) {
      continue;
    }
    const JSONValue* linePlatform = record["platform"];
    if (!linePlatform || !linePlatform->stringPointer() || *linePlatform->stringPointer() != platform) continue;
    const JSONValue* results = record["results"];
    if (!results || !results->arrayValue()) continue;
    for (const auto& result : *results->arrayValue()) {
      const JSONValue* ok = result["ok"];
      const JSONValue* id = result["reviewId"];
      if (ok && ok->boolValue() == std::optional<bool>(true) && id && id->stringPointer() && !id->stringPointer()->empty())
        handled.insert(*id->stringPointer());
    }
  }
  return handled;
}

fs::path CSReviewInbox::inboxURL() const { return markers.directory(kInbox) / "inbox.json"; }

void CSReviewInbox::writeDone(const std::string& writtenAt) const {
  AtomicFile::write(JSONValue::object({{"writtenAt", writtenAt}}).encoded(), markers.directory(kInbox) / "latest.done");
}

void CSReviewInbox::appendHistory(const JSONValue::Object& record) const { markers.appendHistory(kInbox, record); }

}  // namespace tw
