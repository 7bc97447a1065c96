#include "core/security/redactor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include "core/text/regex.h"
#include "core/text/text.h"

namespace wrenfold {

namespace {

using text::Regex;
using text::RegexGroup;
using text::RegexMatch;

// Private keys to the nearest end line, or to the end of the text when a cap or the source cut
// the block open: what remains of the key must not go out either.
constexpr std::string_view privateKeyPattern =
    R"(-----BEGIN (?:[A-Z ]+ )?PRIVATE KEY-----[\s\S]*?(?:-----END (?:[A-Z ]+ )?PRIVATE KEY-----|\z))";
constexpr std::string_view pgpPrivateKeyPattern =
    R"(-----BEGIN PGP PRIVATE KEY BLOCK-----[\s\S]*?(?:-----END PGP PRIVATE KEY BLOCK-----|\z))";

// Tokens recognisable by their form alone: GitHub (classic and fine-grained), OpenAI-style
// "sk-" keys with a digit (also "sk-proj-", Anthropic's "sk-ant-"), Stripe secret and restricted keys,
// Google API keys, Slack tokens, AWS access key ids, and JWTs (two base64url JSON parts).
// Only a Latin letter, digit or "_" before a token makes it part of a longer word: ICU's \b
// would also refuse one written straight after Chinese ("我的key是sk-…").
constexpr std::string_view tokenPattern =
    R"((?<![A-Za-z0-9_])(?:gh[pousr]_[A-Za-z0-9]{30,}|github_pat_[A-Za-z0-9_]{22,})"
    R"(|sk-(?=[A-Za-z_\-]*[0-9])[A-Za-z0-9_\-]{20,})"
    R"(|[sr]k_(?:live|test)_[A-Za-z0-9]{16,}|AIza[0-9A-Za-z_\-]{35}|xox[abpr]-[A-Za-z0-9\-]{10,})"
    R"(|(?:AKIA|ASIA)[A-Z0-9]{16}(?![A-Za-z0-9])|eyJ[A-Za-z0-9_\-]{8,}\.eyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]*))";

// What a value written after a label may hold: anything but blanks, quotes, CJK letters and
// full-width punctuation, so "密码：abc123，请查收" ends the value at "，"; nor an earlier
// replacement, so a second pass finds nothing new.
constexpr std::string_view valueChar =
    R"((?!\[REDACTED\])[^\s'"\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}\x{2018}-\x{201F}\x{2026}\x{2014}])";

// A label, an optional quote (JSON keys), a separator, then the value. Group 1 is the label,
// group 2 the separator, group 3 a value in ASCII quotes (up to, not including, the closing
// quote), group 4 an unquoted value: its words up to a line end, a quote, Chinese or full-width
// punctuation; the decision below keeps only the first word where the text is written the
// ASCII way. An authorization value is a scheme word and the credentials after it.
std::string labelledValuePattern() {
  const std::string value = "(?:" + std::string(valueChar) + ")+";
  return std::string(
             R"(((?<![A-Za-z0-9])(?i:api[ _\-]?key|authorization|bearer|aws_secret_access_key)"
             R"(|secret[_\-]?(?:access[_\-]?)?key|client[_\-]?secret|(?:access|auth|refresh)[_\-]?token)"
             R"(|passphrase|password|passwd|pwd)|(?<![A-Za-z0-9_\-])(?i:secret|token)|密码|口令))"
             R"(['"]?[ \t]*([:=：]|[是为][:：]?)[ \t]*)"
             R"((?:['"]((?<=")[^"\r\n]+(?=")|(?<=')[^'\r\n]+(?='))|['"“‘「]?(?:(?i:bearer|basic)[ \t]+)?()") +
         value + "(?:[ \\t]+" + value + ")*))";
}

// 13 to 19 digits, run together or in the groups cards are printed in (4-4-4-4, UnionPay
// 4-4-4-4-3, Amex 4-6-5, Diners 4-6-4), optionally followed on the same line by an expiry and
// a CVV. Group 1 is the number. Digits, letters or a decimal point around it make it part of
// something longer.
constexpr std::string_view cardPattern =
    R"((?<![0-9A-Za-z])(?<![0-9][.,\-])([0-9]{13,19}|[0-9]{4}(?:[ \-][0-9]{4}){3}(?:[ \-][0-9]{3})?)"
    R"(|[0-9]{4}[ \-][0-9]{6}[ \-][0-9]{4,5})(?![0-9A-Za-z])(?![.,\-][0-9]))"
    R"((?:[ \t]+(?:[0-9]{2}/[0-9]{2,4}[ \t]+)?(?:(?i:cvv2?|cvc2?)[ \t]*[:：=]?[ \t]*)?[0-9]{3,4}(?![0-9A-Za-z]))?)";

