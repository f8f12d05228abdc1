#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "TWCore/AtomicFile.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "TWIntegrations/GooglePlay/PlayJSONReading.hpp"

namespace tw {

namespace {

std::string bounded(const std::string& text) { return GoogleText::characterPrefix(text, PlayClient::messageCharacters); }

std::string describeCurrent() { return GoogleText::describe(std::current_exception()); }

// The sync's reading of a comment's "lastModified": both members present, each an integer or a
// decimal text.
std::optional<Instant> syncLastModified(const JSONValue* value) {
  if (value == nullptr || value->objectValue() == nullptr) return std::nullopt;
  const JSONValue* seconds = (*value)["seconds"];
  const JSONValue* nanos = (*value)["nanos"];
  if (seconds == nullptr || nanos == nullptr) return std::nullopt;
  auto s = PlayJSONReading::integerOrDecimalText(*seconds);
  auto n = PlayJSONReading::integerOrDecimalText(*nanos);
  if (!s || !n) return std::nullopt;
  return PlayJSONReading::epochInstant(*s, *n);
}

template <class Each>
void forEachObject(const JSONValue& object, std::string_view key, Each each) {
  const auto* array = GoogleText::array(object, key);
  if (array == nullptr) return;
  for (const auto& element : *array)
    if (element.objectValue() != nullptr) each(element);
}

}  // namespace

// ---- Readers ------------------------------------------------------------------------------------

std::vector<TrackInfo> PlayClient::readTracks(const JSONValue& response) {
  std::vector<TrackInfo> tracks;
  forEachObject(response, "tracks", [&](const JSONValue& trackObject) {
    TrackInfo track;
    track.track = GoogleText::text(trackObject, "track").value_or("");
    forEachObject(trackObject, "releases", [&](const JSONValue& releaseObject) {
      ReleaseInfo release;
      if (const auto* codes = GoogleText::array(releaseObject, "versionCodes")) {
        // Play writes version codes as texts ("int64" in its discovery document).
        for (const auto& code : *codes)
          if (auto parsed = PlayJSONReading::integerOrDecimalText(code)) release.versionCodes.push_back(*parsed);
      }
      release.status = GoogleText::text(releaseObject, "status");
      release.userFraction = PlayJSONReading::numberMember(releaseObject, "userFraction");
      forEachObject(releaseObject, "releaseNotes", [&](const JSONValue& note) {
        release.releaseNotes.push_back({GoogleText::text(note, "language"), GoogleText::text(note, "text")});
      });
      track.releases.push_back(std::move(release));
    });
    tracks.push_back(std::move(track));
  });
  return tracks;
}

std::vector<std::string> PlayClient::readListingLanguages(const JSONValue& response) {
  std::set<std::string> languages;
  forEachObject(response, "listings", [&](const JSONValue& listing) {
    if (auto language = GoogleText::text(listing, "language")) languages.insert(*language);
  });
  return {languages.begin(), languages.end()};
}

std::vector<ReviewInfo> PlayClient::readReviews(const JSONValue& response) {
  std::vector<ReviewInfo> reviews;
  forEachObject(response, "reviews", [&](const JSONValue& reviewObject) {
    ReviewInfo review;
    review.reviewId = GoogleText::text(reviewObject, "reviewId").value_or("");
    review.authorName = GoogleText::text(reviewObject, "authorName");
    forEachObject(reviewObject, "comments", [&](const JSONValue& comment) {
      if (const JSONValue* user = comment["userComment"]; user != nullptr && user->objectValue() != nullptr) {
        review.comment = GoogleText::text(*user, "text");
        review.starRating = PlayJSONReading::integerMember(*user, "starRating");
        review.lastModified = syncLastModified((*user)["lastModified"]);
      }
      if (const JSONValue* developer = comment["developerComment"];
          developer != nullptr && developer->objectValue() != nullptr) {
        review.replyText = GoogleText::text(*developer, "text");
      }
    });
    reviews.push_back(std::move(review));
  });
  return reviews;
}

// ---- Caches -------------------------------------------------------------------------------------

double PlayClient::wallSeconds() const {
  return std::chrono::duration<double>(wall_().time_since_epoch()).count();
}

std::optional<PlayState> PlayClient::readSidecar(const std::string& packageName) const {
  std::ifstream in(sidecarPath(packageName), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  try {
    PlayState state = PlayState::fromJSON(JSONValue::parse(bytes.str()));
    state.cachedFromDisk = true;
    return state;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void PlayClient::writeSidecar(const std::string& packageName, const PlayState& state) {
  try {
    const std::string bytes = state.toJSON().encoded(false);
    std::filesystem::create_directories(cacheDir_);
    AtomicFile::write(bytes, sidecarPath(packageName));
  } catch (const std::exception& error) {
    log_->error("play-cache sidecar write failed for {}: {}", packageName, error.what());
  }
}

std::optional<PlayState> PlayClient::cachedState(const std::string& packageName) {
  auto isFresh = [](const CacheRec& record, double mono, double wall) {
    return mono - record.fetchedAtMono < cacheLifetime && wall - record.fetchedAtWall < cacheLifetime;
  };
  {
    const double mono = monotonic_();
    const double wall = wallSeconds();
    std::lock_guard lock(mutex_);
    if (auto found = cache_.find(packageName); found != cache_.end() && isFresh(found->second, mono, wall)) {
      return found->second.state;
    }
  }
  auto stored = readSidecar(packageName);  // outside the lock: a file read
  const double mono = monotonic_();
  const double wall = wallSeconds();
  std::lock_guard lock(mutex_);
  auto found = cache_.find(packageName);
  // A sync that finished meanwhile has the newer state.
  if (found != cache_.end() && isFresh(found->second, mono, wall)) return found->second.state;
  if (!stored) {
    if (found != cache_.end()) cache_.erase(found);
    return std::nullopt;
  }
  cache_[packageName] = CacheRec{*stored, mono, wall};
  return stored;
}

std::optional<Instant> PlayClient::nextSyncAt(const std::string& packageName) {
  double last = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = lastSyncMono_.find(packageName);
    if (found == lastSyncMono_.end()) return std::nullopt;
    last = found->second;
  }
  const double remaining = last + minSyncInterval - monotonic_();
  if (!(remaining > 0)) return std::nullopt;
  return wall_() + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(remaining));
}

void PlayClient::clearCache() {
  std::lock_guard lock(mutex_);
  cache_.clear();
  lastSyncMono_.clear();
}

PlayState PlayClient::emptyState(const std::string& packageName) {
  PlayState state;
  state.pkg = packageName;
  state.serviceAccountAvailable = false;
  return state;
}

PlayState PlayClient::cachedOrEmpty(const std::string& packageName) {
  if (auto cached = cachedState(packageName)) return std::move(*cached);
  return emptyState(packageName);
}

// ---- Sync ---------------------------------------------------------------------------------------

PlayState PlayClient::sync(const std::string& packageName, bool force, std::stop_token stop) {
  auto keyPath = resolveServiceAccountPath();
  if (!keyPath) {
    PlayState state = cachedOrEmpty(packageName);
    state.serviceAccountAvailable = false;
    if (!state.error) state.error = std::string(noServiceAccount);
    return state;
  }

  std::promise<PlayState> mine;
  std::shared_future<PlayState> previous;
  {
    std::lock_guard lock(mutex_);
    auto& slot = syncChain_[packageName];
    previous = slot;
    slot = mine.get_future().share();
  }
  if (previous.valid()) previous.wait();

  PlayState result;
  try {
    result = runSync(packageName, force, *keyPath, stop);
  } catch (...) {
    // runSync reports failures in the state; this only keeps the chain moving.
    result = emptyState(packageName);
    result.serviceAccountAvailable = true;
    result.error = bounded(describeCurrent());
  }
  mine.set_value(result);
  return result;
}

PlayState PlayClient::runSync(const std::string& packageName, bool force, const std::string& keyPath,
                              std::stop_token stop) {
  if (!force) {
    if (auto next = nextSyncAt(packageName)) {
      PlayState state = cachedOrEmpty(packageName);
      state.rateLimited = true;
      state.nextSyncAt = next;
      state.serviceAccountAvailable = true;
      return state;
    }
  }

  FetchResult fetched;
  try {
    fetched = fetchPlayState(packageName, keyPath, stop);
  } catch (...) {
    const std::string text = describeCurrent();
    log_->error("play sync failed for {}: {}", packageName, text);
    PlayState state = cachedOrEmpty(packageName);
    state.error = bounded(text);
    state.serviceAccountAvailable = true;
    return state;
  }

  PlayState state;
  state.pkg = packageName;
  state.fetchedAt = wall_();
  state.tracks = std::move(fetched.tracks);
  state.reviews = std::move(fetched.reviews);
  state.listingLocales = std::move(fetched.listingLocales);
  state.reviewsError = std::move(fetched.reviewsError);
  {
    const double mono = monotonic_();
    const double wall = wallSeconds();
    std::lock_guard lock(mutex_);
    cache_[packageName] = CacheRec{state, mono, wall};
    lastSyncMono_[packageName] = mono;
  }
  writeSidecar(packageName, state);
  return state;
}

PlayClient::FetchResult PlayClient::fetchPlayState(const std::string& packageName, const std::string& keyPath,
                                                   std::stop_token stop) {
  const std::string token = bearerToken(keyPath, stop);
  const std::string editId = openEdit(packageName, token, stop);
  const std::string editPath =
      PlayPath().text("/applications/").value(packageName).text("/edits/").value(editId).build();

  FetchResult result;
  std::exception_ptr held;
  try {
    result.tracks = readTracks(GoogleText::objectOrEmpty(call("GET", editPath + "/tracks", token, std::nullopt, stop)));
  } catch (const PlayHTTPError& error) {
    held = std::make_exception_ptr(error.withContext("tracks fetch failed: " + GoogleText::decimal(error.status())));
  } catch (...) {
    held = std::current_exception();
  }
  if (!held) {
    try {
      result.listingLocales =
          readListingLanguages(GoogleText::objectOrEmpty(call("GET", editPath + "/listings", token, std::nullopt, stop)));
    } catch (const PlayHTTPError& error) {
      log_->error("listings fetch failed for {}: {}", packageName, error.what());
    } catch (...) {
      held = std::current_exception();
    }
  }
  deleteEdit(packageName, editId, token, stop);  // the edit is only read, never committed
  if (held) std::rethrow_exception(held);

  try {
    const std::string reviewsPath = PlayPath().text("/applications/").value(packageName).text("/reviews").build() +
                                    "?maxResults=" + GoogleText::decimal(syncReviewsPageSize);
    result.reviews = readReviews(GoogleText::objectOrEmpty(call("GET", reviewsPath, token, std::nullopt, stop)));
  } catch (...) {
    const std::string text = describeCurrent();
    log_->error("reviews fetch failed for {}: {}", packageName, text);
    result.reviews.clear();
    result.reviewsError = bounded(text);
  }
  return result;
}

}  // namespace tw
