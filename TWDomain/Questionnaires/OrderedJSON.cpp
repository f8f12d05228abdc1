#include "TWDomain/Questionnaires/OrderedJSON.hpp"

#include <charconv>
#include <cmath>
#include <ostream>

namespace tw {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The text as Unicode scalars; ill-formed bytes become U+FFFD one byte at a time.
std::u32string scalarsOf(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int length = 0;
    char32_t scalar = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, scalar = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, scalar = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, scalar = lead & 0x07, minimum = 0x10000;
    }
    bool ok = length > 0 && i + length <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const unsigned char next = byte(i + k);
      if ((next & 0xC0) != 0x80) ok = false;
      scalar = (scalar << 6) | (next & 0x3F);
    }
    if (ok && (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(scalar);
    i += length;
  }
  return out;
}

void appendUTF8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::string charText(char32_t scalar) {
  std::string out;
  appendUTF8(out, scalar);
  return out;
}

// One forward pass over the scalars; positions in messages are scalar indexes.
class OrderedJSONParser {
 public:
  explicit OrderedJSONParser(std::u32string scalars) : s_(std::move(scalars)) {}

  OrderedJSON document() {
    skipWhitespace();
    OrderedJSON value = readValue(0);
    skipWhitespace();
    if (pos_ < s_.size()) fail("trailing content");
    return value;
  }

 private:
  [[noreturn]] static void fail(std::string message) { throw OrderedJSON::ParseError(std::move(message)); }
  [[noreturn]] void expected(char32_t c) const { fail("expected '" + charText(c) + "' at " + std::to_string(pos_)); }

