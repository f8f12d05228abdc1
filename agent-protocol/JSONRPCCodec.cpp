#include "agent-protocol/JSONRPCCodec.hpp"

#include <cmath>

#include "agent-protocol/WireJSON.hpp"

namespace tw {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

std::optional<std::int64_t> integralNumber(const JSONValue& value) {
  if (value.kind() == JSONValue::Kind::Int) return value.intValue();
  if (value.kind() == JSONValue::Kind::Double) {
    double number = *value.doubleValue();
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    if (number < -kTwoTo63 || number >= kTwoTo63) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

}  // namespace

std::optional<JSONRPCID> JSONRPCID::fromJSON(const JSONValue* value) {
  if (value == nullptr) return std::nullopt;
  if (auto text = value->stringValue()) return JSONRPCID::string(std::move(*text));
  if (auto number = integralNumber(*value)) return JSONRPCID::number(*number);
  return std::nullopt;
}

std::optional<JSONRPCID> JSONRPCID::fromJSON(const std::optional<JSONValue>& value) {
  return value ? fromJSON(&*value) : std::nullopt;
}

std::optional<std::int64_t> JSONRPCID::numberValue() const {
  if (auto* number = std::get_if<std::int64_t>(&value_)) return *number;
  return std::nullopt;
}

std::optional<std::string> JSONRPCID::stringValue() const {
  if (auto* text = std::get_if<std::string>(&value_)) return *text;
  return std::nullopt;
}

JSONValue JSONRPCID::jsonValue() const {
  if (auto* number = std::get_if<std::int64_t>(&value_)) return JSONValue(static_cast<long long>(*number));
  return JSONValue(std::get<std::string>(value_));
}

std::string JSONRPCID::text() const {
  if (auto* number = std::get_if<std::int64_t>(&value_)) return std::to_string(*number);
  return std::get<std::string>(value_);
}

JSONRPCRequest JSONRPCRequest::notification(std::string method, std::optional<JSONValue> params) {
  return JSONRPCRequest{std::nullopt, std::move(method), std::move(params)};
}

std::optional<JSONValue> JSONRPCRequest::progressToken() const {
  if (!params) return std::nullopt;
  const JSONValue* meta = (*params)["_meta"];
  if (meta == nullptr) return std::nullopt;
  const JSONValue* token = (*meta)["progressToken"];
  if (token == nullptr) return std::nullopt;
  if (token->kind() == JSONValue::Kind::Int || token->kind() == JSONValue::Kind::String) return *token;
  return std::nullopt;
}

JSONRPCError JSONRPCError::parseError(std::string_view detail) {
  return {parseErrorCode, "Parse error: " + std::string(detail)};
}
JSONRPCError JSONRPCError::invalidRequest(std::string_view detail) {
  return {invalidRequestCode, "Invalid request: " + std::string(detail)};
}
JSONRPCError JSONRPCError::methodNotFound(std::string_view method) {
  return {methodNotFoundCode, "Method not found: " + std::string(method)};
}
JSONRPCError JSONRPCError::invalidParams(std::string_view detail) {
  return {invalidParamsCode, "Invalid params: " + std::string(detail)};
}
JSONRPCError JSONRPCError::internalError(std::string_view detail) {
  return {internalErrorCode, "Internal error: " + std::string(detail)};
}

JSONValue JSONRPCError::jsonValue() const {
  JSONValue object = JSONValue::object({{"code", JSONValue(static_cast<long long>(code))},
                                        {"message", JSONValue(message)}});
  if (data) object.set("data", *data);
  return object;
}

std::optional<JSONRPCError> JSONRPCError::fromJSON(const JSONValue* value) {
  if (value == nullptr || value->kind() != JSONValue::Kind::Object) return std::nullopt;
  const JSONValue* code = (*value)["code"];
  if (code == nullptr) return std::nullopt;
  auto number = code->intValue();
  if (!number || code->kind() == JSONValue::Kind::Bool) return std::nullopt;
  JSONRPCError error;
  error.code = *number;
  if (const JSONValue* message = (*value)["message"]) error.message = message->stringValue().value_or("");
  if (const JSONValue* data = (*value)["data"]) error.data = *data;
  return error;
}

JSONRPCMessage JSONRPCCodec::decode(std::string_view frame) {
  auto parsed = WireJSON::parse(frame);
  if (!parsed) throw JSONRPCError::parseError("not valid JSON");
  const JSONValue& root = *parsed;
  if (root.kind() != JSONValue::Kind::Object) {
    throw JSONRPCError::invalidRequest("frame is not a JSON object");
  }
  const JSONValue* version = root["jsonrpc"];
  if (version == nullptr || version->stringValue() != std::optional<std::string>("2.0")) {
    throw JSONRPCError::invalidRequest("jsonrpc must be \"2.0\"");
  }
  std::optional<JSONRPCID> id;
  const JSONValue* idValue = root["id"];
  if (idValue != nullptr && !idValue->isNull()) {
    id = JSONRPCID::fromJSON(idValue);
    if (!id) throw JSONRPCError::invalidRequest("id must be a string or an integer");
  }
  const JSONValue* method = root["method"];
  if (method != nullptr && method->kind() == JSONValue::Kind::String) {
    JSONRPCRequest request;
    request.id = std::move(id);
    request.method = *method->stringValue();
    if (const JSONValue* params = root["params"]) {
      if (params->kind() != JSONValue::Kind::Object && !params->isNull()) {
        throw JSONRPCError::invalidRequest("params must be an object");
      }
      request.params = *params;
    }
    return request;
  }
  if (const JSONValue* errorValue = root["error"]) {
    if (auto error = JSONRPCError::fromJSON(errorValue)) {
      return JSONRPCErrorMessage{std::move(id), std::move(*error)};
    }
  }
  if (const JSONValue* result = root["result"]) {
    if (!id) throw JSONRPCError::invalidRequest("response without id");
    return JSONRPCResponse{std::move(*id), *result};
  }
  throw JSONRPCError::invalidRequest("neither a request, a response nor an error");
}

JSONValue JSONRPCCodec::jsonValue(const JSONRPCMessage& message) {
  JSONValue object = JSONValue::object({{"jsonrpc", JSONValue("2.0")}});
  if (auto* request = std::get_if<JSONRPCRequest>(&message)) {
    object.set("method", JSONValue(request->method));
    if (request->id) object.set("id", request->id->jsonValue());
    if (request->params) object.set("params", *request->params);
  } else if (auto* response = std::get_if<JSONRPCResponse>(&message)) {
    object.set("id", response->id.jsonValue());
    object.set("result", response->result);
  } else {
    const auto& error = std::get<JSONRPCErrorMessage>(message);
    object.set("id", error.id ? error.id->jsonValue() : JSONValue());
    object.set("error", error.error.jsonValue());
  }
  return object;
}

std::optional<std::string> JSONRPCCodec::encodeChecked(const JSONRPCMessage& message) {
  return WireJSON::encode(jsonValue(message));
}

std::string JSONRPCCodec::encode(const JSONRPCMessage& message) {
  return WireJSON::encodeOrEmptyObject(jsonValue(message));
}

}  // namespace tw

std::size_t std::hash<tw::JSONRPCID>::operator()(const tw::JSONRPCID& id) const noexcept {
  std::size_t seed = id.kind() == tw::JSONRPCID::Kind::number ? 0 : 1;
  std::size_t payload = id.kind() == tw::JSONRPCID::Kind::number
                            ? std::hash<std::int64_t>{}(*id.numberValue())
                            : std::hash<std::string>{}(*id.stringValue());
  return seed ^ (payload + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
