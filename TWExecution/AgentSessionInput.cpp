// What flows into a session: typed bytes, pasted prompts, messages, answers, interrupts, model
// switches; and the two kinds of subscription.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWExecution/AgentSessionCore.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

constexpr int maxWouldBlockRetries = 500;
constexpr std::size_t imageSizeCap = 20 * 1024 * 1024;
constexpr double longestSettleSeconds = 3600;

// Pasted text keeps tabs and line feeds only: an escape or other control character could end the
// bracketed paste early and type keys into the agent.
std::string withoutControlCharacters(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    auto byte = static_cast<unsigned char>(text[index]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f) continue;
    // C1 controls (U+0080 to U+009F) in UTF-8.
    if (byte == 0xc2 && index + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[index + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++index;
        continue;
      }
    }
    kept += static_cast<char>(byte);
  }
  return kept;
}

bool hasImageSignature(const std::string& bytes) {
  auto startsWith = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  if (startsWith("\x89PNG\r\n\x1a\n") || startsWith("\xff\xd8\xff") || startsWith("GIF87a") || startsWith("GIF89a"))
    return true;
  return bytes.size() >= 12 && startsWith("RIFF") && bytes.compare(8, 4, "WEBP") == 0;
}

// Images are read only when they are regular image files within the cap; anything else is skipped.
std::vector<AgentImageAttachment> loadAttachments(const std::vector<std::string>& paths) {
  std::vector<AgentImageAttachment> attachments;
  for (const auto& path : paths) {
    try {
      std::string bytes = BoundedFileRead::read(path, imageSizeCap, false);
      if (!hasImageSignature(bytes)) continue;
      attachments.push_back({path, std::move(bytes), AgentSessionRegistry::imageMediaType(path)});
    } catch (const std::exception&) {
    }
  }
  return attachments;
}

std::string rewriteSkillCommand(AgentKind kind, const std::string& text,
                                const std::set<std::string, std::less<>>& skills) {
  return kind == AgentKind::claude ? BundledSkills::claudeInvocation(text, skills)
                                   : BundledSkills::codexInvocation(text, skills);
}

}  // namespace

std::size_t writeAllToBox(const std::shared_ptr<FDBox>& box, std::string_view data, bool unbounded,
                          const std::stop_token& stop) {
  int duplicate = -1;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(box->lock);
    if (box->fd < 0) return 0;
    duplicate = ::fcntl(box->fd, F_DUPFD_CLOEXEC, 0);
    generation = box->generation;
  }
  if (duplicate < 0) return 0;
  std::size_t written = 0;
  int retries = 0;
  while (written < data.size()) {
    {
      std::lock_guard lock(box->lock);
      if (box->fd < 0 || box->generation != generation) break;
    }
    if (stop.stop_requested()) break;
    ssize_t n = ::write(duplicate, data.data() + written, data.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      retries = 0;
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) break;
    if (!unbounded && ++retries > maxWouldBlockRetries) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(duplicate);
  return written;
}

void WriteChain::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (running_) return;
  running_ = true;
  launch_([self = shared_from_this()] { self->drain(); });
}