  bool atEnd() const { return pos_ >= s_.size(); }
  void requireMore() const {
    if (atEnd()) fail("unexpected end of input");
  }
  void skipWhitespace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }

  OrderedJSON readValue(int depth) {
    requireMore();
    switch (s_[pos_]) {
      case '"':
        return OrderedJSON(readString());
      case '[':
        return readArray(depth + 1);
      case '{':
        return readObject(depth + 1);
      case 't':
        readLiteral(U"true");
        return OrderedJSON(true);
      case 'f':
        readLiteral(U"false");
        return OrderedJSON(false);
      case 'n':
        readLiteral(U"null");
        return OrderedJSON();
      default:
        return readNumber();
    }
  }

  void readLiteral(std::u32string_view literal) {
    for (char32_t c : literal) {
      requireMore();
      if (s_[pos_] != c) expected(c);
      ++pos_;
    }
  }

  void checkDepth(int depth) const {
    if (depth > OrderedJSON::kMaxDepth) fail("nesting deeper than 512 at " + std::to_string(pos_));
  }

  OrderedJSON readObject(int depth) {
    checkDepth(depth);
    ++pos_;  // {
    skipWhitespace();
    requireMore();
    OrderedJSON::Object pairs;
    if (s_[pos_] == '}') {
      ++pos_;
      return OrderedJSON(std::move(pairs));
    }
    for (;;) {
      skipWhitespace();
      requireMore();
      if (s_[pos_] != '"') expected('"');
      std::string key = readString();
      skipWhitespace();
      requireMore();
      if (s_[pos_] != ':') expected(':');
      ++pos_;
      skipWhitespace();
      OrderedJSON value = readValue(depth);
      bool replaced = false;
      for (auto& pair : pairs) {
        if (pair.first == key) {
          pair.second = std::move(value);
          replaced = true;
          break;
        }
      }
      if (!replaced) pairs.emplace_back(std::move(key), std::move(value));
      skipWhitespace();
      requireMore();
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] != '}') expected('}');
      ++pos_;
      return OrderedJSON(std::move(pairs));
    }
  }

  OrderedJSON readArray(int depth) {
    checkDepth(depth);
    ++pos_;  // [
    skipWhitespace();
    requireMore();
    OrderedJSON::Array elements;
    if (s_[pos_] == ']') {
      ++pos_;
      return OrderedJSON(std::move(elements));
    }
    for (;;) {
      elements.push_back(readValue(depth));
      skipWhitespace();
      requireMore();
      if (s_[pos_] == ',') {
        ++pos_;
        skipWhitespace();
        requireMore();
        continue;
      }
      if (s_[pos_] != ']') expected(']');
      ++pos_;
      return OrderedJSON(std::move(elements));
    }
  }

  static int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  }

  // Four hex digits after "\u"; pos_ stands on the first.
  char32_t readHex4() {
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      if (atEnd()) fail("bad \\u escape");
      const int digit = hexDigit(s_[pos_]);
      if (digit < 0) fail("bad \\u escape");
      value = (value << 4) | static_cast<char32_t>(digit);
      ++pos_;
    }
    return value;
  }

  bool lowSurrogateEscapeFollows() const {
    if (pos_ + 6 > s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') return false;
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hexDigit(s_[pos_ + 2 + k]);
      if (digit < 0) return false;
      value = (value << 4) | static_cast<char32_t>(digit);
    }
    return value >= 0xDC00 && value <= 0xDFFF;
  }

  std::string readString() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (atEnd()) fail("unterminated string");
      const char32_t c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        appendUTF8(out, c);
        continue;
      }
      if (atEnd()) fail("unterminated escape");
      const char32_t e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          appendUTF8(out, e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          const char32_t unit = readHex4();
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (lowSurrogateEscapeFollows()) {
              pos_ += 2;
              const char32_t low = readHex4();
              appendUTF8(out, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
            } else {
              // A following escape that is not a low surrogate is read again on its own.
              appendUTF8(out, kReplacement);
            }
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUTF8(out, kReplacement);
          } else {
            appendUTF8(out, unit);
          }
          break;
        }
        default:
          fail("bad escape \\" + charText(e));
      }
    }
  }

  static bool isNumberScalar(char32_t c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  }

  OrderedJSON readNumber() {
    const std::size_t start = pos_;
    std::string token;
    while (pos_ < s_.size() && isNumberScalar(s_[pos_])) token.push_back(static_cast<char>(s_[pos_++]));
    if (token.empty()) fail("bad number at " + std::to_string(start));
    if (token.find_first_of(".eE") == std::string::npos) {
      if (auto integer = readInteger(token)) return OrderedJSON(*integer);
    }
    if (auto real = readReal(token)) return OrderedJSON(*real);
    fail("bad number '" + token + "'");
  }

  // At most one leading sign, then one or more digits, leading zeros allowed.
  static std::optional<std::int64_t> readInteger(std::string_view token) {
    std::string_view digits = token;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Parse with the sign so the most negative value fits.
    std::string text = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }

  // A strict C-locale reading of the whole token; finite results only.
  static std::optional<double> readReal(std::string_view token) {
    std::string_view body = token;
    if (!body.empty() && body.front() == '+') {
      body.remove_prefix(1);
      if (!body.empty() && (body.front() == '+' || body.front() == '-')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error == std::errc::result_out_of_range) {
      // Underflow reads as zero, as a C conversion gives it; overflow is refused.
      long double wide = 0;
      const auto [wideEnd, wideError] = std::from_chars(body.data(), body.data() + body.size(), wide);
      if (wideEnd != body.data() + body.size()) return std::nullopt;
      if (wideError == std::errc() && std::fabs(wide) < 1.0L) return 0.0;
      return std::nullopt;
    }
    if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  std::u32string s_;
  std::size_t pos_ = 0;
};

void writeIndent(std::string& into, int level) { into.append(static_cast<std::size_t>(level) * 2, ' '); }

void writeDouble(std::string& into, double value, bool wholeBare) {
  if (!std::isfinite(value)) {
    into += "null";
    return;
  }
  char buffer[64];
  std::to_chars_result written{};
  if (value == std::round(value) && std::fabs(value) < 1e16) {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, wholeBare ? 0 : 1);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  into.append(buffer, written.ptr);
}

}  // namespace

OrderedJSON::Kind OrderedJSON::kind() const {
  switch (storage_.index()) {
    case 0:
      return Kind::null;
    case 1:
      return Kind::boolean;
    case 2:
      return Kind::integer;
    case 3:
      return Kind::real;
    case 4:
      return Kind::string;
    case 5:
      return Kind::array;
    default:
      return Kind::object;
  }
}

std::optional<bool> OrderedJSON::boolValue() const {
  if (const bool* value = std::get_if<bool>(&storage_)) return *value;
  return std::nullopt;
}

std::optional<std::int64_t> OrderedJSON::intValue() const {
  if (const std::int64_t* value = std::get_if<std::int64_t>(&storage_)) return *value;
  return std::nullopt;
}

std::optional<double> OrderedJSON::doubleValue() const {
  if (const double* value = std::get_if<double>(&storage_)) return *value;
  return std::nullopt;
}

const OrderedJSON* OrderedJSON::value(std::string_view key) const {
  const Object* pairs = objectPairs();
  if (!pairs) return nullptr;
  for (const auto& pair : *pairs)
    if (pair.first == key) return &pair.second;
  return nullptr;
}

