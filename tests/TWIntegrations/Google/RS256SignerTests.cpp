#include "TWIntegrations/Google/RS256Signer.hpp"

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"

namespace tw {
namespace {

std::string reasonOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RS256Signer::SigningError& error) {
    return error.reason();
  }
  return "<no error>";
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

TEST(RS256SignerTests, CutsPKCS1OutOfPKCS8AndSignsDeterministically) {
  const auto& key = googletest::sharedRSAKey();
  const std::string pkcs1 = RS256Signer::pkcs1FromPKCS8(key.pkcs8DER);
  EXPECT_EQ(pkcs1, key.pkcs1DER);

  const std::string message = "header.claims";
  const std::string first = RS256Signer::sign(message, pkcs1);
  EXPECT_EQ(first.size(), 256u);
  EXPECT_EQ(RS256Signer::sign(message, pkcs1), first);
  EXPECT_TRUE(googletest::verifyRS256(message, first, key.publicPEM));
  EXPECT_FALSE(googletest::verifyRS256("header.claimz", first, key.publicPEM));
}

TEST(RS256SignerTests, DERReaderFailuresNameTheSpot) {
  const auto& key = googletest::sharedRSAKey();
  const std::vector<std::pair<std::string, std::string>> cases = {
      // A bare PKCS#1 key: its modulus integer stands where the algorithm sequence belongs.
      {key.pkcs1DER, "DER: expected tag 0x30, got 0x2 at offset 7"},
      {"", "DER: truncated at tag"},
      {bytes({0x30}), "DER: truncated length"},
      {bytes({0x30, 0x80}), "DER: bad long-form length (0 bytes)"},
      {bytes({0x30, 0x85, 1, 1, 1, 1, 1}), "DER: bad long-form length (5 bytes)"},
      {bytes({0x30, 0x82, 0x01}), "DER: bad long-form length (2 bytes)"},
      {bytes({0x30, 0x03, 0x02, 0x05, 0x00}), "DER: skip past end"},
      {bytes({0x30, 0x0A, 0x02, 0x01, 0x00, 0x30, 0x00, 0x04, 0x09, 0xAA}), "DER: take past end"},
      {bytes({0x31, 0x00}), "DER: expected tag 0x30, got 0x31 at offset 0"},
      {bytes({0x30, 0x00, 0x02, 0x01, 0x00, 0x30, 0x00, 0xFF}), "DER: expected tag 0x4, got 0xFF at offset 7"},
  };
  for (const auto& [input, reason] : cases) {
    EXPECT_EQ(reasonOf([&input = input] { RS256Signer::pkcs1FromPKCS8(input); }), reason);
  }
  // Long-form lengths read big-endian; trailing bytes are ignored.
  EXPECT_EQ(RS256Signer::pkcs1FromPKCS8(bytes({0x30, 0x81, 0x09, 0x02, 0x01, 0x00, 0x30, 0x00, 0x04, 0x81, 0x02, 0xAB, 0xCD, 0xEE})),
            bytes({0xAB, 0xCD}));
}

TEST(RS256SignerTests, UnusableKeyFailsWithoutShowingIt) {
  const std::string reason = reasonOf([] { RS256Signer::sign("m", "not a key at all"); });
  EXPECT_EQ(reason.rfind("SecKeyCreateWithData failed: ", 0), 0u) << reason;
  EXPECT_EQ(reason.find("not a key"), std::string::npos);
}

}  // namespace
}  // namespace tw