// A CVV after its label, wherever it stands.
constexpr std::string_view cvvPattern =
    R"((?i)(?:(?<![A-Za-z])(?:cvv2?|cvc2?)|安全码)[ \t]*(?:[:：=]|[是为])?[ \t]*[0-9]{3,4}(?![0-9]))";

// Six digits that are no part of a longer number, date, time or decimal. The empty groups 1
// and 2 record whether a word character (a CJK letter among them) stands before or after.
constexpr std::string_view sixDigitPattern =
    R"((?<![\p{Nd}A-Za-z_])(?<!\p{Nd}[.,:/\-])(?:(?<!\w)()|)\p{Nd}{6}(?![\p{Nd}A-Za-z_])(?![.,:/\-]\p{Nd}))"
    R"((?:(?!\w)()|))";

enum class Label { none, secret, other };

struct LabelWord {
  std::string_view word;  // lower case
  Label kind;
};

// Words that say what a nearby number is. A card number needs a card word; a six-digit number
// counts as a code unless the text calls it something ordinary. Either is ordinary when the text
// calls it a reference: an order, a waybill, an invoice, a phone number.
constexpr std::array referenceWords{
    LabelWord{"订单", Label::other},     LabelWord{"单号", Label::other},
    LabelWord{"编号", Label::other},     LabelWord{"发票", Label::other},
    LabelWord{"流水号", Label::other},   LabelWord{"电话", Label::other},
    LabelWord{"手机", Label::other},     LabelWord{"order", Label::other},
    LabelWord{"tracking", Label::other}, LabelWord{"invoice", Label::other},
};

constexpr std::array cardWords{
    LabelWord{"卡", Label::secret},   LabelWord{"card", Label::secret},
    LabelWord{"visa", Label::secret}, LabelWord{"mastercard", Label::secret},
    LabelWord{"amex", Label::secret}, LabelWord{"unionpay", Label::secret},
    LabelWord{"银联", Label::secret}, LabelWord{"信用", Label::secret},
    LabelWord{"借记", Label::secret}, LabelWord{"储蓄", Label::secret},
    LabelWord{"账号", Label::secret}, LabelWord{"账户", Label::secret},
    LabelWord{"运单", Label::other},  LabelWord{"快递", Label::other},
    LabelWord{"物流", Label::other},  LabelWord{"交易号", Label::other},
    LabelWord{"工单", Label::other},  LabelWord{"身份证", Label::other},
};

constexpr std::array codeWords{
    LabelWord{"验证码", Label::secret},  LabelWord{"校验码", Label::secret},
    LabelWord{"动态码", Label::secret},  LabelWord{"短信码", Label::secret},
    LabelWord{"code", Label::secret},    LabelWord{"otp", Label::secret},
    LabelWord{"pin", Label::secret},     LabelWord{"邮编", Label::other},
    LabelWord{"邮政编码", Label::other}, LabelWord{"postcode", Label::other},
    LabelWord{"zip", Label::other},      LabelWord{"尾号", Label::other},
    LabelWord{"价", Label::other},       LabelWord{"金额", Label::other},
    LabelWord{"¥", Label::other},        LabelWord{"￥", Label::other},
    LabelWord{"$", Label::other},        LabelWord{"房间", Label::other},
    LabelWord{"工号", Label::other},     LabelWord{"学号", Label::other},
    LabelWord{"qq", Label::other},       LabelWord{"股票", Label::other},
    LabelWord{"型号", Label::other},
};

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The words on the same line before byte offset `at` (or after it when `forward`): up to
// `characters` characters, lower-cased, not counting digits, blanks, "-", "/", "." or an
// earlier replacement, so a second pass over redacted text sees the same words as the first.
std::string lineWindow(std::string_view text, std::size_t at, std::size_t characters, bool forward) {
  std::string kept;
  std::size_t taken = 0;
  std::size_t skipped = 0;  // bounded too, so a long run of numbers is not walked again for each
  std::size_t i = at;
  while (taken < characters && skipped < 64 && (forward ? i < text.size() : i > 0)) {
    const std::string_view rest = forward ? text.substr(i) : text.substr(0, i);
    if (forward ? rest.starts_with(Redactor::replacement) : rest.ends_with(Redactor::replacement)) {
      i = forward ? i + Redactor::replacement.size() : i - Redactor::replacement.size();
      ++skipped;
      continue;
    }
    std::size_t from = forward ? i : i - 1;
    while (!forward && from > 0 && isContinuationByte(text[from])) {
      --from;
    }
    std::size_t to = forward ? i + 1 : i;
    while (forward && to < text.size() && isContinuationByte(text[to])) {
      ++to;
    }
    const char c = text[from];
    if (c == '\n' || c == '\r') {
      break;
    }
    if (std::string_view("0123456789 \t-/.").find(c) == std::string_view::npos) {
      const std::string_view character = text.substr(from, to - from);
      kept = forward ? kept + std::string(character) : std::string(character) + kept;
      ++taken;
    } else {
      ++skipped;
    }
    i = forward ? to : from;
  }
  return text::lowercased(kept);
}

