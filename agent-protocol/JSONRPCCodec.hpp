#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "TWCore/JSONValue.hpp"

namespace tw {

// A JSON-RPC id: an integer or a string; the number 1 and the string "1" differ.
class JSONRPCID {
 public:
  enum class Kind { number, string };

  static JSONRPCID number(std::int64_t value) { return JSONRPCID(value); }
  static JSONRPCID string(std::string value) { return JSONRPCID(std::move(value)); }
  // An integer, an integral double in [-2^63, 2^63), or a string; anything else is empty.
  static std::optional<JSONRPCID> fromJSON(const JSONValue* value);
  static std::optional<JSONRPCID> fromJSON(const std::optional<JSONValue>& value);

  Kind kind() const { return std::holds_alternative<std::int64_t>(value_) ? Kind::number : Kind::string; }
  std::optional<std::int64_t> numberValue() const;
  std::optional<std::string> stringValue() const;

  JSONValue jsonValue() const;
  // The string itself, or the number in decimal.
  std::string text() const;

  bool operator==(const JSONRPCID&) const = default;

 private:
  explicit JSONRPCID(std::int64_t value) : value_(value) {}
  explicit JSONRPCID(std::string value) : value_(std::move(value)) {}
  std::variant<std::int64_t, std::string> value_;
};

// A request (with an id) or a notification (without).
struct JSONRPCRequest {
  std::optional<JSONRPCID> id;
  std::string method;
  // Absent when the frame had none; JSON null when it held null; otherwise an object.
  std::optional<JSONValue> params;

  static JSONRPCRequest notification(std::string method, std::optional<JSONValue> params = std::nullopt);
  bool isNotification() const { return !id.has_value(); }
  // "_meta"."progressToken" of the params when it is an integer or a string.
  std::optional<JSONValue> progressToken() const;

  bool operator==(const JSONRPCRequest&) const = default;
};

// The JSON-RPC error object; also thrown by every protocol reader.
struct JSONRPCError : std::exception {
  static constexpr std::int64_t parseErrorCode = -32700;
  static constexpr std::int64_t invalidRequestCode = -32600;
  static constexpr std::int64_t methodNotFoundCode = -32601;
  static constexpr std::int64_t invalidParamsCode = -32602;
  static constexpr std::int64_t internalErrorCode = -32603;

  JSONRPCError() = default;
  JSONRPCError(std::int64_t code, std::string message, std::optional<JSONValue> data = std::nullopt)
      : code(code), message(std::move(message)), data(std::move(data)) {}

  static JSONRPCError parseError(std::string_view detail);
  static JSONRPCError invalidRequest(std::string_view detail);
  static JSONRPCError methodNotFound(std::string_view method);
  static JSONRPCError invalidParams(std::string_view detail);
  static JSONRPCError internalError(std::string_view detail);

  JSONValue jsonValue() const;
  // An object whose "code" is an integer (or integral double); otherwise empty.
  static std::optional<JSONRPCError> fromJSON(const JSONValue* value);

  const char* what() const noexcept override { return message.c_str(); }
  bool operator==(const JSONRPCError& other) const {
    return code == other.code && message == other.message && data == other.data;
  }

  std::int64_t code = 0;
  std::string message;
  std::optional<JSONValue> data;
};

struct JSONRPCResponse {
  JSONRPCID id;
  JSONValue result;
  bool operator==(const JSONRPCResponse&) const = default;
};

struct JSONRPCErrorMessage {
  std::optional<JSONRPCID> id;
  JSONRPCError error;
  bool operator==(const JSONRPCErrorMessage&) const = default;
};

// One message of one frame.
using JSONRPCMessage = std::variant<JSONRPCRequest, JSONRPCResponse, JSONRPCErrorMessage>;

// Turns one frame into one message and back. Stateless.
struct JSONRPCCodec {
  // Throws JSONRPCError only.
  static JSONRPCMessage decode(std::string_view frame);
  // The bytes of one compact JSON text; "{}" when the message holds a value JSON cannot carry
  // (a non-finite number, nesting deeper than 512 levels). Never fails.
  static std::string encode(const JSONRPCMessage& message);
  // As `encode`, but empty instead of the "{}" stand-in, for senders that must not put a frame
  // on the wire that the peer cannot match to their request.
  static std::optional<std::string> encodeChecked(const JSONRPCMessage& message);
  static JSONValue jsonValue(const JSONRPCMessage& message);
};

}  // namespace tw

template <>
struct std::hash<tw::JSONRPCID> {
  std::size_t operator()(const tw::JSONRPCID& id) const noexcept;
};
