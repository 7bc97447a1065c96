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
      {"basic credentials in the header", "authorization=Basic dXNlcjpwYXNz", "[REDACTED]"},
      {"scheme alone at line end keeps the next line", "Authorization: Bearer\nHello", "[REDACTED]\nHello"},
      {"label runs into a digit run first", "api_key=123456", "[REDACTED]"},
      // Six-digit codes need word boundaries.
      {"between spaces", "code 123456 ok", "code [REDACTED] ok"},
      {"beside full-width punctuation", "验证码：123456。", "验证码：[REDACTED]。"},
      {"in brackets at the end", "(123456)", "([REDACTED])"},
      {"labelled code directly after Chinese", "验证码123456，五分钟内有效",
       "验证码[REDACTED]，五分钟内有效"},
      {"directly before a CJK letter", "123456是验证码", "123456是验证码"},
      {"seven digits", "1234567", "1234567"},
      {"five digits", "12345", "12345"},
      {"letter attached", "a123456", "a123456"},
      {"other decimal digits", "\u0661\u0662\u0663\u0664\u0665\u0666", "[REDACTED]"},
      // Values run to the end as written: closing quote, end of the word, Chinese punctuation.
      {"quoted pass phrase", R"({"password": "correct horse battery staple"})", R"({"[REDACTED]"})"},
      {"pass phrase after a Chinese label", "密码：my secret pass phrase\n下一行", "[REDACTED]\n下一行"},
      {"是 phrasing", "我的密码是Abc12345，请勿外传", "我的[REDACTED]，请勿外传"},
      {"为 phrasing after Latin", "WiFi密码为wf-2026!ok。", "WiFi[REDACTED]。"},
      {"label with a blank", "API Key: abcd1234 谢谢", "[REDACTED] 谢谢"},
      {"full-width colon", "api_key：sk0123xyz，好的", "[REDACTED]，好的"},
      {"full-width quotes", "口令：“Tiger 2026”。", "[REDACTED]”。"},
      {"prefixed name", "DB_PASSWORD=xyz", "DB_[REDACTED]"},
      {"card and CVV glued to Chinese", "卡号4111111111111111，CVV是123", "卡号[REDACTED]，[REDACTED]"},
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
      {"the configured key", configuredKey, configuredKey},
      {"GitHub classic", "ghp_1A2b3C4d5E6f7G8h9I0jKlMnOpQrStUvWxYz", "1A2b3C4d5E6f7G8h9I0j"},
      {"GitHub fine-grained", "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz",
       "11ABCDEFG0123456789"},
      {"bare OpenAI-style", "sk-abc123def456ghi789jkl012mno345", "abc123def456ghi789"},
      {"OpenAI project", "sk-proj-Ab12Cd34Ef56Gh78Ij90Kl12Mn34", "Ab12Cd34Ef56Gh78"},
      {"Stripe live", "sk_live_51Hx1234567890abcdefGHIJ", "51Hx1234567890"},
      {"Google", "AIzaSyD-1234567890abcdefghijklmnopqrs_t", "SyD-1234567890abcdef"},
      {"Slack", "xoxb-1234567890-0987654321-AbCdEfGhIjKlMnOp", "1234567890-0987654321"},
      {"AWS access key id", "AKIAIOSFODNN7EXAMPLE", "IOSFODNN7EXAMPLE"},
      {"AWS secret", "aws_secret_access_key=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "wJalrXUtnFEMI/K7MDENG"},
      {"JWT", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
       "eyJzdWIiOiIxMjM0NTY3ODkwIn0"},
      {"bearer header", "Authorization: Bearer abc.DEF-123xyz", "abc.DEF-123xyz"},
      {"password=", "password=hunter2!x", "hunter2!x"},
      {"token=", "token=tk_8f7e6d5c4b", "8f7e6d5c4b"},
      {"密码：", "密码：abc12345", "abc12345"},
      {"密码是", "密码是Abc12345", "Abc12345"},
      {"口令为", "口令为Tiger-2026", "Tiger-2026"},
      {"card in groups with expiry and CVV", "卡号 4111 1111 1111 1111 12/27 737",
       "1111 1111 1111 12/27 737"},
      {"card run together", "卡号4111111111111111", "4111111111111111"},
      {"Amex groups", "3782 822463 10005", "822463 1000"},
      {"Mastercard 2-series", "2223-0031-2200-3222", "0031-2200-3222"},
      {"UnionPay run together", "银行卡6212345678901232", "6212345678901232"},
      {"UnionPay 4-4-4-4-3", "6212 3456 7890 1234 569", "3456 7890 1234 569"},
      {"labelled CVV", "CVV: 123", "123"},
      {"one-time code", "验证码123456", "123456"},
  };
  return rows;
}

// Each secret after Chinese, after full-width punctuation, in JSON, at the start and the end.
TEST(Redactor, EverySecretIsReplacedWhereverItStands) {
  const std::pair<std::string, std::string> placements[] = {
      {"我的key是", "请勿外传，谢谢"},
      {"请查收：", "。下一步"},
      {R"({"note":")", R"(","n":1})"},
      {"", "\n以上"},
      {"看这里——", ""},
  };
  for (const auto& row : secrets()) {
    for (const auto& [before, after] : placements) {
      const std::string out = Redactor::redact(before + row.text + after, knownSecrets);
      EXPECT_TRUE(out.find(row.leak) == std::string::npos &&
                  out.find(Redactor::replacement) != std::string::npos)
          << row.name << ": " << out;
      EXPECT_TRUE(out.starts_with(before) && out.ends_with(after)) << row.name << ": " << out;
    }
  }
}