// The kind of the label word nearest to the number: the last one in a window before it.
Label nearestLabel(std::string_view window, std::span<const LabelWord> kindWords) {
  Label kind = Label::none;
  std::size_t nearestEnd = 0;
  for (const LabelWord& w :
       std::views::join(std::array{kindWords, std::span<const LabelWord>(referenceWords)})) {
    const std::size_t at = window.rfind(w.word);
    if (at != std::string_view::npos && (kind == Label::none || at + w.word.size() > nearestEnd)) {
      kind = w.kind;
      nearestEnd = at + w.word.size();
    }
  }
  return kind;
}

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

// The prefix of a card network (Amex, Diners and JCB start with 3, Visa 4, Mastercard 5 and
// 2221-2720, Discover and UnionPay 6) and a valid Luhn check digit.
bool isCardNumber(std::string_view digits) {
  if (digits.size() < 13 || digits.size() > 19) {
    return false;
  }
  const char first = digits.front();
  const int prefix4 = std::stoi(std::string(digits.substr(0, 4)));
  const bool network = (first >= '3' && first <= '6') || (prefix4 >= 2221 && prefix4 <= 2720);
  return network && passesLuhn(digits);
}

std::string digitsOf(std::string_view printed) {
  std::string digits;
  for (const char c : printed) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    }
  }
  return digits;
}

using Decision = std::optional<std::size_t>;  // end of the text to replace, from the match's start

Decision decideLabelledValue(std::string_view text, const RegexMatch& m) {
  const RegexGroup& quoted = m.groups.at(3);
  if (quoted.matched) {
    return quoted.end;
  }
  const RegexGroup& value = m.groups.at(4);
  const std::string_view label = text.substr(m.groups[1].begin, m.groups[1].end - m.groups[1].begin);
  const std::string_view separator = text.substr(m.groups[2].begin, m.groups[2].end - m.groups[2].begin);
  // Written the Chinese way the value runs to the line end or Chinese punctuation, blanks
  // included ("密码：my secret pass phrase"); written the ASCII way it is one word.
  const bool chinese = static_cast<unsigned char>(label.front()) >= 0x80 ||
                       static_cast<unsigned char>(separator.front()) >= 0x80;
  std::size_t end = value.end;
  if (!chinese) {
    const std::size_t blank = text.substr(value.begin, value.end - value.begin).find_first_of(" \t");
    end = blank == std::string_view::npos ? value.end : value.begin + blank;
  }
  // "密码为6位数字", "token为100万": a short number glued to the next Chinese word is a quantity.
  const bool glued = text.substr(end).starts_with(Redactor::replacement) ||
                     (end < text.size() && static_cast<unsigned char>(text[end]) >= 0xE4 &&
                      static_cast<unsigned char>(text[end]) <= 0xE9);
  if (glued && text::graphemeCount(text.substr(value.begin, end - value.begin)) < 6) {
    return std::nullopt;
  }
  return end;
}

