// PromptBuilder::build on large contexts holding a few secrets.
//
// The context is redacted up to 4096 characters past its 7000-character cap, then cut, so past
// that only the layout (trim, de-duplication, grapheme cut) still grows with the input;
// redaction and rendering stay fixed. BM_Build/28000 over BM_Build/14000 therefore shows how
// much the part past the cap costs: well under 2 means the cap does its job, about 2 would
// mean the whole input is still being redacted. BM_Build/7000 is the cost of a full context.

#include <benchmark/benchmark.h>

#include <string>

#include "core/ai/prompt_builder.h"
#include "core/text/text.h"

namespace {

using namespace wrenfold;

// `characters` characters of mixed Chinese and English, with a key, a one-time code and a
// private key once in every 40 pieces.
std::string visibleText(std::size_t characters) {
  const std::string filler = "这是窗口里的一段普通文字，mixed with some English words. ";
  const std::string secrets =
      "api_key=sk-live-abcdef 验证码 123456。\n"
      "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n";
  std::string text;
  std::size_t count = 0;
  for (std::size_t i = 0; count < characters; ++i) {
    const std::string& piece = (i % 40 == 20) ? secrets : filler;
    text += piece;
    count += text::graphemeCount(piece);
  }
  return text::graphemePrefix(text, characters);
}

PromptTemplate benchTemplate() {
  PromptTemplate t;
  t.id = "quick-reply";
  t.systemPrompt = "你是写作助手。{{style_memory}}";
  t.userPrompt =
      "应用：{{app_name}}（{{context_source}}，{{confidence}}）\n{{context}}\n选中：{{selected_text}}\n"
      "输入框：{{focused_text}}\n要求：{{user_instruction}}\n给出 {{candidate_count}} 个候选。";
  t.candidateCount = 3;
  return t;
}

void BM_Build(benchmark::State& state) {
  ContextSnapshot context;
  context.source = ContextSource::accessibility;
  context.appName = "Mail";
  context.focusedText = "草稿 Authorization: Bearer tok123";
  context.visibleText = visibleText(static_cast<std::size_t>(state.range(0)));
  context.confidence = 0.8;
  StyleMemory memory;
  memory.userWrittenPreference = "简短直接";
  const PromptTemplate t = benchTemplate();
  const PromptBuilder builder;

  for (auto _ : state) {
    BuiltPrompt prompt = builder.build(t, context, "回复一下 api_key=x", memory, true);
    benchmark::DoNotOptimize(prompt);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Build)->Arg(7000)->Arg(14000)->Arg(28000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
