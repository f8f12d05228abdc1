#pragma once
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tw {

// The one JSON tree that crosses module boundaries. `int` and `double` are distinct kinds; objects
// keep their keys sorted, so every byte form lists keys in ascending order.
class JSONValue {
 public:
  using Array = std::vector<JSONValue>;
  using Object = std::map<std::string, JSONValue, std::less<>>;
  enum class Kind { Bool, Int, Double, String, Array, Object, Null };

  JSONValue() = default;  // null
  JSONValue(std::nullptr_t) {}
  JSONValue(bool value) : storage_(value) {}
  JSONValue(int value) : storage_(static_cast<std::int64_t>(value)) {}
  JSONValue(long value) : storage_(static_cast<std::int64_t>(value)) {}
  JSONValue(long long value) : storage_(static_cast<std::int64_t>(value)) {}
  JSONValue(unsigned value) : storage_(static_cast<std::int64_t>(value)) {}
  // The tree has no unsigned integers: a value above the signed 64-bit range becomes the nearest
  // double.
  JSONValue(unsigned long value) { setUnsigned(value); }
  JSONValue(unsigned long long value) { setUnsigned(value); }
  JSONValue(double value) : storage_(value) {}
  JSONValue(const char* value) : storage_(std::string(value)) {}
  JSONValue(std::string value) : storage_(std::move(value)) {}
  JSONValue(std::string_view value) : storage_(std::string(value)) {}
  JSONValue(Array value) : storage_(std::move(value)) {}
  JSONValue(Object value) : storage_(std::move(value)) {}

  // {{"key", value}, ...}: the usual way of building results.
  static JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> entries = {});
  static JSONValue array(std::initializer_list<JSONValue> elements = {});

  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }

  // Each accessor is empty when the case does not match; `intValue` also accepts an integral
  // double inside the signed 64-bit range.
  std::optional<std::string> stringValue() const;
  std::optional<std::int64_t> intValue() const;
  std::optional<double> doubleValue() const;  // a double, or an int widened
  std::optional<bool> boolValue() const;
  const Array* arrayValue() const;
  const Object* objectValue() const;
  Array* mutableArray();
  Object* mutableObject();
  // The text of a `string` without copying it; nullptr for any other case.
  const std::string* stringPointer() const;

  // The value under `key` of an object; empty for a missing key or any other case.
  const JSONValue* operator[](std::string_view key) const;
  // Sets a key of an object (a null value becomes an empty object first). Throws
  // std::logic_error on any other case.
  void set(std::string key, JSONValue value);
  // Appends to an array (a null value becomes an empty array first). Throws std::logic_error on
  // any other case.
  void push(JSONValue value);

  friend bool operator==(const JSONValue& a, const JSONValue& b);
  // Test output: the compact form.
  friend void PrintTo(const JSONValue& value, std::ostream* out);

  // Reads JSON text; a top-level scalar is accepted. Throws JSONParseError on malformed input or
  // nesting deeper than kMaxDepth. An integer literal outside the signed 64-bit range reads as
  // the nearest double.
  static JSONValue parse(std::string_view bytes);
  // Compact, or pretty with two-space indentation and "key" : value. Keys ascending, "/" as is,
  // NaN and infinity as null, invalid UTF-8 replaced, a double always with a point or an
  // exponent. Throws JSONEncodeError when nested deeper than kMaxDepth.
  std::string encoded(bool pretty = false) const;

  // nlohmann's tree, for code that hands JSON to a library; NaN and infinity become null.
  // Both throw (JSONEncodeError / JSONParseError) for nesting deeper than kMaxDepth;
  // fromNlohmann throws JSONParseError for binary values, which the tree cannot hold.
  nlohmann::json toNlohmann() const;
  static JSONValue fromNlohmann(const nlohmann::json& json);

  // Bridges to typed records, which spell out their keys in toJSON/fromJSON.
  template <class T>
  static JSONValue encoding(const T& record) {
    return record.toJSON();
  }
  template <class T>
  T decode() const {
    return T::fromJSON(*this);
  }

  static constexpr int kMaxDepth = 512;

 private:
  void setUnsigned(unsigned long long value);

  std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> storage_;
};

struct JSONParseError : std::exception {
  explicit JSONParseError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// A record's fromJSON could not read the tree: a missing key, a wrong kind, a bad date. what()
// says what was wrong.
struct JSONDecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct JSONEncodeError : std::exception {
  explicit JSONEncodeError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// ---------------------------------------------------------------------------------------------
// Turning any value into a tree (`reflect`). Never throws for the kinds it knows; what it cannot
// inspect becomes a description text. A type takes part by
//   - a member `JSONValue toJSON() const` (records), or
//   - a specialisation of `JSONReflector<T>` with `static JSONValue reflect(const T&, int depth)`
//     (convert members with `reflectAt(member, depth + 1)`), or
//   - for an enumeration, a `toString(E)` found by argument-dependent lookup (else its number).
// Containers become arrays, maps with text keys objects, other maps an array of [key, value]
// pairs, optionals and smart pointers null or their value, pairs and tuples objects keyed
// "0", "1", ..., variants their held value, instants their plain ISO text (whole seconds, "Z"),
// paths their text, std::vector<std::byte> its Base64 text. Values 24 levels or more below the
// top become their description text.

template <class T>
struct JSONReflector;

inline constexpr int kReflectMaxDepth = 24;

namespace detail {
// Deep values are described by reflecting them afresh from this depth; a description gets this
// much room before it turns into the bare type name (so cyclic graphs end too).
inline constexpr int kDescribeStartDepth = 1000;
inline constexpr int kDescribeMaxDepth = kDescribeStartDepth + 64;

std::string reflectInstantText(std::chrono::system_clock::time_point instant);
std::string base64Text(const std::byte* bytes, std::size_t count);
std::string typeDescription(const std::type_info& type);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct IsSystemTimePoint : std::false_type {};
template <class D>
struct IsSystemTimePoint<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};

template <class T>
concept HasToJSON = requires(const T& value) {
  { value.toJSON() } -> std::convertible_to<JSONValue>;
};
template <class T>
concept HasReflector = requires(const T& value, int depth) {
  { JSONReflector<T>::reflect(value, depth) } -> std::convertible_to<JSONValue>;
};
template <class E>
concept EnumWithToString = std::is_enum_v<E> && requires(E value) {
  { toString(value) } -> std::convertible_to<std::string>;
};
template <class T>
concept MapLike = std::ranges::input_range<const T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};
template <class T>
concept TupleLike = requires { std::tuple_size<T>::value; };
template <class T>
concept CharType = std::is_same_v<T, char> || std::is_same_v<T, char8_t>;

template <class T>
std::string describe(const T& value, int depth);

template <class Tuple, std::size_t... I>
JSONValue reflectTuple(const Tuple& value, int depth, std::index_sequence<I...>);
}  // namespace detail