void WriteChain::drain() {
  while (true) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) {
        running_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

std::string AgentSessionRegistry::bracketedPaste(const std::string& payload) {
  return "\x1b[200~" + withoutControlCharacters(payload) + "\x1b[201~";
}

double AgentSessionRegistry::defaultSettle(const std::string& payload) {
  auto first = payload.find_first_not_of(" \t\n\r\v\f");
  return first != std::string::npos && payload[first] == '/' ? 1.5 : 0.5;
}

std::string AgentSessionRegistry::imageMediaType(const std::string& path) {
  auto dot = path.rfind('.');
  std::string extension = dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  return "image/png";
}

void AgentSessionRegistry::Core::enqueueLine(AgentSessionSlot& slot, std::string line) {
  if (!slot.writeChain)
    slot.writeChain = std::make_shared<WriteChain>([this](std::function<void()> job) { launch(std::move(job)); });
  auto box = slot.liveFD;
  auto token = stop.get_token();
  slot.writeChain->enqueue([box, token, line = std::move(line)] { writeAllToBox(box, line, true, token); });
}

void AgentSessionRegistry::Core::writeLines(AgentSessionSlot& slot, const AgentWireProtocol::Lines& lines) {
  for (const auto& line : lines) enqueueLine(slot, line);
}

std::size_t AgentSessionRegistry::Core::enqueueAwaitedWrite(
    Lock& lock, const SlotPtr& slot, std::function<std::size_t(const std::shared_ptr<FDBox>&)> operation) {
  if (!slot->writeChain)
    slot->writeChain = std::make_shared<WriteChain>([this](std::function<void()> job) { launch(std::move(job)); });
  auto done = std::make_shared<std::promise<std::size_t>>();
  auto result = done->get_future();
  auto box = slot->liveFD;
  slot->writeChain->enqueue([done, box, operation = std::move(operation)] { done->set_value(operation(box)); });
  lock.unlock();
  auto count = result.get();
  lock.lock();
  slot->lastActive = now();
  return count;
}

std::size_t AgentSessionRegistry::Core::write(const std::string& appID, const std::string& data) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (!slot || !slot->live() || slot->masterFD < 0 || slot->wire) return 0;
  auto token = stop.get_token();
  return enqueueAwaitedWrite(lock, slot, [data, token](const std::shared_ptr<FDBox>& box) {
    return writeAllToBox(box, data, false, token);
  });
}

std::size_t AgentSessionRegistry::Core::inject(const std::string& appID, const std::string& data,
                                               std::optional<double> settle) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (slot && slot->wire) {
    auto trimmed = trimmingWhitespaceAndNewlines(data);
    if (trimmed.empty()) return 0;
    lock.unlock();
    return sendMessage(appID, trimmed, {}, AgentUserMessage::Origin::injected) ? data.size() : 0;
  }
  if (!slot || !slot->live() || slot->masterFD < 0) {
    log->error("paste-inject: no live session for app={} \u2014 skipping", appID);
    return 0;
  }
  std::string payload = bundledSkillNames.empty() ? data : rewriteSkillCommand(kind, data, bundledSkillNames);
  double settleSeconds = settle ? *settle : defaultSettle(payload);
  if (!(settleSeconds >= 0)) settleSeconds = 0;  // negative or not a number
  settleSeconds = std::min(settleSeconds, longestSettleSeconds);
  std::string paste = bracketedPaste(payload);
  auto token = stop.get_token();
  auto count = enqueueAwaitedWrite(lock, slot, [this, paste, settleSeconds, token](const std::shared_ptr<FDBox>& box) {
    auto pasted = writeAllToBox(box, paste, false, token);
    sleepFor(settleSeconds);
    return pasted + writeAllToBox(box, "\r", false, token);
  });
  slot->unsubmittedUserInputAt.reset();
  return count;
}

bool AgentSessionRegistry::Core::sendMessage(const std::string& appID, const std::string& text,
                                             const std::vector<std::string>& imagePaths,
                                             AgentUserMessage::Origin origin) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (!slot || !slot->live() || !slot->wire) return false;
  bool noText = trimmingWhitespaceAndNewlines(text).empty();
  if (noText && imagePaths.empty()) return false;
  std::string sent = text;
  if (origin == AgentUserMessage::Origin::injected && !bundledSkillNames.empty())
    sent = rewriteSkillCommand(kind, text, bundledSkillNames);
  std::vector<AgentImageAttachment> attachments;
  if (!imagePaths.empty()) {
    lock.unlock();
    attachments = BlockingIO::run([&] { return loadAttachments(imagePaths); });
    lock.lock();
    if (noText && attachments.empty()) return false;
    if (slotFor(appID) != slot || !slot->live() || !slot->wire) return false;
  }
  auto lines = slot->wire->sendUserMessage(sent, imagePaths, origin, attachments, now());
  if (!lines) {
    flushTranscript(*slot);
    return false;
  }
  writeLines(*slot, *lines);
  slot->lastActive = now();
  flushTranscript(*slot);
  return true;
}

