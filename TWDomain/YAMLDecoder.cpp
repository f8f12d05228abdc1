#include "TWDomain/YAMLDecoder.hpp"

#include <yaml.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace tw {

namespace {

bool isNullText(std::string_view t) { return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL"; }

std::optional<bool> boolText(std::string_view t) {
  if (t == "true" || t == "True" || t == "TRUE") return true;
  if (t == "false" || t == "False" || t == "FALSE") return false;
  return std::nullopt;
}

bool allDigits(std::string_view t, int base) {
  if (t.empty()) return false;
  for (char c : t) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
              : base == 8 ? (c >= '0' && c <= '7')
                          : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

std::optional<JSONValue> integerText(std::string_view t) {
  std::string_view body = t;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  int base = 10;
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o')) {
    if (t.size() != body.size()) return std::nullopt;  // no sign on 0x / 0o
    base = body[1] == 'x' ? 16 : 8;
    body.remove_prefix(2);
  }
  if (!allDigits(body, base)) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude, base);
  if (ec == std::errc() && end == body.data() + body.size()) {
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && magnitude <= limit) return JSONValue(static_cast<std::int64_t>(magnitude));
    if (negative && magnitude <= limit + 1)
      return JSONValue(magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude));
  }
  // Too large for 64 bits: the nearest double (decimal only).
  if (base != 10) return std::nullopt;
  double value = 0;
  auto [dend, dec] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), t.data() + t.size(), value);
  if (dec == std::errc() && dend == t.data() + t.size()) return JSONValue(value);
  return std::nullopt;
}

std::optional<JSONValue> floatText(std::string_view t) {
  std::string_view body = t;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF")
    return JSONValue(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  if (t == ".nan" || t == ".NaN" || t == ".NAN") return JSONValue(std::numeric_limits<double>::quiet_NaN());
  // [0-9]*(\.[0-9]*)?([eE][-+]?[0-9]+)? with at least one digit before the exponent
  std::size_t i = 0, digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  std::string normalized(body);
  if (normalized.front() == '.') normalized.insert(normalized.begin(), '0');
  if (normalized.back() == '.') normalized.push_back('0');
  double value = 0;
  auto [end, ec] = std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return std::nullopt;
  if (end != normalized.data() + normalized.size()) return std::nullopt;
  return JSONValue(negative ? -value : value);
}

JSONValue taggedScalar(std::string_view text, std::string_view tag) {
  if (tag == YAML_STR_TAG) return JSONValue(text);
  if (tag == YAML_NULL_TAG) return JSONValue();
  if (tag == YAML_BOOL_TAG) {
    if (auto b = boolText(text)) return JSONValue(*b);
  }
  if (tag == YAML_INT_TAG) {
    if (auto i = integerText(text)) return *i;
  }
  if (tag == YAML_FLOAT_TAG) {
    if (auto f = floatText(text)) return *f;
    if (auto i = integerText(text)) return JSONValue(*i->doubleValue());
  }
  return JSONValue(text);
}

// Builds the tree from parser events: one frame per open sequence or mapping.
class Builder {
 public:
  struct Frame {
    JSONValue value;
    bool isMapping = false;
    std::optional<std::string> pendingKey;
    std::optional<std::string> anchor;
    std::size_t firstCount = 0;  // nodes counted before this one opened
  };

  struct Anchored {
    JSONValue value;
    std::size_t nodes = 1;
  };

  void scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    std::string_view tag = s.tag ? reinterpret_cast<const char*>(s.tag) : "";
    JSONValue value;
    if (!tag.empty() && tag != "!")
      value = taggedScalar(text, tag);
    else if (s.plain_implicit && s.style == YAML_PLAIN_SCALAR_STYLE)
      value = YAMLDecoder::resolvePlainScalar(text);
    else
      value = JSONValue(text);
    if (!stack_.empty() && stack_.back().isMapping && !stack_.back().pendingKey) {
      // A key: its text, whatever it resolves to.
      stack_.back().pendingKey = std::string(text);
      if (s.anchor) anchors_[reinterpret_cast<const char*>(s.anchor)] = {value, 1};
      return;
    }
    if (s.anchor) anchors_[reinterpret_cast<const char*>(s.anchor)] = {value, 1};
    add(std::move(value), 1);
  }

  void alias(const yaml_event_t& event) {
    std::string name = reinterpret_cast<const char*>(event.data.alias.anchor);
    auto found = anchors_.find(name);
    if (found == anchors_.end()) throw YAMLError("YAML alias to an unknown anchor: " + name);
    if (!stack_.empty() && stack_.back().isMapping && !stack_.back().pendingKey) {
      const std::string* keyText = found->second.value.stringPointer();
      if (!keyText) throw YAMLError("YAML mapping key is not a scalar");
      stack_.back().pendingKey = *keyText;
      return;
    }
    // Refuse before copying: an alias may stand for a very large tree.
    if (count_ + found->second.nodes > YAMLDecoder::maxNodes) throw YAMLError("YAML document too large");
    add(found->second.value, found->second.nodes);
  }

  void open(bool isMapping, const unsigned char* anchor) {
    if (!stack_.empty() && stack_.back().isMapping && !stack_.back().pendingKey)
      throw YAMLError("YAML mapping key is not a scalar");
    if (static_cast<int>(stack_.size()) >= YAMLDecoder::maxDepth) throw YAMLError("YAML nested too deeply");
    Frame frame;
    frame.firstCount = count_;
    frame.isMapping = isMapping;
    frame.value = isMapping ? JSONValue(JSONValue::Object{}) : JSONValue(JSONValue::Array{});
    if (anchor) frame.anchor = reinterpret_cast<const char*>(anchor);
    stack_.push_back(std::move(frame));
  }

  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.anchor) anchors_[*frame.anchor] = {frame.value, count_ - frame.firstCount + 1};
    add(std::move(frame.value), 1);
  }

  std::optional<JSONValue> result() { return std::move(root_); }

 private:
  void add(JSONValue value, std::size_t nodes) {
    count_ += nodes;
    if (count_ > YAMLDecoder::maxNodes) throw YAMLError("YAML document too large");
    if (stack_.empty()) {
      root_ = std::move(value);
      return;
    }
    Frame& top = stack_.back();
    if (top.isMapping) {
      top.value.mutableObject()->insert_or_assign(std::move(*top.pendingKey), std::move(value));
      top.pendingKey.reset();
    } else {
      top.value.mutableArray()->push_back(std::move(value));
    }
  }

  std::vector<Frame> stack_;
  std::map<std::string, Anchored> anchors_;
  std::optional<JSONValue> root_;
  std::size_t count_ = 0;
};

