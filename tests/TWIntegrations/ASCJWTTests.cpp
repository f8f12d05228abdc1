#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"

#include <gtest/gtest.h>

#include "ASCTestSupport.hpp"

namespace tw {
namespace {

using namespace std::chrono;
using asctest::base64URLDecode;

const asctest::KeyPair& testKey() {
  static const asctest::KeyPair key = asctest::generateP256();
  return key;
}

std::vector<std::string> segments(const std::string& token) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = token.find('.', start)) != std::string::npos; start = dot + 1) {
    parts.push_back(token.substr(start, dot - start));
  }
  parts.push_back(token.substr(start));
  return parts;
}

Instant at(double seconds) {
  return Instant(duration_cast<system_clock::duration>(duration<double>(seconds)));
}

TEST(ASCJWTTests, TokenHasExactHeaderAndClaimsAndVerifies) {
  const std::string token = ASCJWT::mintToken("ABCDE12345", "69a6de70-03db-47e3-e053-5b8c7c11a4d1",
                                              testKey().privatePEM, at(1'700'000'000.9));
  const auto parts = segments(token);
  ASSERT_EQ(parts.size(), 3u);
  const std::string header = base64URLDecode(parts[0]);
  EXPECT_EQ(header, R"({"alg":"ES256","kid":"ABCDE12345","typ":"JWT"})");
  EXPECT_EQ(header.size(), 46u);
  EXPECT_EQ(parts[0].size(), 62u);
  EXPECT_EQ(base64URLDecode(parts[1]),
            R"({"iss":"69a6de70-03db-47e3-e053-5b8c7c11a4d1","iat":1700000000,"exp":1700001200,"aud":"appstoreconnect-v1"})");
  EXPECT_EQ(parts[2].size(), 86u);
  EXPECT_EQ(token.find_first_of("=+/ \n"), std::string::npos);
  EXPECT_TRUE(asctest::verifyES256(token, testKey().publicPEM));
}

TEST(ASCJWTTests, TimesTruncateTowardZero) {
  const auto parts = segments(ASCJWT::mint("K", "I", testKey().privatePEM, at(-1.5)));
  EXPECT_EQ(base64URLDecode(parts[1]), R"({"iss":"I","iat":-1,"exp":1199,"aud":"appstoreconnect-v1"})");
}

TEST(ASCJWTTests, SameSecondGivesSameHeaderAndPayload) {
  const auto a = segments(ASCJWT::mintToken("K", "I", testKey().privatePEM, at(100.1)));
  const auto b = segments(ASCJWT::mintToken("K", "I", testKey().privatePEM, at(100.8)));
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
}

TEST(ASCJWTTests, KeyIdIsWrittenAsJSONStringWithEscapedSlash) {
  const auto parts = segments(ASCJWT::mintToken("a/b\"c", "", testKey().privatePEM, at(0)));
  EXPECT_EQ(base64URLDecode(parts[0]), R"({"alg":"ES256","kid":"a\/b\"c","typ":"JWT"})");
  EXPECT_EQ(base64URLDecode(parts[1]), R"({"iss":"","iat":0,"exp":1200,"aud":"appstoreconnect-v1"})");
  EXPECT_THROW(ASCJWT::mintToken(std::string("\xff"), "I", testKey().privatePEM, at(0)), ASCJWT::MintError);
  try {
    ASCJWT::mintToken("K", std::string("bad\xc3"), testKey().privatePEM, at(0));
  } catch (const ASCJWT::MintError& error) {
    EXPECT_EQ(error.reason(), "JWT metadata is not UTF-8 encodable");
  }
}

TEST(ASCJWTTests, PEMWhiteSpaceAndBoundaryLabelsAreIgnored) {
  const std::string& pem = testKey().privatePEM;
  const std::string expected = ASCJWT::pemBody(pem);
  std::string windows;
  for (char c : pem) {
    if (c == '\n') windows += "\r\n   \t";  // CRLF plus indentation
    else windows += c;
  }
  EXPECT_EQ(ASCJWT::pemBody(windows + "\r\n\r\n"), expected);
  std::string relabelled = pem;
  relabelled.replace(relabelled.find("BEGIN PRIVATE KEY"), 17, "BEGIN EC PRIVATE KEY");
  relabelled.replace(relabelled.find("END PRIVATE KEY"), 15, "END SOMETHING");
  EXPECT_EQ(ASCJWT::pemBody(relabelled), expected);
  EXPECT_NO_THROW(ASCJWT::mintToken("K", "I", windows, at(0)));
}

TEST(ASCJWTTests, BadPEMBodiesFailWithTheirReasons) {
  const std::string decodeReason = "P8 PEM base64 body could not be decoded";
  const std::string armourOnly = "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n";
  for (const std::string& pem : {std::string(), armourOnly, std::string("-----BEGIN PRIVATE KEY-----\nAB*D\n-----END PRIVATE KEY-----"),
                                 std::string("ABC"), std::string("AB=C")}) {
    try {
      ASCJWT::mintToken("K", "I", pem, at(0));
      ADD_FAILURE() << "no failure for " << pem;
    } catch (const ASCJWT::MintError& error) {
      EXPECT_EQ(error.reason(), decodeReason);
    }
  }
  // Text before the armour joins the body and spoils it.
  EXPECT_THROW(ASCJWT::mintToken("K", "I", "Key for app\n" + testKey().privatePEM, at(0)), ASCJWT::MintError);
}

TEST(ASCJWTTests, KeysThatAreNotP256FailTheImport) {
  EVP_PKEY* p384 = asctest::newKey("P-384");
  const std::string p384PEM = asctest::pemPair(p384).privatePEM;
  EVP_PKEY_free(p384);
  for (const std::string& pem : {p384PEM, std::string("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----")}) {
    try {
      ASCJWT::mintToken("K", "I", pem, at(0));
      ADD_FAILURE();
    } catch (const ASCJWT::MintError& error) {
      EXPECT_EQ(error.reason().rfind("P8 PEM parse failed: ", 0), 0u) << error.reason();
    }
  }
}

}  // namespace
}  // namespace tw
