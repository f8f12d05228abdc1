#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ASCTestSupport.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using asctest::readText;
using asctest::Scratch;
using asctest::writeText;

const asctest::KeyPair& testKey() {
  static const asctest::KeyPair key = asctest::generateP256();
  return key;
}

std::string readReason(const std::string& path) {
  try {
    AscKeyWrapper::read(path);
  } catch (const AscKeyFileInvalid& error) {
    return error.reason();
  }
  return "<no failure>";
}

std::string writeReason(const std::string& keyId, const std::string& issuerId, const std::string& pem, const fs::path& folder) {
  try {
    P8Keystore::writeKey(keyId, issuerId, pem, folder);
  } catch (const AscKeyValidationError& error) {
    return error.reason();
  }
  return "<no failure>";
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(P8KeystoreTests, GlobResolutionAndListingFilterJSONFiles) {
  Scratch scratch;
  const fs::path keys = scratch.home() / "keys";
  for (const char* name : {"b.json", "a.json", "notes.txt", "0-readme.txt"}) writeText(keys / name, "{}");
  const auto a = (keys / "a.json").string();
  const auto b = (keys / "b.json").string();

  EXPECT_EQ(P8Keystore::resolveKeyPath("~/keys/*.json"), a);
  EXPECT_EQ(P8Keystore::listKeyFiles("~/keys/*.json"), (std::vector<std::string>{a, b}));
  // "0-readme.txt" sorts first, yet only key files count.
  EXPECT_EQ(P8Keystore::resolveKeyPath("~/keys/*"), a);
  EXPECT_EQ(P8Keystore::listKeyFiles("~/keys/*"), (std::vector<std::string>{a, b}));
  EXPECT_EQ(P8Keystore::resolveKeyPath(b), b);
  EXPECT_EQ(P8Keystore::resolveKeyPath((keys / "missing.json").string()), std::nullopt);
  for (const std::optional<std::string>& blank : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>(" \t ")}) {
    EXPECT_EQ(P8Keystore::resolveKeyPath(blank), std::nullopt);
    EXPECT_TRUE(P8Keystore::listKeyFiles(blank).empty());
    EXPECT_EQ(P8Keystore::keyDirectory(blank), std::nullopt);
  }
  EXPECT_EQ(P8Keystore::keyDirectory("~/keys/*.json"), keys);
  EXPECT_EQ(P8Keystore::keyDirectory("/srv/k/*.json"), fs::path("/srv/k"));
}

