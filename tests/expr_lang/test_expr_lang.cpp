/*
 * Feeds texts to an expression evaluator and checks the value or the full error text that comes
 * back. A large table fixes the grammar, number forms, constants and builtins; the tests after it
 * cover literal rounding, names answered by a resolver callback, nesting depth, error counting,
 * random draws and memory use. Error texts come from the temporary allocator of the base context,
 * so the tests read a result before they release that memory. The random builtins draw from one
 * global generator whose state carries over between tests, so the tests that need repeatable draws
 * seed it first.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/random.h"
#include "expr_lang/expr_lang.h"

using namespace std::literals;

namespace {

// 2 * PI in the table is an exact doubling, so it can be compared bit for bit. The expected tau is
// one unit in the last place below it, hence the -8.88e-16 for tau-2*pi.
constexpr double PI = 3.141592653589793;

struct Case {
    // A view with its own length, so a row can hold a NUL byte, provided the literal carries the
    // sv suffix.
    std::string_view text;
    double value;       // compared bit for bit when error is null
    const char* error;  // the whole error text
};

Case ok(std::string_view text, double value) { return {text, value, nullptr}; }
// The 0 is a filler: rows with an error text are not checked for a value.
Case fails(std::string_view text, const char* error) { return {text, 0, error}; }

// Some rows fix rules a reader may not expect. A sign binds tighter than a power, so -2^2 is 4,
// and powers group to the left, so 2^3^2 is 8^2 = 64. Tokens after a complete expression are
// ignored, as in "2 3", but an invalid token there still fails. Calling a number multiplies: 2(3)
// is 6. mix weights its first argument by t: 10 * 0.25 + 20 * 0.75 = 17.5. A NaN may be absorbed
// by a call, as in sign(sqrt(-1)), while a final value that is not finite is an error.
const Case CASES[] = {
    // Texts, blanks, byte-order marks, trailing tokens.
    fails("", "invalid expression"),
    fails("   ", "invalid expression"),
    ok("   3  ", 3),
    ok("\xEF\xBB\xBF" "1+1", 2),
    fails("1\xEF\xBB\xBF", "invalid BOM found"),
    ok("2 3", 2),
    ok("1;2", 1),
    ok("2pi", 2),
    fails("1 +", "invalid expression"),
    fails("1:2", "invalid token found :"),
    fails(":", "invalid token found :"),
    fails("1 $", "invalid token found $"),
    fails("1+\0"sv, "NUL character found"),
    fails("\xff", "invalid character found \xEF\xBF\xBD"),
    fails("\xC0\xAF", "invalid character found \xEF\xBF\xBD"),  // overlong "/"
    fails("1+\xE2\x82", "invalid character found \xEF\xBF\xBD"), // truncated sequence
    fails("1 + \xE2\x82\xAC", "invalid token found \xE2\x82\xAC"),
    // Precedence and associativity: every operator left-associative.
    ok("2^3^2", 64),
    ok("2**3**2", 64),
    ok("-2^2", 4),
    ok("2^-1", 0.5),
    ok("2**-1", 0.5),
    ok("2*3+4", 10),
    ok("2+3*4", 14),
    ok("1+2*3^2-4", 15),
    ok("2^3*2", 16),
    ok("8/2/2", 2),
    ok("1-2-3", -4),
    ok("--3", 3),
    ok("-+-3", 3),
    ok("-sin(1)", -0.8414709848078965),
    ok("7 % -3", 1),
    ok("-7 % 3", -1),
    ok("7.5 % 2", 1.5),
    fails("1/0", "failed binary value calculation"),
    fails("1 % 0", "failed binary value calculation"),
    fails("0/0.0", "failed binary value calculation"),
    fails("1/-0", "failed binary value calculation"),
    fails("1e308*10", "invalid expression"),
    ok("-0", 0.0),
    ok("0*-1", 0.0),
    // Number forms.
    ok("0x1F", 31),
    ok("0X1f", 31),
    ok("0b101", 5),
    ok("0B101", 5),
    ok("0o17", 15),
    ok("0O17", 15),
    ok("0b102", 2),
    ok("0x1_F", 31),
    ok("1_000", 1000),
    ok("1_0.2_5e0_1", 102.5),
    ok("0123", 123),
    ok(".5", 0.5),
    ok("5.", 5),
    ok(".", 0),
    ok("1.e2", 100),
    ok("1e3", 1000),
    ok("1E+3", 1000),
    ok("1e-3", 0.001),
    ok("0.1", 0.1),
    ok("99999999999999999999", 1e20),
    ok("9007199254740993", 9007199254740992.0), // correctly rounded, ties to even
    ok("0xFFFFFFFFFFFFFFFF", 18446744073709551615.0),
    ok("1e-400", 0),
    fails("1e400", "invalid expression"),
    fails("0x10000000000000000", "invalid number"),
    fails("0x", "expected hexadecimal digits after prefix"),
    fails("0X_", "expected hexadecimal digits after prefix"),
    fails("0b", "expected binary digits after prefix"),
    fails("0b2", "expected binary digits after prefix"),
    fails("0o", "expected octal digits after prefix"),
    fails("1e", "invalid number"),
    fails("1e+", "invalid number"),
    fails("2ex", "invalid number"),
    // Parentheses and calls.
    fails("(1+2", "expected ), got "),
    fails("(1+2;", "expected ), got ;"),
    ok("(1+2)*3", 9),
    ok("2(3)", 6),
    ok("pi(2)", 2 * PI),
    ok("2(pi)", 2 * PI),
    ok("(1+2)(3)", 9),
    ok("sin(1)(2)", 1.682941969615793),
    fails("2(3,4)", "invalid use of call"),
    fails("2()", "invalid use of call"),
    fails("foo(1)", "invalid use of call"),
    fails("2(x)", "expected a number as function call argument"),
    fails("min(sin,1)", "expected a number as function call argument"),
    fails("min(1,2", "expected ), got "),
    ok("min(1,)", 1),
    fails("min(,1)", "expected a number as function call argument"),
    fails("min()", "invalid function used 'min' with 0 arguments"),
    ok("min(4)", 4),
    ok("max(4)", 4),
    ok("min(4,2)", 2),
    ok("min(4,2,1)", 1),
    ok("max(4,2,9)", 9),
    fails("min(1,2,3,4)", "invalid function used 'min' with 4 arguments"),
    fails("sin(1,2)", "invalid function used 'sin' with 2 arguments"),
    fails("rand(1)", "invalid function used 'rand' with 1 argument"),
    fails("pow(2)", "invalid function used 'pow' with 1 argument"),
    fails("step(1)", "invalid function used 'step' with 1 argument"),
    fails("normal(1)", "invalid function used 'normal' with 1 argument"),
    fails("normal(1,2,3)", "invalid function used 'normal' with 3 arguments"),
    fails("isqrt(1,2)", "invalid function used 'isqrt' with 2 arguments"),
    fails("mix(1,2)", "invalid function used 'mix' with 2 arguments"),
    fails("min(1,2,3,4,5,6,7,8,9)", "maximum number of arguments met for function call, maximum is 8"),
    fails("f(1,2,3,4,5,6,7,8,9)", "maximum number of arguments met for function call, maximum is 8"),
    fails("max(1,2,3,4,5,6,7,8)", "invalid function used 'max' with 8 arguments"),
    fails("-sin", "invalid value for unary operator -"),
    fails("+", "invalid value for unary operator +"),
    fails("sin", "invalid expression"),
    fails("_invalid(1)", "invalid token found _"),
    fails("x", "invalid expression"),
    fails("Sin(1)", "invalid use of call"),
    // Constants.
    ok("pi", PI),
    ok("PI", PI),
    ok("π", PI),
    ok("tau", 6.283185307179585),
    ok("τ", 6.283185307179585),
    ok("TAU-2*Pi", -8.881784197001252e-16),
    ok("tau-2*pi", -8.881784197001252e-16),
    ok("phi", 1.6180339887498945),
    ok("φ", 1.6180339887498945),
    ok("ϕ", 1.6180339887498945),
    ok("PHI", 1.6180339887498945),
    ok("e", 2.718281828459045),
    ok("E", 2.718281828459045),
    ok("2π", 2),
    // Builtins, with their own formulas where they differ from the library's.
    ok("sin(0)", 0),
    ok("asin(1)", 1.5707963267948966),
    ok("acos(1)", 0),
    ok("acos(-1)", PI),
    ok("atan(1)", 0.7853981633974483),
    ok("atan(1,1)", 0.7853981633974483),
    ok("atan2(1,1)", 0.7853981633974483),
    ok("atan(1,0)", 1.5707963267948966),
    ok("cbrt(1000)", 9.999999999999998),
    ok("log10(1000)", 2.9999999999999996),
    ok("log2(8)", 3),
    ok("log(1)+ln(1)+loge(1)", 0),
    ok("exp(0)", 1),
    ok("exp2(10)", 1024),
    ok("exp10(3)", 1000),
    ok("tan(0)", 0),
    ok("sinh(0)", 0),
    ok("cosh(0)", 1),
    ok("tanh(0)", 0),
    ok("tanh(1000)", 1),
    ok("tanh(-1000)", -1),
    ok("round(-2.5)", -3),
    ok("round(2.5)", 3),
    ok("trunc(-2.7)", -2),
    ok("floor(-2.5)", -3),
    ok("ceil(-2.5)", -2),
    ok("abs(-3)", 3),
    ok("sign(-3)", -1),
    ok("sign(2)", 1),
    ok("sign(sqrt(-1))", 0),
    ok("saturate(2)", 1),
    ok("saturate(-2)", 0),
    ok("saturate(sqrt(-1))", 0),
    ok("inversesqrt(4)", 0.5),
    ok("invsqrt(4)", 0.5),
    ok("isqrt(16)", 0.25),
    ok("pass(7)", 7),
    ok("step(1,0.5)", 0),
    ok("step(1,1)", 1),
    ok("pow(2,10)", 1024),
    ok("clamp(5,0,1)", 1),
    ok("clamp(-5,0,1)", 0),
    ok("clamp(0.5,1,0)", 0),
    ok("clamp(9,1,0)", 0),
    ok("lerp(10,20,0)", 20),
    ok("lerp(10,20,1)", 10),
    ok("mix(10,20,0.25)", 17.5),
    ok("min3(3,1,2)", 1),
    ok("max3(3,1,2)", 3),
    ok("rand_range(5,5)", 5),
    ok("norm_rand_args(3,0)", 3),
    ok("norm_rand(3,0)", 3),
    ok("normal(5,5)", 5), // two arguments: uniform between them
    ok("gaussian(5,5)", 5),
    fails("sqrt(-1)", "invalid expression"),
    fails("cbrt(-8)", "invalid expression"),
    fails("log(0)", "invalid expression"),
    fails("asin(2)", "invalid expression"),
};

TEST(ExprLang, CaseTable) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.text));
        expr_lang::Expression_Result r = expr_lang::evaluate_expression(c.text);
        if (c.error) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, std::string_view(c.error));
        } else {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.error, "");
            // Compares bits because 0.0 == -0.0 is true: the rows for -0 and 0*-1 expect positive
            // zero, and == would let a negative zero pass.
            EXPECT_EQ(std::bit_cast<uint64_t>(r.value), std::bit_cast<uint64_t>(c.value))
                << r.value << " != " << c.value;
        }
    }
    // The results are out of scope here, so the temporary memory behind their error texts can be
    // released.
    base::free_temp();
}

TEST(ExprLang, DecimalLiteralsAreCorrectlyRounded) {
    // Short literals take a fast path; it must agree with the full reader.
    base::Pcg32 g;
    // The fixed seed gives the same 20,000 texts on each run, so a failure can be repeated.
    base::pcg32_seed(g, 5, 6);
    for (int i = 0; i < 20000; i++) {
        std::string text;
        int digits = 1 + int(base::pcg32_next(g) % 17);
        // For 3 digits this draws 0 to 4 and yields -1 to 3: no point, a point before one of the
        // three digits, or a point after the last one. Forms such as .123 and 123. are therefore
        // covered.
        int point = int(base::pcg32_next(g) % uint32_t(digits + 2)) - 1; // -1: no point
        for (int k = 0; k < digits; k++) {
            if (k == point) text += '.';
            text += char('0' + base::pcg32_next(g) % 10);
        }
        if (point == digits) text += '.';
        double expected = 0;
        // std::from_chars gives the double nearest to the decimal text and serves as the
        // reference.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        expr_lang::Expression_Result r = expr_lang::evaluate_expression(text);
        ASSERT_TRUE(r.ok) << text;
        ASSERT_EQ(std::bit_cast<uint64_t>(r.value), std::bit_cast<uint64_t>(expected)) << text;
    }
}

TEST(ExprLang, TauHalfIsPiWithinOneUnitInTheLastPlace) {
    expr_lang::Expression_Result r = expr_lang::evaluate_expression("τ/2");
    ASSERT_TRUE(r.ok);
    // nextafter(PI, 4.0) - PI is the gap to the next double above PI, about 4.44e-16. Halving a
    // double of this size is exact, so the whole difference comes from the tau constant.
    EXPECT_LE(std::abs(r.value - PI), std::nextafter(PI, 4.0) - PI);
}

// Reaches lookup through its void pointer. `asked` keeps the names in the order of the requests,
// so a test can see what got as far as the resolver.
struct Variables {
    std::vector<std::string> asked;
};

// Records the name before matching it, so unknown names are listed too. `user_data` must point to
// a Variables. A name arrives whole: a.x and b[1] are single names here, not a member access or an
// index worked out by the evaluator.
expr_lang::Value lookup(std::string_view name, void* user_data) {
    static_cast<Variables*>(user_data)->asked.emplace_back(name);
    if (name == "x") return expr_lang::number_value(3);
    if (name == "a.x") return expr_lang::number_value(0.5);
    if (name == "b[1]") return expr_lang::number_value(-2);
    if (name == "my_var2") return expr_lang::number_value(10);
    if (name == "f") return {expr_lang::Value_Kind::Function, expr_lang::Function::sqrt, 0};
    // A default value stands for an unknown name. The error then depends on where it is used: "y"
    // ends as an invalid expression, while "-y" is reported by the operator.
    return {};
}

TEST(ExprLang, VariablesResolveByTheirFullNameAfterBuiltinsAndConstants) {
    struct Lookup_Case {
        std::string_view text;
        double value;
        const char* error;
    } cases[] = {
        {"x^2", 9, nullptr},
        {"a.x + b[1]", -1.5, nullptr},
        {"my_var2 * 2", 20, nullptr},
        {"f(16)", 4, nullptr},  // a resolver may hand back a builtin
        {"y", 0, "invalid expression"},
        {"-y", 0, "invalid value for unary operator -"},
    };
    for (const Lookup_Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        Variables v;
        expr_lang::Expression_Result r = expr_lang::evaluate_expression(c.text, lookup, &v);
        EXPECT_EQ(r.ok, c.error == nullptr);
        if (c.error) EXPECT_EQ(r.error, c.error);
        else EXPECT_EQ(r.value, c.value);
    }
    // Builtin names and constants never reach the resolver.
    Variables v;
    EXPECT_TRUE(expr_lang::evaluate_expression("sin(pi) + e + x", lookup, &v).ok);
    EXPECT_EQ(v.asked, std::vector<std::string>{"x"});
    base::free_temp();
}

TEST(ExprLang, DeepNestingFailsWithoutExhaustingTheStack) {
    // Exactly at the limit: this many parentheses here, or this many signs below, must still
    // evaluate, while one more pair must not.
    std::string ok_parens = std::string(expr_lang::MAX_NESTING_DEPTH, '(') + "1" +
                            std::string(expr_lang::MAX_NESTING_DEPTH, ')');
    EXPECT_TRUE(expr_lang::evaluate_expression(ok_parens).ok);
    EXPECT_TRUE(expr_lang::evaluate_expression(std::string(expr_lang::MAX_NESTING_DEPTH, '-') + "1").ok);

    // Without a limit, texts this long could exhaust the stack of a recursive parser. Those that
    // lack closing parentheses must report the depth and not the missing bracket, because the
    // limit is met long before the end of the text.
    const std::string too_deep[] = {
        "(" + ok_parens + ")",
        std::string(100000, '('),
        std::string(100000, '-') + "1",
        std::string(100000, '+'),
        [] {
            std::string s;
            for (int i = 0; i < 50000; i++) s += "sin(";
            return s;
        }(),
    };
    for (const std::string& text : too_deep) {
        expr_lang::Expression_Result r = expr_lang::evaluate_expression(text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "expression nested too deeply");
    }
    base::free_temp();
}

TEST(ExprLang, ManyErrorsStillFail) {
    // Each "2(x)" records an error yet yields a number: a counter that wrapped
    // at 65,536 would report success.
    std::string text;
    // The final 1 completes the last +, so the errors come from the calls alone. The chain of
    // 65,536 additions must not count as nesting either, or the depth error would be reported
    // instead.
    for (int i = 0; i < 65536; i++) text += "2(x)+";
    text += "1";
    expr_lang::Expression_Result r = expr_lang::evaluate_expression(text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "expected a number as function call argument");
    base::free_temp();
}

TEST(ExprLang, RandomBuiltinsDrawFromTheGlobalGeneratorInCallOrder) {
    base::Pcg32 reference;
    // Both generators get the same seed, so `reference` predicts what the builtins draw. The calls
    // on it below must stay in the order in which the expressions draw.
    base::pcg32_seed(reference, 42, 54);
    base::pcg32_seed(base::global_random, 42, 54);

    expr_lang::Expression_Result r = expr_lang::evaluate_expression("rand()");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, base::pcg32_next_f64(reference));

    r = expr_lang::evaluate_expression("rand_range(10, 20)");
    ASSERT_TRUE(r.ok);
    // rand_range(a, b) is a + u * (b - a), here 10 + u * 10.
    EXPECT_EQ(r.value, 10 + base::pcg32_next_f64(reference) * 10);

    r = expr_lang::evaluate_expression("norm_rand() + 100 * normal()");
    ASSERT_TRUE(r.ok);
    // Drawn in separate statements because C++ does not fix which operand of + is evaluated first,
    // whereas the expression has to draw from left to right.
    double n1 = base::pcg32_next_normal(reference);
    double n2 = base::pcg32_next_normal(reference);
    EXPECT_EQ(r.value, n1 + 100 * n2);

    r = expr_lang::evaluate_expression("norm_rand(5, 2) - gaussian(0, 1)");
    ASSERT_TRUE(r.ok);
    double n = base::pcg32_next_normal(reference);
    double u = base::pcg32_next_f64(reference);
    // With two arguments norm_rand takes a mean and a deviation, 5 + n * 2, but gaussian is
    // uniform between its arguments, 0 + u * 1. Without arguments, normal() above followed the
    // normal distribution.
    EXPECT_EQ(r.value, (5 + n * 2) - (0 + u * 1));
    // Equal states show that the builtins advanced the global generator exactly as far as the
    // reference, with no extra draw.
    EXPECT_EQ(base::global_random.state, reference.state);
}

// Counts what the temporary allocator is asked for.
int temp_allocations = 0;
std::vector<void*> temp_blocks;
// Serves Alloc requests and answers other modes with null, so a request to free leaves the blocks
// alone until the test frees them. The counter and the block list are globals because this is a
// plain function installed with a null user pointer.
void* counting_allocator(void*, base::Allocator_Mode mode, size_t size, size_t, void*) {
    if (mode == base::Allocator_Mode::Alloc) {
        temp_allocations++;
        temp_blocks.push_back(std::malloc(size));
        return temp_blocks.back();
    }
    return nullptr;
}

TEST(ExprLang, SuccessAllocatesNothingAndTheFirstErrorWins) {
    // The allocator belongs to the shared context, so it is saved here and put back below;
    // otherwise later tests would go on using the counting one.
    base::Allocator saved = base::context().temp_allocator;
    base::context().temp_allocator = {counting_allocator, nullptr};
    temp_allocations = 0;
    for (std::string_view text : {"sin(2*pi*0.25) + sqrt(16)/2^3", "1_000.5e-1_0 * 0x1_F", "min(1, 2, 3)"})
        EXPECT_TRUE(expr_lang::evaluate_expression(text).ok) << text;
    // The texts above cover calls, constants, powers and literals with underscores and exponents,
    // and none of them may ask for temporary memory.
    EXPECT_EQ(temp_allocations, 0);

    // More errors follow the division by zero, yet its text must be the one returned and the only
    // one allocated.
    expr_lang::Expression_Result r = expr_lang::evaluate_expression("(1/0) + 0x + 1e + :");
    EXPECT_EQ(r.error, "failed binary value calculation");
    EXPECT_EQ(temp_allocations, 1);
    base::context().temp_allocator = saved;
    // The error text, which may lie in one of these blocks, has been checked by now. Emptying the
    // list afterwards keeps a repeated run of the test from freeing them twice.
    for (void* block : temp_blocks) std::free(block);
    temp_blocks.clear();
}

} // namespace

namespace {

// Texts stitched from token pieces and stray bytes: every one must come back
// as a result (finite value or error text), under the sanitizers too.
TEST(ExprLang, ArbitraryTextsAlwaysComeBackWithAResult) {
    // The sv suffix keeps "\0" as a piece of one character; a plain literal would become an empty
    // view. An incomplete sequence such as \xE2\x82 can land before other pieces, so broken UTF-8
    // also turns up in the middle of a text.
    const std::string_view pieces[] = {
        "(", ")", ",", "+", "-", "*", "**", "/", "%", "^", ";", ":", " ", "0x", "0b1", "0o", "1e", "1e+",
        ".", "5.", "_", "1_0", "9", "0", "pi", "τ", "sin", "min", "rand", "norm_rand", "x", "a.x",
        "\xEF\xBB\xBF", "\xff", "\xE2\x82", "\0"sv, "99999999999999999999999", "0xFFFFFFFFFFFFFFFFFF",
    };
    base::Pcg32 g;
    base::pcg32_seed(g, 1, 2);
    // rand and norm_rand are among the pieces, so the global generator is seeded as well to make
    // runs repeatable.
    base::pcg32_seed(base::global_random, 3, 4);
    for (int i = 0; i < 20000; i++) {
        std::string text;
        // Gives 0 to 23 pieces, so the empty text can occur too.
        int n = int(base::pcg32_next(g) % 24);
        for (int k = 0; k < n; k++) text += pieces[base::pcg32_next(g) % std::size(pieces)];
        Variables v;
        expr_lang::Expression_Result r = expr_lang::evaluate_expression(text, lookup, &v);
        if (r.ok) {
            ASSERT_TRUE(std::isfinite(r.value)) << text;
            ASSERT_EQ(r.error, "") << text;
        } else {
            ASSERT_FALSE(r.error.empty()) << text;
        }
        // Releases the error texts now and then so that they do not pile up over 20,000 runs; `r`
        // is not read again after this point.
        if (i % 1000 == 0) base::free_temp();
    }
    base::free_temp();
}

} // namespace
