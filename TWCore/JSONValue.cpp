#include "TWCore/JSONValue.hpp"

#include <charconv>
#include <cmath>
#include <cxxabi.h>
#include <limits>
#include <ostream>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "TWCore/ISODate.hpp"

namespace tw {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

std::string depthMessage() {
  return "JSON nested deeper than " + std::to_string(JSONValue::kMaxDepth) + " levels";
}

// Deepest container nesting of a tree, walked without recursion; stops counting past the limit.
bool exceedsDepth(const JSONValue& root, int limit) {
  std::vector<std::pair<const JSONValue*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (const auto* array = value->arrayValue()) {
      if (depth + 1 > limit) return true;
      for (const auto& element : *array) pending.emplace_back(&element, depth + 1);
    } else if (const auto* object = value->objectValue()) {
      if (depth + 1 > limit) return true;
      for (const auto& entry : *object) pending.emplace_back(&entry.second, depth + 1);
    }
  }
  return false;
}

bool exceedsDepth(const nlohmann::json& root, int limit) {
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (value->is_structured()) {
      if (depth + 1 > limit) return true;
      for (const auto& element : *value) pending.emplace_back(&element, depth + 1);
    }
  }
  return false;
}

// Builds the tree straight from the reader's events, so the depth limit holds before anything
// recursive runs and integer literals keep their kind.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return scalar(JSONValue()); }
  bool boolean(bool value) { return scalar(JSONValue(value)); }
  bool number_integer(json::number_integer_t value) { return scalar(JSONValue(static_cast<long long>(value))); }
  bool number_unsigned(json::number_unsigned_t value) {
    return scalar(JSONValue(static_cast<unsigned long long>(value)));
  }
  bool number_float(json::number_float_t value, const json::string_t&) { return scalar(JSONValue(value)); }
  bool string(json::string_t& value) { return scalar(JSONValue(std::move(value))); }
  bool binary(json::binary_t&) {
    error_ = "unsupported JSON value";
    return false;
  }
  bool start_object(std::size_t) { return open(JSONValue(JSONValue::Object{})); }
  bool key(json::string_t& value) {
    key_ = std::move(value);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(JSONValue(JSONValue::Array{})); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  JSONValue result;
  const std::string& error() const { return error_; }

 private:
  bool scalar(JSONValue value) {
    add(std::move(value));
    return true;
  }
  JSONValue* add(JSONValue value) {
    if (open_.empty()) {
      result = std::move(value);
      return &result;
    }
    JSONValue* parent = open_.back();
    if (auto* array = parent->mutableArray()) {
      array->push_back(std::move(value));
      return &array->back();
    }
    auto* object = parent->mutableObject();
    auto [it, inserted] = object->insert_or_assign(std::move(key_), std::move(value));
    return &it->second;
  }
  bool open(JSONValue container) {
    if (static_cast<int>(open_.size()) >= JSONValue::kMaxDepth) {
      error_ = depthMessage();
      return false;
    }
    // A parent never grows while a child is open, so the pointer stays valid until it closes.
    open_.push_back(add(std::move(container)));
    return true;
  }

  std::vector<JSONValue*> open_;
  std::string key_;
  std::string error_;
};

void appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  // Keep it a double when read back.
  if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void appendInt(std::string& out, std::int64_t value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void appendString(std::string& out, const std::string& text) {
  bool plain = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Escapes and UTF-8 checking are the library's; invalid bytes become U+FFFD.
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendIndent(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

void write(std::string& out, const JSONValue& value, bool pretty, int level) {
  switch (value.kind()) {
    case JSONValue::Kind::Null:
      out += "null";
      return;
    case JSONValue::Kind::Bool:
      out += *value.boolValue() ? "true" : "false";
      return;
    case JSONValue::Kind::Int:
      appendInt(out, *value.intValue());
      return;
    case JSONValue::Kind::Double:
      appendDouble(out, *value.doubleValue());
      return;
    case JSONValue::Kind::String:
      appendString(out, *value.stringPointer());
      return;
    case JSONValue::Kind::Array: {
      const auto& array = *value.arrayValue();
      out += '[';
      bool first = true;
      for (const auto& element : array) {
        if (!first) out += ',';
        first = false;
        if (pretty) appendIndent(out, level + 1);
        write(out, element, pretty, level + 1);
      }
      if (pretty && !array.empty()) appendIndent(out, level);
      out += ']';
      return;
    }
    case JSONValue::Kind::Object: {
      const auto& object = *value.objectValue();
      out += '{';
      bool first = true;
      for (const auto& [key, element] : object) {
        if (!first) out += ',';
        first = false;
        if (pretty) appendIndent(out, level + 1);
        appendString(out, key);
        out += pretty ? " : " : ":";
        write(out, element, pretty, level + 1);
      }
      if (pretty && !object.empty()) appendIndent(out, level);
      out += '}';
      return;
    }
  }
}

nlohmann::json toJson(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::Null:
      return nullptr;
    case JSONValue::Kind::Bool:
      return *value.boolValue();
    case JSONValue::Kind::Int:
      return *value.intValue();
    case JSONValue::Kind::Double: {
      double number = *value.doubleValue();
      if (!std::isfinite(number)) return nullptr;
      return number;
    }
    case JSONValue::Kind::String:
      return *value.stringPointer();
    case JSONValue::Kind::Array: {
      auto result = nlohmann::json::array();
      for (const auto& element : *value.arrayValue()) result.push_back(toJson(element));
      return result;
    }
    case JSONValue::Kind::Object: {
      auto result = nlohmann::json::object();
      for (const auto& [key, element] : *value.objectValue()) result[key] = toJson(element);
      return result;
    }
  }
  return nullptr;
}

JSONValue fromJson(const nlohmann::json& json) {
  using T = nlohmann::json::value_t;
  switch (json.type()) {
    case T::null:
    case T::discarded:
      return JSONValue();
    case T::boolean:
      return JSONValue(json.get<bool>());
    case T::number_integer:
      return JSONValue(static_cast<long long>(json.get<std::int64_t>()));
    case T::number_unsigned:
      return JSONValue(static_cast<unsigned long long>(json.get<std::uint64_t>()));
    case T::number_float:
      return JSONValue(json.get<double>());
    case T::string:
      return JSONValue(json.get_ref<const std::string&>());
    case T::array: {
      JSONValue::Array array;
      array.reserve(json.size());
      for (const auto& element : json) array.push_back(fromJson(element));
      return JSONValue(std::move(array));
    }
    case T::object: {
      JSONValue::Object object;
      for (const auto& [key, element] : json.items()) object.emplace(key, fromJson(element));
      return JSONValue(std::move(object));
    }
    case T::binary:
      break;
  }
  throw JSONParseError("unsupported JSON value");
}

}  // namespace

void JSONValue::setUnsigned(unsigned long long value) {
  if (value <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
    storage_ = static_cast<std::int64_t>(value);
  } else {
    storage_ = static_cast<double>(value);
  }
}

JSONValue JSONValue::object(std::initializer_list<std::pair<const std::string, JSONValue>> entries) {
  return JSONValue(Object(entries));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) {
  return JSONValue(Array(elements));
}

JSONValue::Kind JSONValue::kind() const {
  switch (storage_.index()) {
    case 1:
      return Kind::Bool;
    case 2:
      return Kind::Int;
    case 3:
      return Kind::Double;
    case 4:
      return Kind::String;
    case 5:
      return Kind::Array;
    case 6:
      return Kind::Object;
    default:
      return Kind::Null;
  }
}

std::optional<std::string> JSONValue::stringValue() const {
  if (const auto* text = std::get_if<std::string>(&storage_)) return *text;
  return std::nullopt;
}

const std::string* JSONValue::stringPointer() const { return std::get_if<std::string>(&storage_); }

std::optional<std::int64_t> JSONValue::intValue() const {
  if (const auto* number = std::get_if<std::int64_t>(&storage_)) return *number;
  if (const auto* number = std::get_if<double>(&storage_)) {
    const double d = *number;
    if (std::isfinite(d) && std::trunc(d) == d && d >= -kTwoTo63 && d < kTwoTo63) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const {
  if (const auto* number = std::get_if<double>(&storage_)) return *number;
  if (const auto* number = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*number);
  return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const {
  if (const auto* flag = std::get_if<bool>(&storage_)) return *flag;
  return std::nullopt;
}

const JSONValue::Array* JSONValue::arrayValue() const { return std::get_if<Array>(&storage_); }
const JSONValue::Object* JSONValue::objectValue() const { return std::get_if<Object>(&storage_); }
JSONValue::Array* JSONValue::mutableArray() { return std::get_if<Array>(&storage_); }
JSONValue::Object* JSONValue::mutableObject() { return std::get_if<Object>(&storage_); }

const JSONValue* JSONValue::operator[](std::string_view key) const {
  const auto* object = objectValue();
  if (!object) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

void JSONValue::set(std::string key, JSONValue value) {
  if (isNull()) storage_ = Object{};
  auto* object = mutableObject();
  if (!object) throw std::logic_error("JSONValue::set on a value that is not an object");
  object->insert_or_assign(std::move(key), std::move(value));
}

void JSONValue::push(JSONValue value) {
  if (isNull()) storage_ = Array{};
  auto* array = mutableArray();
  if (!array) throw std::logic_error("JSONValue::push on a value that is not an array");
  array->push_back(std::move(value));
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  // double == double is IEEE: 0.0 equals -0.0, NaN equals nothing.
  return a.storage_ == b.storage_;
}

void PrintTo(const JSONValue& value, std::ostream* out) {
  try {
    *out << value.encoded(false);
  } catch (const JSONEncodeError& error) {
    *out << error.what();
  }
}

JSONValue JSONValue::parse(std::string_view bytes) {
  TreeBuilder builder;
  const bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder);
  if (!ok) throw JSONParseError(builder.error().empty() ? "invalid JSON" : builder.error());
  return std::move(builder.result);
}

std::string JSONValue::encoded(bool pretty) const {
  if (exceedsDepth(*this, kMaxDepth)) throw JSONEncodeError(depthMessage());
  std::string out;
  write(out, *this, pretty, 0);
  return out;
}

nlohmann::json JSONValue::toNlohmann() const {
  if (exceedsDepth(*this, kMaxDepth)) throw JSONEncodeError(depthMessage());
  return toJson(*this);
}

JSONValue JSONValue::fromNlohmann(const nlohmann::json& json) {
  if (exceedsDepth(json, kMaxDepth)) throw JSONParseError(depthMessage());
  return fromJson(json);
}

namespace detail {

std::string reflectInstantText(std::chrono::system_clock::time_point instant) {
  return ISODate::plain(instant);
}

std::string base64Text(const std::byte* bytes, std::size_t count) {
  std::string out(4 * ((count + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(count));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

std::string typeDescription(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : type.name();
  std::free(name);
  return result;
}

}  // namespace detail

}  // namespace tw