TEST(P8KeystoreTests, KeyIdFromFileName) {
  struct Case {
    std::string path;
    std::optional<std::string> keyId;
  };
  const std::vector<Case> cases = {
      {"/Downloads/AuthKey_ABCDE12345.p8", "ABCDE12345"}, {"AuthKey_ABCDE12345.P8", "ABCDE12345"},
      {"authkey_ABCDE12345.p8", std::nullopt},             {"AuthKey_abcde12345.p8", std::nullopt},
      {"AuthKey_ABCDE1234.p8", std::nullopt},              {"AuthKey_ABCDE12345.txt", std::nullopt},
      {"AuthKey_ÄBCDE12345.p8", std::nullopt},             {"AuthKey_.p8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(P8Keystore::keyIdFromFileName(c.path), c.keyId) << c.path;
}

TEST(P8KeystoreTests, WrittenKeyFileHasExactFormModeAndReadsBack) {
  Scratch scratch;
  const TWPaths paths(scratch.root() / "data");
  const fs::path folder = paths.ascKeysDirectory();
  const auto first = P8Keystore::writeKey("ABCDE12345", "issuer-0001", testKey().privatePEM, folder);
  EXPECT_EQ(first.path, (folder / "ABCDE12345.json").string());
  EXPECT_FALSE(first.alreadyExisted);
  EXPECT_EQ(modeOf(first.path), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);

  const std::string text = readText(first.path);
  std::string escapedPEM;
  for (char c : testKey().privatePEM) escapedPEM += c == '\n' ? std::string("\\n") : c == '/' ? std::string("\\/") : std::string(1, c);
  EXPECT_EQ(text, "{\n  \"in_house\" : false,\n  \"issuer_id\" : \"issuer-0001\",\n  \"key\" : \"" + escapedPEM +
                      "\",\n  \"key_id\" : \"ABCDE12345\"\n}");

  const AscKeyWrapper wrapper = AscKeyWrapper::read(first.path);
  EXPECT_EQ(wrapper, (AscKeyWrapper{"ABCDE12345", "issuer-0001", testKey().privatePEM}));
  EXPECT_NO_THROW(ASCJWT::mintToken(wrapper.keyID, wrapper.issuerID, wrapper.pem, Instant{}));
  EXPECT_EQ(P8Keystore::describeKey(first.path),
            (std::map<std::string, std::string>{{"path", first.path}, {"key_id", "ABCDE12345"}, {"issuer_id", "issuer-0001"}}));

  const auto second = P8Keystore::writeKey("ABCDE12345", "issuer-0002", testKey().privatePEM, folder);
  EXPECT_TRUE(second.alreadyExisted);
  EXPECT_EQ(AscKeyWrapper::read(second.path).issuerID, "issuer-0002");
}

TEST(P8KeystoreTests, WriteCreatesMissingFoldersPrivate) {
  Scratch scratch;
  const fs::path folder = scratch.root() / "a" / "b";
  P8Keystore::writeKey("ABCDE12345", "issuer-0001", testKey().privatePEM, folder);
  EXPECT_EQ(modeOf(scratch.root() / "a"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(P8KeystoreTests, WriteRefusesBadValuesInOrder) {
  Scratch scratch;
  const fs::path folder = scratch.root() / "keys";
  const std::string& pem = testKey().privatePEM;
  const std::string idReason = "keyId must be 10 uppercase alphanumeric characters";
  EXPECT_EQ(writeReason("abcde12345", "issuer-0001", pem, folder), idReason);
  EXPECT_EQ(writeReason("ABCDE-1234", "issuer-0001", pem, folder), idReason);
  EXPECT_EQ(writeReason("ABCDE1234", "issuer-0001", pem, folder), idReason);
  EXPECT_EQ(writeReason("../../ABCD", "issuer-0001", pem, folder), idReason);
  EXPECT_EQ(writeReason("ÄÖÜΑΒΓДЖЗИ", "issuer-0001", pem, folder), "<no failure>");  // upper-case letters of any script

  EXPECT_EQ(writeReason("ABCDE12345", std::string(7, 'i'), pem, folder), "issuerId must be 8-64 characters");
  EXPECT_EQ(writeReason("ABCDE12345", std::string(65, 'i'), pem, folder), "issuerId must be 8-64 characters");
  EXPECT_EQ(writeReason("ABCDE12345", std::string(8, 'i'), pem, folder), "<no failure>");
  EXPECT_EQ(writeReason("ABCDE12345", std::string(64, 'i'), pem, folder), "<no failure>");

  std::string shortPEM = std::string(P8Keystore::beginLine);
  shortPEM += std::string(63 - shortPEM.size(), 'A');
  EXPECT_EQ(writeReason("ABCDE12345", "issuer-0001", shortPEM, folder), "p8Pem does not look like a PEM private key");
  const std::string noFooter = pem.substr(0, pem.find("-----END"));
  EXPECT_EQ(writeReason("ABCDE12345", "issuer-0001", noFooter, folder), "p8Pem is missing the END PRIVATE KEY footer");
}

TEST(P8KeystoreTests, WriteRefusesKeyFileLinkedOutsideTheFolder) {
  Scratch scratch;
  const fs::path folder = scratch.root() / "keys";
  fs::create_directories(folder);
  writeText(scratch.root() / "elsewhere.json", "outside");
  fs::create_symlink(scratch.root() / "elsewhere.json", folder / "ABCDE12345.json");
  try {
    P8Keystore::writeKey("ABCDE12345", "issuer-0001", testKey().privatePEM, folder);
    ADD_FAILURE();
  } catch (const TWError& error) {
    EXPECT_EQ(error.kind(), TWError::Kind::pathEscapes);
    EXPECT_EQ(error.detail(), "path escapes allowed root");
  }
  EXPECT_EQ(readText(scratch.root() / "elsewhere.json"), "outside");
}

TEST(P8KeystoreTests, ReadReasons) {
  Scratch scratch;
  const fs::path dir = scratch.root();
  const std::string pemJSON = "\"-----BEGIN PRIVATE KEY-----\\nMIG\\n-----END PRIVATE KEY-----\"";
  writeText(dir / "only-id.json", R"({"key_id":"A"})");
  writeText(dir / "array.json", "[1,2]");
  writeText(dir / "scalar.json", "42");
  writeText(dir / "broken.json", "{\"key\": \"-----BEGIN PRIVATE KEY-----\nSECRETSECRET");
  writeText(dir / "nopem.json", R"({"key_id":"A","issuer_id":"B","key":"not a key"})");
  writeText(dir / "number.json", R"({"key_id":12345,"issuer_id":"B","extra":1,"key":)" + pemJSON + "}");
  fs::create_directories(dir / "folder.json");

  const std::string p = dir.string() + "/";
  EXPECT_EQ(readReason(p + "absent.json"), "ASC key file not found: " + p + "absent.json");
  EXPECT_EQ(readReason(p + "only-id.json"), p + "only-id.json is missing required fields: issuer_id, key");
  EXPECT_EQ(readReason(p + "array.json"), p + "array.json root is not an object");
  EXPECT_EQ(readReason(p + "scalar.json").rfind(p + "scalar.json is not valid JSON: ", 0), 0u);
  EXPECT_EQ(readReason(p + "nopem.json"), p + "nopem.json.key does not look like a PEM private key");
  EXPECT_EQ(readReason(p + "folder.json").rfind("failed to read " + p + "folder.json: ", 0), 0u);
  const std::string broken = readReason(p + "broken.json");
  EXPECT_EQ(broken.rfind(p + "broken.json is not valid JSON: ", 0), 0u);
  EXPECT_EQ(broken.find("SECRET"), std::string::npos) << "key material leaked into: " << broken;
  EXPECT_EQ(AscKeyWrapper::read(p + "number.json").keyID, "12345");
}

TEST(P8KeystoreTests, UnreadableFileIsReported) {
  Scratch scratch;
  const fs::path file = scratch.root() / "k.json";
  writeText(file, "{}");
  ::chmod(file.c_str(), 0000);
  ::chmod(scratch.root().c_str(), 0755);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    try {
      AscKeyWrapper::read(file.string());
    } catch (const AscKeyFileInvalid& error) {
      _exit(error.reason().rfind("failed to read " + file.string() + ": ", 0) == 0 ? 0 : 1);
    }
    _exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tw
