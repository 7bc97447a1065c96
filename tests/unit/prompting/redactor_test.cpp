#include "core/security/redactor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wrenfold {
namespace {

struct RedactionCase {
  const char* name;
  std::string input;
  std::string expected;
};

void expectRedactions(const std::vector<RedactionCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(Redactor::redact(c.input), c.expected) << c.name;
  }
}

TEST(Redactor, CredentialLabelsAndTheirValues) {
  expectRedactions({
      {"plain api_key", "api_key=sk-123 next", "[REDACTED] next"},
      {"case and hyphen", "API-Key : \"sk-123\" next", "[REDACTED]\" next"},
      {"single-quoted value", "apikey='abc'", "[REDACTED]'"},
      {"quoted label as in JSON", R"({"apiKey": "sk-abc", "model": "m"})", R"({"[REDACTED]", "model": "m"})"},
      {"value stops at white space", "api_key= abc def", "[REDACTED] def"},
      {"bearer token in the header", "Authorization: Bearer abc.DEF-123 tail", "[REDACTED] tail"},
      {"basic credentials in the header", "authorization=Basic dXNlcjpwYXNz", "[REDACTED]"},
      {"scheme alone at line end keeps the next line", "Authorization: Bearer\nHello", "[REDACTED]\nHello"},
      {"label without separator is prose", "the bearer of this api key", "the bearer of this api key"},
      {"label runs into a digit run first", "api_key=123456", "[REDACTED]"},
  });
}

TEST(Redactor, SixDigitCodesNeedWordBoundaries) {
  expectRedactions({
      {"between spaces", "code 123456 ok", "code [REDACTED] ok"},
      {"beside full-width punctuation", "验证码：123456。", "验证码：[REDACTED]。"},
      {"in brackets at the end", "(123456)", "([REDACTED])"},
      {"directly after a CJK letter", "验证码123456", "验证码123456"},
      {"directly before a CJK letter", "123456是验证码", "123456是验证码"},
      {"seven digits", "1234567", "1234567"},
      {"five digits", "12345", "12345"},
      {"letter attached", "a123456", "a123456"},
      {"other decimal digits", "\u0661\u0662\u0663\u0664\u0665\u0666", "[REDACTED]"},
  });
}

TEST(Redactor, PemPrivateKeyBlocks) {
  const std::string typed = "-----BEGIN RSA PRIVATE KEY-----\nMIIE\nabc=\n-----END RSA PRIVATE KEY-----";
  const std::string pkcs8 = "-----BEGIN PRIVATE KEY-----\r\nMIIE\r\n-----END PRIVATE KEY-----";
  const std::string encrypted =
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\nx\n-----END ENCRYPTED PRIVATE KEY-----";
  expectRedactions({
      {"typed key", "key:\n" + typed + "\ndone", "key:\n[REDACTED]\ndone"},
      {"untyped PKCS#8 key", pkcs8, "[REDACTED]"},
      {"encrypted key", encrypted, "[REDACTED]"},
      {"two blocks keep the text between", typed + "\nmiddle\n" + pkcs8, "[REDACTED]\nmiddle\n[REDACTED]"},
      {"no end line", "-----BEGIN RSA PRIVATE KEY-----\nMIIE", "-----BEGIN RSA PRIVATE KEY-----\nMIIE"},
      {"public key", "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----",
       "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----"},
  });
}

TEST(Redactor, SeveralSecretsInOneText) {
  const std::string text =
      "请用 api_key=sk-live-1 调用，验证码 654321。\n"
      "-----BEGIN EC PRIVATE KEY-----\nAAAA 111111\n-----END EC PRIVATE KEY-----\n"
      "Authorization: Bearer t0k3n\n订单号1234567不变";
  EXPECT_EQ(Redactor::redact(text),
            "请用 [REDACTED] 调用，验证码 [REDACTED]。\n[REDACTED]\n[REDACTED]\n订单号1234567不变");
}

}  // namespace
}  // namespace wrenfold
