#pragma once
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// Why config.json did not decode, with the place inside the document. The cases and the coding
// path follow the usual JSON decoder's: an array element's key is "Index " and its position.
// what() is the short text the person reads, e.g.
// "wrong value type at `google.serviceAccountJson` — expected String".
class ConfigDecodingError : public std::exception {
 public:
  enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

  struct Context {
    // The keys from the top of the document down to the failing value.
    std::vector<std::string> codingPath;
    std::string debugDescription;
    bool operator==(const Context&) const = default;
  };

  // `typeName` is the expected type as the decoder names it: String, Int, Bool, Array<Any>, ...
  static ConfigDecodingError typeMismatch(std::string typeName, Context context);
  static ConfigDecodingError valueNotFound(std::string typeName, Context context);
  static ConfigDecodingError keyNotFound(std::string key, Context context);
  static ConfigDecodingError dataCorrupted(Context context);

  // The coding path joined with "."; nothing when that is empty (the top of the document).
  static std::optional<std::string> decodingPathText(const Context& context);
  // The key of the coding path for the array element at `index`.
  static std::string indexKey(std::size_t index);

  Kind kind() const { return kind_; }
  const std::string& typeName() const { return typeName_; }
  const std::string& key() const { return key_; }
  const Context& context() const { return context_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ConfigDecodingError(Kind kind, std::string typeName, std::string key, Context context);
  std::string describe() const;

  Kind kind_;
  std::string typeName_;
  std::string key_;
  Context context_;
  std::string message_;
};

}  // namespace tw
