// Evaluation time of expressions as typed into number fields and the Math
// node, which re-evaluates its texts every frame.

#include <benchmark/benchmark.h>
#include <string_view>

#include "expr_lang/expr_lang.h"

namespace {

expr_lang::Value lookup(std::string_view name, void*) {
    if (name == "t") return expr_lang::number_value(1.25);
    if (name == "a.x") return expr_lang::number_value(0.5);
    return {};
}

void evaluate(benchmark::State& state, std::string_view text, expr_lang::Variable_Lookup resolver) {
    for (auto _ : state) {
        expr_lang::Expression_Result r = expr_lang::evaluate_expression(text, resolver, nullptr);
        benchmark::DoNotOptimize(r.value);
        if (!r.ok) state.SkipWithError("expression failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// A typical number-field text: 30 characters.
void BM_Typical30(benchmark::State& state) { evaluate(state, "sin(2*pi*0.25) + sqrt(16)/2**3", nullptr); }
// A Math node expression over its inputs, 30 characters.
void BM_MathNode30(benchmark::State& state) { evaluate(state, "clamp(a.x*sin(t*tau), -1, 1)/2", lookup); }
void BM_Number(benchmark::State& state) { evaluate(state, "0.5", nullptr); }

} // namespace

BENCHMARK(BM_Typical30);
BENCHMARK(BM_MathNode30);
BENCHMARK(BM_Number);

BENCHMARK_MAIN();
