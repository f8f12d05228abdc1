// Finding and running keytool, and the distinguished name it takes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWDomain/Signing/SigningSetup.hpp"

namespace tw::SigningSetup {

namespace fs = std::filesystem;

namespace {

bool isExecutableSigningTool(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> searchPathFolders(const std::optional<std::string>& searchPath) {
  std::string value;
  if (searchPath) {
    value = *searchPath;
  } else if (const char* path = std::getenv("PATH")) {
    value = path;
  }
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= value.size()) {
    const std::size_t colon = value.find(':', start);
    const std::size_t end = colon == std::string::npos ? value.size() : colon;
    if (end > start) folders.push_back(value.substr(start, end - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return folders;
}

std::optional<std::string> keytoolBeside(const fs::path& javaHome) {
  const fs::path candidate = javaHome / "bin" / "keytool";
  if (isExecutableSigningTool(candidate)) return candidate.string();
  return std::nullopt;
}

// The macOS system Java home; absent wherever /usr/libexec/java_home is not installed.
std::optional<std::string> systemJavaHome() {
  const std::string tool = "/usr/libexec/java_home";
  if (!isExecutableSigningTool(tool)) return std::nullopt;
  try {
    const BoundedProcess::Result result = BoundedProcess::run({tool}, std::nullopt, currentEnvironment(), 10, 0.25, 1.0);
    if (result.timedOut || result.exitCode != 0) return std::nullopt;
    std::string answer = trimmingWhitespaceAndNewlines(Regex::repairedUTF8(result.stdoutData));
    if (answer.empty()) return std::nullopt;
    return answer;
  } catch (const BoundedProcess::SpawnError&) {
    return std::nullopt;
  }
}

// The JDK that the `java` on the search path belongs to (Debian links it through alternatives).
std::optional<std::string> keytoolBesideJava(const std::optional<std::string>& searchPath) {
  const std::optional<std::string> java = findOnPath("java", searchPath);
  if (!java) return std::nullopt;
  std::error_code error;
  const fs::path real = fs::canonical(*java, error);
  if (error) return std::nullopt;
  const fs::path candidate = real.parent_path() / "keytool";
  if (isExecutableSigningTool(candidate)) return candidate.string();
  return std::nullopt;
}

std::optional<std::string> keytoolUnderJvmFolder() {
  std::error_code error;
  std::vector<fs::path> homes;
  for (fs::directory_iterator it("/usr/lib/jvm", error), end; !error && it != end; it.increment(error))
    homes.push_back(it->path());
  std::sort(homes.begin(), homes.end());
  for (const fs::path& home : homes)
    if (auto found = keytoolBeside(home)) return found;
  return std::nullopt;
}

std::vector<std::string> studioFolderNames(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

std::string decodedKeytoolOutput(const std::string& bytes) { return trimmingWhitespaceAndNewlines(Regex::repairedUTF8(bytes)); }

// What keytool said, with any password it was handed masked before the redactor's own rules.
std::string maskedReport(std::string report, const std::map<std::string, std::string>& passwordEnvironment) {
  for (const auto& [name, password] : passwordEnvironment) {
    if (password.empty()) continue;
    for (std::size_t at = report.find(password); at != std::string::npos; at = report.find(password, at + 10))
      report.replace(at, password.size(), "[REDACTED]");
  }
  return SecretsRedactor::redact(report);
}

std::string escapedDnameValue(std::string_view value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\\' || c == ',' || c == '=') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string Dname::rendered() const {
  std::vector<std::string> pairs{"CN=" + escapedDnameValue(cn)};
  const std::pair<const char*, const std::optional<std::string>*> optionalParts[] = {
      {"OU", &ou}, {"O", &o}, {"L", &l}, {"ST", &st}, {"C", &c}};
  for (const auto& [attribute, value] : optionalParts)
    if (*value && !(*value)->empty()) pairs.push_back(std::string(attribute) + "=" + escapedDnameValue(**value));
  std::string text;
  for (const std::string& pair : pairs) text += (text.empty() ? "" : ", ") + pair;
  return text;
}

std::string toString(GradleVariant variant) { return variant == GradleVariant::kts ? "kts" : "groovy"; }

const std::string& javaMissingMessage() {
  static const std::string message = TW_L(
      "Java's keytool wasn't found. Install Android Studio (it includes Java) or a JDK, then try again.",
      "keytool missing");
  return message;
}

std::optional<std::string> findOnPath(std::string_view name, const std::optional<std::string>& searchPath) {
  for (const std::string& folder : searchPathFolders(searchPath)) {
    const fs::path candidate = fs::path(folder) / name;
    if (isExecutableSigningTool(candidate)) return candidate.string();
  }
  return std::nullopt;
}

std::vector<fs::path> androidStudioCandidates(const fs::path& home) {
  std::vector<fs::path> candidates;
  // macOS application bundles.
  for (const fs::path& folder : {fs::path("/Applications"), home / "Applications"}) {
    for (const std::string& name : studioFolderNames(folder, "Android Studio", ".app")) {
      const fs::path app = folder / name;
      candidates.push_back(app / "Contents/jbr/Contents/Home/bin/keytool");
      candidates.push_back(app / "Contents/jre/Contents/Home/bin/keytool");
      candidates.push_back(app / "Contents/jre/jdk/Contents/Home/bin/keytool");
    }
  }
  // Linux installs: the tarball unpacked under /opt or the home folder, and the snap.
  for (const fs::path& folder : {fs::path("/opt"), home}) {
    for (const std::string& name : studioFolderNames(folder, "android-studio", "")) {
      candidates.push_back(folder / name / "jbr/bin/keytool");
      candidates.push_back(folder / name / "jre/bin/keytool");
    }
  }
  candidates.push_back("/snap/android-studio/current/jbr/bin/keytool");
  return candidates;
}

std::optional<std::string> locateKeytool(const std::optional<std::string>& searchPath,
                                         const std::map<std::string, std::string>& environment) {
  // Debian's /usr/bin/keytool is a real JDK tool (not the macOS stub), so a PATH hit counts.
  if (auto onPath = findOnPath("keytool", searchPath)) return onPath;
  if (auto javaHome = environment.find("JAVA_HOME"); javaHome != environment.end() && !javaHome->second.empty())
    if (auto found = keytoolBeside(javaHome->second)) return found;
  if (auto found = keytoolBesideJava(searchPath)) return found;
  if (auto found = keytoolUnderJvmFolder()) return found;
  if (auto home = systemJavaHome())
    if (auto found = keytoolBeside(*home)) return found;
  const auto home = environment.find("HOME");
  for (const fs::path& candidate : androidStudioCandidates(home == environment.end() ? fs::path() : fs::path(home->second)))
    if (isExecutableSigningTool(candidate)) return candidate.string();
  return std::nullopt;
}

std::optional<std::string> locateKeytool(const std::optional<std::string>& searchPath) {
  return locateKeytool(searchPath, currentEnvironment());
}

KeytoolInvocation genkeyArguments(const fs::path& keystore, long long validityDays, const std::string& alias,
                                  const std::string& storePassword, const std::string& keyPassword,
                                  const Dname& dname) {
  KeytoolInvocation invocation;
  invocation.arguments = {"keytool",   "-genkey",    "-noprompt",
                          "-keystore", keystore.string(), "-keyalg",
                          "RSA",       "-keysize",   "2048",
                          "-validity", std::to_string(validityDays), "-alias",
                          alias,       "-storepass:env", std::string(storePasswordVariable),
                          "-keypass:env", std::string(keyPasswordVariable), "-dname",
                          dname.rendered()};
  invocation.passwordEnvironment = {{std::string(storePasswordVariable), storePassword},
                                    {std::string(keyPasswordVariable), keyPassword}};
  return invocation;
}

void run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& passwordEnvironment,
         const std::optional<std::string>& searchPath, double timeLimit) {
  if (arguments.empty()) throw KeytoolError(TW_L("keytool failed", "keytool failure"));
  const std::optional<std::string> tool =
      arguments.front() == "keytool" ? locateKeytool(searchPath) : findOnPath(arguments.front(), searchPath);
  if (!tool) throw KeytoolError(TW_L("keytool failed: ", "keytool failure prefix") + javaMissingMessage());

  std::vector<std::string> argv = arguments;
  argv.front() = *tool;
  std::map<std::string, std::string> environment = currentEnvironment();
  for (const auto& [name, value] : passwordEnvironment) environment[name] = value;

  const BoundedProcess::Result result = BoundedProcess::run(argv, std::nullopt, environment, timeLimit, 0.25, 1.0);
  if (result.timedOut) throw KeytoolError(TW_L("keytool timed out after 60s", "keytool time-out"));
  if (result.exitCode == 0) return;

  std::string report;
  if (Regex::isValidUTF8(result.stderrData)) report = trimmingWhitespaceAndNewlines(result.stderrData);
  if (report.empty() && Regex::isValidUTF8(result.stdoutData)) report = trimmingWhitespaceAndNewlines(result.stdoutData);
  if (report.empty()) throw KeytoolError(TW_L("keytool failed", "keytool failure"));
  if (report.find("Unable to locate a Java Runtime") != std::string::npos) throw KeytoolError(javaMissingMessage());
  throw KeytoolError(maskedReport(report, passwordEnvironment));
}

std::optional<bool> verify(const fs::path& keystore, const std::string& alias, const std::string& storePassword,
                           const std::optional<std::string>& searchPath) {
  const std::optional<std::string> tool = locateKeytool(searchPath);
  if (!tool) return std::nullopt;
  std::map<std::string, std::string> environment = currentEnvironment();
  environment[std::string(storePasswordVariable)] = storePassword;
  const std::vector<std::string> argv{*tool,   "-list", "-keystore",      keystore.string(),
                                      "-alias", alias,  "-storepass:env", std::string(storePasswordVariable)};
  try {
    const BoundedProcess::Result result = BoundedProcess::run(argv, std::nullopt, environment, 60, 0.25, 1.0);
    if (result.timedOut) return std::nullopt;
    if (result.exitCode == 0) return true;
    const std::string output = decodedKeytoolOutput(result.stderrData + result.stdoutData);
    if (output.find("Unable to locate a Java Runtime") != std::string::npos) return std::nullopt;
    return false;
  } catch (const BoundedProcess::SpawnError&) {
    return std::nullopt;
  }
}

}  // namespace tw::SigningSetup