void OrderedJSON::setValue(std::optional<OrderedJSON> newValue, std::string_view key) {
  Object* pairs = mutableObjectPairs();
  if (!pairs) return;
  for (auto it = pairs->begin(); it != pairs->end(); ++it) {
    if (it->first != key) continue;
    if (newValue) {
      it->second = std::move(*newValue);
    } else {
      pairs->erase(it);
    }
    return;
  }
  if (newValue) pairs->emplace_back(std::string(key), std::move(*newValue));
}

OrderedJSON OrderedJSON::parse(std::string_view text) { return OrderedJSONParser(scalarsOf(text)).document(); }

std::string OrderedJSON::serialized() const {
  std::string out;
  write(out, 0);
  return out;
}

std::string OrderedJSON::prettyText() const {
  std::string out;
  write(out, 0, DoubleStyle::wholeBare);
  return out;
}

void OrderedJSON::write(std::string& into, int indent) const { write(into, indent, DoubleStyle::keepFraction); }

void OrderedJSON::write(std::string& into, int indent, DoubleStyle doubles) const {
  switch (kind()) {
    case Kind::null:
      into += "null";
      return;
    case Kind::boolean:
      into += *boolValue() ? "true" : "false";
      return;
    case Kind::integer: {
      char buffer[24];
      const auto written = std::to_chars(buffer, buffer + sizeof buffer, *intValue());
      into.append(buffer, written.ptr);
      return;
    }
    case Kind::real:
      writeDouble(into, *doubleValue(), doubles == DoubleStyle::wholeBare);
      return;
    case Kind::string:
      into += quoted(*stringValue());
      return;
    case Kind::array: {
      const Array& elements = *arrayValue();
      if (elements.empty()) {
        into += "[]";
        return;
      }
      into += "[\n";
      for (std::size_t i = 0; i < elements.size(); ++i) {
        writeIndent(into, indent + 1);
        elements[i].write(into, indent + 1, doubles);
        into += i + 1 < elements.size() ? ",\n" : "\n";
      }
      writeIndent(into, indent);
      into += "]";
      return;
    }
    case Kind::object: {
      const Object& pairs = *objectPairs();
      if (pairs.empty()) {
        into += "{}";
        return;
      }
      into += "{\n";
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        writeIndent(into, indent + 1);
        into += quoted(pairs[i].first);
        into += ": ";
        pairs[i].second.write(into, indent + 1, doubles);
        into += i + 1 < pairs.size() ? ",\n" : "\n";
      }
      writeIndent(into, indent);
      into += "}";
      return;
    }
  }
}

std::string OrderedJSON::quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(hex[(c >> 4) & 0xF]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

JSONValue OrderedJSON::jsonValue() const {
  switch (kind()) {
    case Kind::null:
      return JSONValue();
    case Kind::boolean:
      return JSONValue(*boolValue());
    case Kind::integer:
      return JSONValue(static_cast<long long>(*intValue()));
    case Kind::real:
      return JSONValue(*doubleValue());
    case Kind::string:
      return JSONValue(*stringValue());
    case Kind::array: {
      JSONValue::Array elements;
      for (const auto& element : *arrayValue()) elements.push_back(element.jsonValue());
      return JSONValue(std::move(elements));
    }
    case Kind::object: {
      JSONValue::Object members;
      for (const auto& [key, value] : *objectPairs()) members.insert_or_assign(key, value.jsonValue());
      return JSONValue(std::move(members));
    }
  }
  return JSONValue();
}

OrderedJSON OrderedJSON::fromJSONValue(const JSONValue& value) { return parse(value.encoded()); }

bool operator==(const OrderedJSON& a, const OrderedJSON& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case OrderedJSON::Kind::null:
      return true;
    case OrderedJSON::Kind::boolean:
      return *a.boolValue() == *b.boolValue();
    case OrderedJSON::Kind::integer:
      return *a.intValue() == *b.intValue();
    case OrderedJSON::Kind::real:
      return *a.doubleValue() == *b.doubleValue();
    case OrderedJSON::Kind::string:
      return *a.stringValue() == *b.stringValue();
    case OrderedJSON::Kind::array:
      return *a.arrayValue() == *b.arrayValue();
    case OrderedJSON::Kind::object:
      return *a.objectPairs() == *b.objectPairs();
  }
  return false;
}

void PrintTo(const OrderedJSON& value, std::ostream* out) { *out << value.serialized(); }

}  // namespace tw