struct Parser {
  yaml_parser_t parser{};
  bool ready = false;
  ~Parser() {
    if (ready) yaml_parser_delete(&parser);
  }
};

struct Event {
  yaml_event_t event{};
  bool ready = false;
  ~Event() {
    if (ready) yaml_event_delete(&event);
  }
};

}  // namespace

JSONValue YAMLDecoder::resolvePlainScalar(std::string_view text) {
  if (isNullText(text)) return JSONValue();
  if (auto b = boolText(text)) return JSONValue(*b);
  if (auto i = integerText(text)) return *i;
  if (auto f = floatText(text)) return *f;
  return JSONValue(text);
}

std::optional<JSONValue> YAMLDecoder::decode(std::string_view text) {
  Parser p;
  if (!yaml_parser_initialize(&p.parser)) throw YAMLError("YAML parser could not start");
  p.ready = true;
  yaml_parser_set_input_string(&p.parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  Builder builder;
  for (;;) {
    Event e;
    if (!yaml_parser_parse(&p.parser, &e.event)) {
      std::string message = p.parser.problem ? p.parser.problem : "invalid YAML";
      throw YAMLError("YAML: " + message + " (line " + std::to_string(p.parser.problem_mark.line + 1) + ")");
    }
    e.ready = true;
    switch (e.event.type) {
      case YAML_STREAM_END_EVENT:
        return builder.result();
      case YAML_DOCUMENT_END_EVENT:
        // Only the first document counts.
        return builder.result();
      case YAML_SCALAR_EVENT:
        builder.scalar(e.event);
        break;
      case YAML_ALIAS_EVENT:
        builder.alias(e.event);
        break;
      case YAML_SEQUENCE_START_EVENT:
        builder.open(false, e.event.data.sequence_start.anchor);
        break;
      case YAML_MAPPING_START_EVENT:
        builder.open(true, e.event.data.mapping_start.anchor);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        builder.close();
        break;
      default:
        break;
    }
  }
}

}  // namespace tw