// A shell line in a terminal with many labels: the ASCII way each value is one word, and the
// rest of the line is searched on in the same pass. Passes that each found one more label left
// the last ones in the text, and a second redaction found them.
TEST(Redactor, EveryLabelOnALineIsFoundInOnePass) {
  std::string line = "运行：docker run";
  std::string expected = line;
  for (const char* label : {"password", "token", "secret", "api_key", "client_secret", "refresh_token",
                            "passwd", "auth_token", "pwd"}) {
    line += std::string(" -e ") + label + "=v4lue" + label;
    expected += " -e " + std::string(Redactor::replacement);
  }
  line += " 镜像，别外传。";
  expected += " 镜像，别外传。";
  const std::string once = Redactor::redact(line, {});
  EXPECT_EQ(once, expected);
  EXPECT_EQ(Redactor::redact(once, {}), once);
}

// A configured key with a broken last byte, which repair turns into the first byte of U+FFFD:
// replacing it cut a repaired character in two, and the rules after it read offsets of a text
// repaired once more (a crash). It goes as the text holds it, and the text stays valid.
TEST(Redactor, AKnownSecretWithABrokenByteLeavesTheTextValid) {
  const std::array<std::string, 1> broken{"wf-密钥-Zq9x\xEF"};
  const std::string out = Redactor::redact("密钥是wf-密钥-Zq9x\xEF\x1F，验证码：123456。", broken);
  EXPECT_EQ(out, "密钥是[REDACTED]\x1F，验证码：[REDACTED]。");
}

// What users write to support and each other, numbers called what they are, stays byte for byte.
TEST(Redactor, OrdinaryTextStaysWhole) {
  const std::vector<std::string> texts = {
      "您好，重置密码：请您登录后进入账户设置页面，点击安全中心完成验证。",
      "密码：请您登录后在个人中心设置。",
      "忘记密码？请点击“找回密码”，按提示操作即可。",
      "密码长度为8到20位，需包含字母和数字。",
      "新密码为6位数字，请勿与旧密码相同。",
      "初始密码为您手机号的后6位。",
      "密码错误超过5次，账户将锁定30分钟。",
      "请在“设置—安全—密码”中修改，完成后重新登录。",
      "the password is in the vault; 忘记密码请联系管理员",
      "API文档里写着api_key需要在设置中填写，不要发到群里。",
      "secret：这个不能告诉你。",
      "每月token为100万，超出部分按量计费。",
      "max_tokens: 1024，temperature：0.7",
      "淘宝订单号：312345678901234563，已发货。",
      "订单号 2026120712345678 已发货，运单号 4398211234567890",
      "Order #4532015112830366 shipped，预计周五到。",
      "流水号4111111111111111已入账。",
      "您的工单编号：491234567890125（请保留）",
      "顺丰运单号SF1234567890123，预计明天送达。",
      "您的快递单号YT1234567890123已签收。",
      "发票代码144032009110，发票号码12345678。",
      "订单总额：$1,234.56 (含税)，Invoice No. INV-2026-001234",
      "订单号：123456，请核对。",
      "客服电话 13800138000，座机 010-12345678，+86 138 0013 8000",
      "如需修改支付密码，请联系客服400-820-8820。",
      "请拨打13912345678联系张经理。",
      "验证码已发送至尾号5678的手机，请查收。",
      "身份证号码：440301199003071234，仅用于实名认证。",
      "QQ群：123456，欢迎加入。",
      "价格 ¥1,299.00，折后 $45.50，共 12345678 件",
      "本月账单金额：￥123456.78，请于12月15日前还款。",
      "售价：199999元，包邮。",
      "股票代码：600519，收盘价1688.00元。",
      "信用卡还款日为每月8日，最低还款额为10%。",
      "会议时间：2026年12月7日14:30—16:00，地点三楼。",
      "下单时间2026-12-07 09:15:30，支付方式：微信支付。",
      "版本 v2.3.11 发布于 2026/12/07，时间 10:30:45，会议室 B-302",
      "请升级到3.10.1版本，旧版本2.9.0将停止维护。",
      "Python 3.12.1 和 Qt 6.8.0 都已安装，gcc 版本 14.2.0。",
      "https://example.com/path?id=12345678&lang=zh#top",
      "详见https://www.wrenfold.cn/help/faq?lang=zh-CN，或搜索“常见问题”。",
      "北京市海淀区中关村大街1号，邮编：100080。",
      "上海市浦东新区 邮政编码 200120",
      "坐标：39.904200，116.407400",
      "ISBN 978-7-111-12345-6，时间戳 1733551200000",
      "task-force-members-meeting-2026 和 sk-learn-compatible-models-list",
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
    // "窗口可见内容：\n" is 8 characters, Chinese filler ending in "：" the rest before the secret.
    std::string chinese;
    for (int i = 0; i < 700; ++i) {
      chinese += "这是窗口里的普通文字，";
    }
    const std::string filler = text::graphemePrefix(chinese, 6992 - leakEnd - 1) + "：";
    ContextSnapshot context;
    context.visibleText = filler + row.text + "\n" + std::string(100, 'y');
    const std::string user = PromptBuilder().build(t, context, "", StyleMemory{}, false, knownSecrets).user;
    EXPECT_EQ(user.find(row.leak), std::string::npos) << row.name;
    EXPECT_EQ(text::graphemeCount(user), PromptBuilder::contextCharacterLimit) << row.name;
  }
}

}  // namespace
}  // namespace wrenfold
