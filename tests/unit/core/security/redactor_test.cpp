#include "core/security/redactor.h"

#include <gtest/gtest.h>

#include <array>

#include <string>
#include <vector>

#include "core/ai/prompt_builder.h"
#include "core/text/text.h"

namespace wrenfold {
namespace {

// Each row: a text and what is left of it.
TEST(Redactor, ReplacesTheSecretAndNothingAroundIt) {
  const std::string typed = "-----BEGIN RSA PRIVATE KEY-----\nMIIE\nabc=\n-----END RSA PRIVATE KEY-----";
  const std::string pkcs8 = "-----BEGIN PRIVATE KEY-----\r\nMIIE\r\n-----END PRIVATE KEY-----";
  const std::string encrypted =
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\nx\n-----END ENCRYPTED PRIVATE KEY-----";
  const struct {
    const char* name;
    std::string input;
    std::string expected;
  } rows[] = {
      // Credential labels and their values.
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
      // Six-digit codes need word boundaries.
      {"between spaces", "code 123456 ok", "code [REDACTED] ok"},
      {"beside full-width punctuation", "验证码：123456。", "验证码：[REDACTED]。"},
      {"in brackets at the end", "(123456)", "([REDACTED])"},
      {"directly after a CJK letter", "验证码123456", "验证码123456"},
      {"directly before a CJK letter", "123456是验证码", "123456是验证码"},
      {"seven digits", "1234567", "1234567"},
      {"five digits", "12345", "12345"},
      {"letter attached", "a123456", "a123456"},
      {"other decimal digits", "\u0661\u0662\u0663\u0664\u0665\u0666", "[REDACTED]"},
      // PEM private key blocks.
      {"typed key", "key:\n" + typed + "\ndone", "key:\n[REDACTED]\ndone"},
      {"untyped PKCS#8 key", pkcs8, "[REDACTED]"},
      {"encrypted key", encrypted, "[REDACTED]"},
      {"two blocks keep the text between", typed + "\nmiddle\n" + pkcs8, "[REDACTED]\nmiddle\n[REDACTED]"},
      {"no end line: the rest of the text goes", "-----BEGIN RSA PRIVATE KEY-----\nMIIE", "[REDACTED]"},
      {"public key", "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----",
       "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----"},
      {"several secrets in one text",
       "请用 api_key=sk-live-1 调用，验证码 654321。\n"
       "-----BEGIN EC PRIVATE KEY-----\nAAAA 111111\n-----END EC PRIVATE KEY-----\n"
       "Authorization: Bearer t0k3n\n订单号1234567不变",
       "请用 [REDACTED] 调用，验证码 [REDACTED]。\n[REDACTED]\n[REDACTED]\n订单号1234567不变"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Redactor::redact(row.input), row.expected) << row.name;
  }
}

// Each row: a text as it reaches the prompt, and the part of the secret that must not go out.
struct Secret {
  const char* name;
  std::string text;
  std::string leak;
};

const std::string configuredKey = "wf-test-Zq9xLocalKey77";
const std::array<std::string, 1> knownSecrets{configuredKey};

const std::vector<Secret>& secrets() {
  static const std::vector<Secret> rows = {
      {"PEM block",
       "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePz\nabc=\n"
       "-----END RSA PRIVATE KEY-----",
       "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePz"},
      {"PGP block",
       "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGN1c2VyAQgAxyz0123456789abcdef\n=ab12\n"
       "-----END PGP PRIVATE KEY BLOCK-----",
       "lQOYBGN1c2VyAQgAxyz0123456789abcdef"},
      {"the configured key", "配置里的 " + configuredKey + " 别外传", configuredKey},
      {"GitHub classic", "token ghp_1A2b3C4d5E6f7G8h9I0jKlMnOpQrStUvWxYz end", "1A2b3C4d5E6f7G8h9I0j"},
      {"GitHub fine-grained", "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz",
       "11ABCDEFG0123456789"},
      {"bare OpenAI-style", "用这个 sk-abc123def456ghi789jkl012mno345 调用", "abc123def456ghi789"},
      {"OpenAI project", "sk-proj-Ab12Cd34Ef56Gh78Ij90Kl12Mn34", "Ab12Cd34Ef56Gh78"},
      {"Stripe live", "sk_live_51Hx1234567890abcdefGHIJ", "51Hx1234567890"},
      {"Google", "key=AIzaSyD-1234567890abcdefghijklmnopqrs_t&q=1", "SyD-1234567890abcdef"},
      {"Slack", "xoxb-1234567890-0987654321-AbCdEfGhIjKlMnOp", "1234567890-0987654321"},
      {"AWS access key id", "id AKIAIOSFODNN7EXAMPLE,", "IOSFODNN7EXAMPLE"},
      {"AWS secret", "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "wJalrXUtnFEMI/K7MDENG"},
      {"JWT", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
       "eyJzdWIiOiIxMjM0NTY3ODkwIn0"},
      {"password=", "url?user=a&password=hunter2!x next", "hunter2!x"},
      {"Password:", "Password: S3cr3t-Pass", "S3cr3t-Pass"},
      {"passwd=", "passwd=qwerty987", "qwerty987"},
      {"密码：", "账号 alice 密码：abc12345，请查收", "abc12345"},
      {"card in groups with expiry and CVV", "卡号 4111 1111 1111 1111 12/27 737 谢谢",
       "1111 1111 1111 12/27 737"},
      {"card run together", "card 4111111111111111.", "4111111111111111"},
      {"Amex groups", "3782 822463 10005", "822463 1000"},
      {"Mastercard 2-series", "2223-0031-2200-3222", "0031-2200-3222"},
      {"UnionPay", "银行卡 6212345678901232", "6212345678901232"},
      {"labelled CVV", "CVV: 123", "123"},
  };
  return rows;
}

TEST(Redactor, EverySecretFormIsReplaced) {
  for (const auto& row : secrets()) {
    const std::string out = Redactor::redact(row.text, knownSecrets);
    EXPECT_EQ(out.find(row.leak), std::string::npos) << row.name << ": " << out;
    EXPECT_NE(out.find(Redactor::replacement), std::string::npos) << row.name;
  }
}

TEST(Redactor, OrdinaryTextStaysUntouched) {
  const std::vector<std::string> texts = {
      "订单号：202612070001，请于2026-12-07 14:30前付款。",
      "订单号 2026120712345678 已发货，运单号 4398211234567890",
      "客服电话 13800138000，座机 010-12345678，+86 138 0013 8000",
      "价格 ¥1,299.00，折后 $45.50，共 12345678 件",
      "版本 v2.3.11 发布于 2026/12/07，时间 10:30:45，会议室 B-302",
      "https://example.com/path?id=12345678&lang=zh#top",
      "ISBN 978-7-111-12345-6，时间戳 1733551200000",
      "task-force-members-meeting-2026 和 sk-learn-compatible-models-list",
      "the password is in the vault; 忘记密码请联系管理员",
      "local",  // a configured key this short is never searched for
  };
  for (const auto& text : texts) {
    EXPECT_EQ(Redactor::redact(text, std::array<std::string, 1>{"local"}), text);
  }
}

// The context cap falls just after the part of each secret that must not go out.
TEST(Redactor, NoSecretIsCutOpenByTheContextCap) {
  PromptTemplate t;
  t.userPrompt = "{{context}}";
  for (const auto& row : secrets()) {
    const std::size_t leakEnd =
        text::graphemeCount(row.text.substr(0, row.text.find(row.leak) + row.leak.size()));
    // "窗口可见内容：\n" is 8 characters, the filler and its line feed the rest before the secret.
    const std::string filler = text::graphemePrefix(std::string(21000, 'x'), 6992 - leakEnd - 1) + "\n";
    ContextSnapshot context;
    context.visibleText = filler + row.text + "\n" + std::string(100, 'y');
    const std::string user = PromptBuilder().build(t, context, "", StyleMemory{}, false, knownSecrets).user;
    EXPECT_EQ(user.find(row.leak), std::string::npos) << row.name;
    EXPECT_EQ(text::graphemeCount(user), PromptBuilder::contextCharacterLimit) << row.name;
  }
}

}  // namespace
}  // namespace wrenfold