Decision decideCard(std::string_view text, const RegexMatch& m) {
  const std::string_view printed = text.substr(m.groups[1].begin, m.groups[1].end - m.groups[1].begin);
  const std::string digits = digitsOf(printed);
  const bool grouped = digits.size() != printed.size();
  // A 4-4-4-4 card followed by a three-digit CVV reads like the 19-digit grouping.
  const bool card =
      isCardNumber(digits) || (grouped && digits.size() == 19 && isCardNumber(digits.substr(0, 16)));
  if (!card) {
    return std::nullopt;
  }
  if (grouped) {
    return m.end();
  }
  // A run of digits is a card only when the text calls it one; "订单号：3123…" is not.
  Label label = nearestLabel(lineWindow(text, m.begin(), 16, false), cardWords);
  if (label == Label::none) {
    label = nearestLabel(lineWindow(text, m.groups[1].end, 8, true), cardWords);
  }
  return label == Label::secret ? Decision(m.end()) : std::nullopt;
}

Decision decideSixDigits(std::string_view text, const RegexMatch& m) {
  switch (nearestLabel(lineWindow(text, m.begin(), 10, false), codeWords)) {
    case Label::secret:
      return m.end();
    case Label::other:
      return std::nullopt;
    case Label::none:
      break;
  }
  // Unlabelled: only six digits standing alone, between non-word characters.
  return m.groups.at(1).matched && m.groups.at(2).matched ? Decision(m.end()) : std::nullopt;
}

struct Rule {
  Regex pattern;
  Decision (*decide)(std::string_view text, const RegexMatch& match) = nullptr;
};

const std::vector<Rule>& rules() {
  // Compiled once, thread-safely, on first use; only read afterwards. Whole blocks go first,
  // so the shorter rules never split one.
  static const std::vector<Rule> compiled = [] {
    std::vector<Rule> list;
    for (const auto pattern : {privateKeyPattern, pgpPrivateKeyPattern, tokenPattern}) {
      list.push_back({Regex::literal(pattern)});
    }
    list.push_back({Regex::literal(labelledValuePattern()), decideLabelledValue});
    // A CVV glued to a card ("…1111CVV123") goes first, so the card beside it is seen in
    // the same pass.
    list.push_back({Regex::literal(cvvPattern)});
    list.push_back({Regex::literal(cardPattern), decideCard});
    list.push_back({Regex::literal(sixDigitPattern), decideSixDigits});
    return list;
  }();
  return compiled;
}

std::string applyRule(const Rule& rule, const std::string& text) {
  std::string out;
  std::size_t copied = 0;
  bool replaced = false;
  rule.pattern.scan(text, [&](const RegexMatch& match) {
    const Decision end = rule.decide == nullptr ? Decision(match.end()) : rule.decide(text, match);
    if (!end) {
      return match.end();
    }
    out.append(text, copied, match.begin() - copied);
    out += Redactor::replacement;
    copied = *end;
    replaced = true;
    // A value cut short of its match ("password: a1 token=b2 …" keeps only "a1") leaves the
    // rest of the line to be searched again, or every further label there would wait for
    // another pass.
    return *end;
  });
  if (!replaced) {
    return text;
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

namespace {
std::string redactPass(std::string_view text, std::span<const std::string> knownSecrets);
}  // namespace

std::string Redactor::redact(std::string_view text, std::span<const std::string> knownSecrets) {
  // A replacement can join what stood apart into a new match (control characters between two
  // halves of a key): passes go on until nothing changes, so redacting twice changes nothing.
  std::string result = redactPass(text, knownSecrets);
  for (int pass = 0; pass < 4; ++pass) {
    std::string again = redactPass(result, knownSecrets);
    if (again == result) {
      break;
    }
    result = std::move(again);
  }
  return result;
}

namespace {
std::string redactPass(std::string_view text, std::span<const std::string> knownSecrets) {
  // Match offsets are byte offsets into valid UTF-8.
  std::string result = text::isValidUtf8(text) ? std::string(text) : text::repairUtf8(text);
  // Known secrets first: a rule could otherwise replace only part of one.
  // A secret is looked for as the repaired text holds it: a broken byte in it would otherwise
  // match the first byte of a repaired character and leave the rest of it behind, broken.
  for (const std::string& secret : knownSecrets) {
    if (secret.size() >= Redactor::minimumKnownSecretLength) {
      replaceEvery(result, text::isValidUtf8(secret) ? secret : text::repairUtf8(secret));
    }
  }
  for (const Rule& rule : rules()) {
    result = applyRule(rule, result);
  }
  return result;
}
}  // namespace

}  // namespace wrenfold