template <class T>
JSONValue reflectAt(const T& value, int depth) {
  using U = std::remove_cvref_t<T>;
  if (depth >= kReflectMaxDepth && depth < detail::kDescribeStartDepth) {
    return JSONValue(detail::describe(value, depth));
  }
  if (depth >= detail::kDescribeMaxDepth) return JSONValue(detail::typeDescription(typeid(U)));
  if constexpr (std::is_same_v<U, JSONValue>) {
    return value;
  } else if constexpr (detail::HasReflector<U>) {
    return JSONReflector<U>::reflect(value, depth);
  } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::nullopt_t> ||
                       std::is_same_v<U, std::monostate>) {
    return JSONValue();
  } else if constexpr (std::is_same_v<U, bool>) {
    return JSONValue(value);
  } else if constexpr (detail::CharType<U>) {
    return JSONValue(std::string(1, static_cast<char>(value)));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    return JSONValue(static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<U>) {
    return JSONValue(static_cast<unsigned long long>(value));
  } else if constexpr (std::is_floating_point_v<U>) {
    const double number = static_cast<double>(value);
    return number - number == 0.0 ? JSONValue(number) : JSONValue();  // NaN and infinity: null
  } else if constexpr (std::is_same_v<U, std::filesystem::path>) {
    return JSONValue(value.string());
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    return JSONValue(std::string_view(value));
  } else if constexpr (detail::IsSystemTimePoint<U>::value) {
    return JSONValue(detail::reflectInstantText(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(value)));
  } else if constexpr (std::is_same_v<U, std::vector<std::byte>>) {
    return JSONValue(detail::base64Text(value.data(), value.size()));
  } else if constexpr (detail::IsOptional<U>::value || detail::IsSmartPointer<U>::value) {
    return value ? reflectAt(*value, depth + 1) : JSONValue();
  } else if constexpr (detail::EnumWithToString<U>) {
    return reflectAt(std::string(toString(value)), depth + 1);
  } else if constexpr (std::is_enum_v<U>) {
    return reflectAt(static_cast<std::underlying_type_t<U>>(value), depth + 1);
  } else if constexpr (detail::HasToJSON<U>) {
    try {
      return value.toJSON();
    } catch (...) {
      return JSONValue(detail::typeDescription(typeid(U)));
    }
  } else if constexpr (detail::IsVariant<U>::value) {
    return std::visit([depth](const auto& held) { return reflectAt(held, depth + 1); }, value);
  } else if constexpr (detail::MapLike<U>) {
    using Key = std::remove_cvref_t<typename U::key_type>;
    if constexpr (std::is_convertible_v<const Key&, std::string_view>) {
      JSONValue::Object object;
      for (const auto& [key, element] : value) {
        object.insert_or_assign(std::string(std::string_view(key)), reflectAt(element, depth + 1));
      }
      return JSONValue(std::move(object));
    } else {
      JSONValue::Array pairs;
      for (const auto& [key, element] : value) {
        pairs.push_back(JSONValue(JSONValue::Array{reflectAt(key, depth + 1), reflectAt(element, depth + 1)}));
      }
      return JSONValue(std::move(pairs));
    }
  } else if constexpr (std::ranges::input_range<const U>) {
    JSONValue::Array elements;
    for (const auto& element : value) elements.push_back(reflectAt(element, depth + 1));
    return JSONValue(std::move(elements));
  } else if constexpr (detail::TupleLike<U>) {
    return detail::reflectTuple(value, depth, std::make_index_sequence<std::tuple_size_v<U>>{});
  } else {
    return JSONValue(detail::typeDescription(typeid(U)));
  }
}

template <class T>
JSONValue reflect(const T& value) {
  return reflectAt(value, 0);
}

namespace detail {
template <class T>
std::string describe(const T& value, int /*depth*/) {
  JSONValue tree = reflectAt(value, kDescribeStartDepth);
  if (const std::string* text = tree.stringPointer()) return *text;
  return tree.encoded(false);
}

template <class Tuple, std::size_t... I>
JSONValue reflectTuple(const Tuple& value, int depth, std::index_sequence<I...>) {
  JSONValue::Object object;
  (object.insert_or_assign(std::to_string(I), reflectAt(std::get<I>(value), depth + 1)), ...);
  return JSONValue(std::move(object));
}
}  // namespace detail

}  // namespace tw