void AgentSessionRegistry::Core::respond(const std::string& appID, const std::string& requestID,
                                         const AgentDecision& decision) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (!slot || !slot->live() || !slot->wire) throw AgentRespondError::noSession();
  const auto& requests = slot->wire->transcript().meta.requests;
  auto request = std::find_if(requests.begin(), requests.end(),
                              [&](const AgentRequest& candidate) { return candidate.id == requestID; });
  if (request == requests.end()) throw AgentRespondError::unknownRequest(requestID);
  if (auto mismatch = mismatchMessage(*request, decision)) throw AgentRespondError::decisionMismatch(*mismatch);
  auto lines = slot->wire->respond(requestID, decision, now());
  if (!lines) throw AgentRespondError::unknownRequest(requestID);
  writeLines(*slot, *lines);
  slot->lastActive = now();
  flushTranscript(*slot);
}

bool AgentSessionRegistry::Core::interrupt(const std::string& appID) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (!slot || !slot->live() || !slot->wire) return false;
  auto lines = slot->wire->interrupt(now());
  writeLines(*slot, lines);
  flushTranscript(*slot);
  return !lines.empty();
}

void AgentSessionRegistry::Core::setModel(const std::string& appID, const std::string& cwd,
                                          const std::optional<std::string>& model) {
  {
    Lock lock(mutex);
    awaitSpawns(lock, appID, false);
    auto slot = slotFor(appID);
    if (slot && slot->wire) {
      if (slot->live()) {
        if (auto lines = slot->wire->setModel(model, now())) {
          writeLines(*slot, *lines);
          slot->model = model;
          flushTranscript(*slot);
          broadcast(*slot, TerminalFrame::withStatus(statusOf(*slot)));
          return;
        }
      } else if (engine == AgentEngine::structured && slot->wire->transcript().meta.sessionID) {
        slot->model = model;
        slot->cwd = cwd;
        spawnTracked(lock, slot);
        startReaper(lock);
        return;
      }
    }
  }
  restart(appID, cwd, model, !model);
}

std::optional<AgentSessionRegistry::TerminalSubscription> AgentSessionRegistry::Core::subscribe(
    const std::string& appID) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (!slot) return std::nullopt;
  auto id = newUUIDLowercase();
  auto channel = Channel<TerminalFrame>::make();
  std::weak_ptr<Core> weak = weak_from_this();
  channel->setOnTermination([weak, appID, id](Channel<TerminalFrame>::Termination how) {
    if (how != Channel<TerminalFrame>::Termination::cancelled) return;
    if (auto core = weak.lock()) core->unsubscribe(appID, id);
  });
  slot->subscribers[id] = channel;
  std::size_t keep = std::min(slot->scrollback.size(), scrollbackLimit);
  return TerminalSubscription{slot->scrollback.substr(slot->scrollback.size() - keep),
                              ChannelReceiver<TerminalFrame>(channel)};
}

std::optional<AgentSessionRegistry::ConversationSubscription> AgentSessionRegistry::Core::subscribeConversation(
    const std::string& appID) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (!slot || !slot->wire) return std::nullopt;
  auto id = newUUIDLowercase();
  auto channel = Channel<ConversationFrame>::make();
  std::weak_ptr<Core> weak = weak_from_this();
  channel->setOnTermination([weak, appID, id](Channel<ConversationFrame>::Termination how) {
    if (how != Channel<ConversationFrame>::Termination::cancelled) return;
    if (auto core = weak.lock()) core->unsubscribeConversation(appID, id);
  });
  slot->conversationSubscribers[id] = channel;
  return ConversationSubscription{slot->wire->transcript(), ChannelReceiver<ConversationFrame>(channel)};
}

void AgentSessionRegistry::Core::unsubscribe(const std::string& appID, const std::string& id) {
  Lock lock(mutex);
  if (auto slot = slotFor(appID)) slot->subscribers.erase(id);
}

void AgentSessionRegistry::Core::unsubscribeConversation(const std::string& appID, const std::string& id) {
  Lock lock(mutex);
  if (auto slot = slotFor(appID)) slot->conversationSubscribers.erase(id);
}

}  // namespace tw
