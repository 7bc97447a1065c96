#include "core/security/redactor.h"

#include <array>
#include <string>
#include <vector>

#include "core/text/regex.h"

namespace wrenfold {

namespace {

using text::Regex;

// Private keys to the nearest end line, or to the end of the text when a cap or the source cut
// the block open: what remains of the key must not go out either.
constexpr std::string_view privateKeyPattern =
    R"(-----BEGIN (?:[A-Z ]+ )?PRIVATE KEY-----[\s\S]*?(?:-----END (?:[A-Z ]+ )?PRIVATE KEY-----|\z))";
constexpr std::string_view pgpPrivateKeyPattern =
    R"(-----BEGIN PGP PRIVATE KEY BLOCK-----[\s\S]*?(?:-----END PGP PRIVATE KEY BLOCK-----|\z))";

// Tokens recognisable by their form alone: GitHub (classic and fine-grained), OpenAI-style
// "sk-" keys with a digit (also "sk-proj-", Anthropic's "sk-ant-"), Stripe secret and restricted keys,
// Google API keys, Slack tokens, AWS access key ids, and JWTs (two base64url JSON parts).
constexpr std::string_view tokenPattern =
    R"(\b(?:gh[pousr]_[A-Za-z0-9]{30,}|github_pat_[A-Za-z0-9_]{22,}|sk-(?=[A-Za-z_\-]*[0-9])[A-Za-z0-9_\-]{20,})"
    R"(|[sr]k_(?:live|test)_[A-Za-z0-9]{16,}|AIza[0-9A-Za-z_\-]{35}|xox[abpr]-[A-Za-z0-9\-]{10,})"
    R"(|(?:AKIA|ASIA)[A-Z0-9]{16}\b|eyJ[A-Za-z0-9_\-]{8,}\.eyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]*))";

// A label ("api_key", "Authorization", "bearer", a secret or token name), ":" or "=", then the
// value up to a quote or white space. The label may be quoted as in JSON ("apiKey": "...").
// An authorization value is a scheme word and the credentials after it, so the credentials
// after "Bearer " or "Basic " on the same line belong to the match too.
constexpr std::string_view credentialPattern =
    R"((?i)(api[_-]?key|authorization|bearer|aws_secret_access_key|secret[_-]?(?:access[_-]?)?key)"
    R"(|client[_-]?secret|(?:access|auth|refresh)[_-]?token)['"]?\s*[:=]\s*['"]?)"
    R"((?:(?:bearer|basic)[ \t]+)?[^'"\s]+)";

// Passwords after their label, on the same line: "password=", "Password:", "passwd=", "pwd:",
// "密码：" (full-width colon too).
constexpr std::string_view passwordPattern =
    R"((?i)(?:\b(?:password|passwd|pwd)|密码|口令)['"]?[ \t]*[:=：][ \t]*['"]?[^'"\s]+)";

// 13 to 19 digits, run together or in the groups cards are printed in (4-4-4-4, Amex
// 4-6-5, Diners 4-6-4), optionally followed on the same line by an expiry and a CVV. Group 1 is
// the number; it must also pass the card test below.
constexpr std::string_view cardPattern =
    R"(\b([0-9]{13,19}|[0-9]{4}(?:[ \-][0-9]{4}){3}|[0-9]{4}[ \-][0-9]{6}[ \-][0-9]{4,5})\b)"
    R"((?:[ \t]+(?:[0-9]{2}/[0-9]{2,4}[ \t]+)?(?:(?i:cvv2?|cvc2?)[ \t]*[:：=]?[ \t]*)?[0-9]{3,4}\b)?)";

// A CVV after its label, wherever it stands.
constexpr std::string_view cvvPattern = R"((?i)(?:\b(?:cvv2?|cvc2?)|安全码)[ \t]*[:：=]?[ \t]*[0-9]{3,4}\b)";

// Six digits alone: ICU's \b treats CJK letters as word characters, so "码123456" is kept.
constexpr std::string_view oneTimeCodePattern = R"(\b\d{6}\b)";

bool passesLuhn(std::string_view digits) {
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (doubled) {
      d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

// A card number: the prefix of a card network (Amex, Diners and JCB start with 3, Visa 4,
// Mastercard 5 and 2221-2720, Discover and UnionPay 6) and a valid Luhn check digit. Order
// numbers, timestamps and phone numbers mostly fail one of the two.
bool isCardNumber(std::string_view printed) {
  std::string digits;
  for (const char c : printed) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    }
  }
  if (digits.size() < 13 || digits.size() > 19) {
    return false;
  }
  const char first = digits.front();
  const int prefix4 = std::stoi(digits.substr(0, 4));
  const bool network = (first >= '3' && first <= '6') || (prefix4 >= 2221 && prefix4 <= 2720);
  return network && passesLuhn(digits);
}

struct Rule {
  Regex pattern;
  bool (*accepts)(std::string_view group1) = nullptr;  // a further test on group 1
};

const std::vector<Rule>& rules() {
  // Compiled once, thread-safely, on first use; only read afterwards. Whole blocks go first,
  // so the shorter rules never split one.
  static const std::vector<Rule> compiled = [] {
    std::vector<Rule> list;
    for (const auto pattern :
         {privateKeyPattern, pgpPrivateKeyPattern, tokenPattern, credentialPattern, passwordPattern}) {
      list.push_back({Regex::literal(pattern)});
    }
    list.push_back({Regex::literal(cardPattern), isCardNumber});
    list.push_back({Regex::literal(cvvPattern)});
    list.push_back({Regex::literal(oneTimeCodePattern)});
    return list;
  }();
  return compiled;
}

std::string applyRule(const Rule& rule, const std::string& text) {
  if (rule.accepts == nullptr) {
    return rule.pattern.replaceAll(text, Redactor::replacement);
  }
  std::string out;
  std::size_t copied = 0;
  for (const auto& match : rule.pattern.allMatches(text)) {
    if (!rule.accepts(match.group(text, 1).value_or(""))) {
      continue;
    }
    out.append(text, copied, match.begin() - copied);
    out += Redactor::replacement;
    copied = match.end();
  }
  out.append(text, copied);
  return out;
}

void replaceEvery(std::string& text, std::string_view secret) {
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + Redactor::replacement.size())) {
    text.replace(at, secret.size(), Redactor::replacement);
  }
}

}  // namespace

std::string Redactor::redact(std::string_view text, std::span<const std::string> knownSecrets) {
  std::string result(text);
  // Known secrets first: a rule could otherwise replace only part of one.
  for (const std::string& secret : knownSecrets) {
    if (secret.size() >= minimumKnownSecretLength) {
      replaceEvery(result, secret);
    }
  }
  for (const Rule& rule : rules()) {
    result = applyRule(rule, result);
  }
  return result;
}

}  // namespace wrenfold
