#pragma once
// The mechanical half of Android release signing: keytool, key.properties, .gitignore entries and
// the Gradle release signing block. Policy (which keystore, which checks, which order) lives in
// SigningService.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

class Regex;

namespace SigningSetup {

// The signer's distinguished name.
struct Dname {
  std::string cn;
  std::optional<std::string> o;
  std::optional<std::string> c;
  std::optional<std::string> ou;
  std::optional<std::string> l;
  std::optional<std::string> st;

  // CN, OU, O, L, ST, C; "\", "," and "=" escaped.
  std::string rendered() const;
  bool operator==(const Dname&) const = default;
};

// Errors of this namespace: a plain message each.
struct SetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
  std::string message() const { return what(); }
};
struct KeytoolError : SetupError { using SetupError::SetupError; };
struct KeyPropertiesConflict : SetupError { using SetupError::SetupError; };
struct GradleConflict : SetupError { using SetupError::SetupError; };
struct GradleFileNotFound : SetupError { using SetupError::SetupError; };
struct RelativeKeystorePath : SetupError { using SetupError::SetupError; };

enum class GradleVariant { kts, groovy };
std::string toString(GradleVariant variant);

// "Java's keytool wasn't found. ..."
const std::string& javaMissingMessage();

// ---- keytool ----

// The first executable `name` in the folders of the search path (this process's PATH when none).
std::optional<std::string> findOnPath(std::string_view name, const std::optional<std::string>& searchPath);

// keytool on the search path, then JAVA_HOME, the real location of `java`, /usr/lib/jvm, the
// system Java home (where /usr/libexec/java_home exists) and Android Studio's bundled runtime.
std::optional<std::string> locateKeytool(const std::optional<std::string>& searchPath,
                                         const std::map<std::string, std::string>& environment);
// locateKeytool with this process's environment.
std::optional<std::string> locateKeytool(const std::optional<std::string>& searchPath);

// Android Studio runtimes to try, in order, under the given home folder.
std::vector<std::filesystem::path> androidStudioCandidates(const std::filesystem::path& home);

// The argument list (first "keytool") and the environment that carries the two passwords.
struct KeytoolInvocation {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> passwordEnvironment;
  bool operator==(const KeytoolInvocation&) const = default;
};

inline constexpr std::string_view storePasswordVariable = "TW_KEYTOOL_STOREPASS";
inline constexpr std::string_view keyPasswordVariable = "TW_KEYTOOL_KEYPASS";

KeytoolInvocation genkeyArguments(const std::filesystem::path& keystore, long long validityDays,
                                  const std::string& alias, const std::string& storePassword,
                                  const std::string& keyPassword, const Dname& dname);

// Runs the tool; throws KeytoolError, or BoundedProcess::SpawnError when it cannot start.
void run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& passwordEnvironment,
         const std::optional<std::string>& searchPath, double timeLimit);

// true: the password opens the keystore and it holds the alias; false: keytool refused; none: no
// answer (no keytool, no Java runtime, a failed start or a time-out).
std::optional<bool> verify(const std::filesystem::path& keystore, const std::string& alias,
                           const std::string& storePassword, const std::optional<std::string>& searchPath);

// ---- key.properties and .gitignore ----

// storePassword, keyPassword, keyAlias, storeFile; throws RelativeKeystorePath.
std::string keyPropertiesContents(const std::string& storePassword, const std::string& keyPassword,
                                  const std::string& alias, const std::filesystem::path& keystore);
// Written atomically with mode 0600 from the start; throws KeyPropertiesConflict when the file
// differs and overwriting is not allowed.
void writeKeyProperties(const std::filesystem::path& androidFolder, const std::filesystem::path& keystore,
                        const std::string& storePassword, const std::string& keyPassword, const std::string& alias,
                        bool allowOverwrite);

bool gitignoreHasEntry(const std::filesystem::path& gitignore, const std::vector<std::string>& acceptedLines);
// true when android/.gitignore was written.
bool ensureKeyPropertiesIgnored(const std::filesystem::path& androidFolder, const std::filesystem::path& projectRoot);
bool ensureBackupsIgnored(const std::filesystem::path& androidFolder, const std::filesystem::path& projectRoot);

// ---- Gradle ----

// [start of the match, end of the block) of the first block the pattern opens.
std::optional<std::pair<std::size_t, std::size_t>> blockRange(std::string_view text, const Regex& pattern);
std::string insertBeforeBuildTypes(const std::string& text, const std::string& block);
// Throw GradleConflict when a release config that does not load key.properties is there.
std::string patchKts(const std::string& text);
std::string patchGroovy(const std::string& text);
void checkGradle(const std::filesystem::path& appFolder);
GradleVariant patchGradle(const std::filesystem::path& appFolder);

}  // namespace SigningSetup
}  // namespace tw
