#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw::testsupport {

// The scripted transport: answers taken from a queue, else from a responder; every request
// recorded.
class FakeTransport : public HTTPTransport {
 public:
  using Answer = std::variant<HTTPResponse, HTTPTransportError>;
  using Responder = std::function<Answer(const HTTPRequest&)>;

  void push(std::int64_t status, std::string body = {},
            std::vector<std::pair<std::string, std::string>> headers = {}) {
    push(HTTPResponse{status, std::move(body), std::move(headers)});
  }
  void push(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  void pushJSON(std::int64_t status, const JSONValue& body) { push(status, body.encoded()); }
  void pushError(HTTPTransportError::Code code, std::string message = {}) {
    push(HTTPTransportError(code, message.empty() ? "fake " + toString(code) : std::move(message)));
  }
  // Answers every request not served from the queue.
  void setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }

  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    std::optional<Answer> answer;
    Responder responder;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
      } else {
        responder = responder_;
      }
    }
    if (!answer) {
      if (!responder) throw HTTPTransportError(HTTPTransportError::Code::other, "fake transport has no answer queued");
      answer = responder(request);
    }
    if (auto* error = std::get_if<HTTPTransportError>(&*answer)) throw *error;
    return std::get<HTTPResponse>(*answer);
  }

  std::vector<HTTPRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  HTTPRequest request(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return requests_.at(index);
  }
  std::size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<HTTPRequest> requests_;
  Responder responder_;
};

inline std::optional<std::string> headerValue(const HTTPRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers)
    if (key == name) return value;
  return std::nullopt;
}

inline JSONValue bodyJSON(const HTTPRequest& request) { return JSONValue::parse(request.body); }

}  // namespace tw::testsupport
