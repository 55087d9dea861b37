#pragma once
// The expression language typed into number fields and the Math node:
// numbers (decimal, 0b, 0o, 0x, with "_" separators), + - * / % ^ **, unary
// signs, parentheses, named constants, caller-supplied variables and the
// builtin functions. A text is scanned, parsed and evaluated in one pass each
// time its value is wanted; nothing is compiled or stored.
//
//   precedence   ^ **  3      * / %  2      + -  1      (all left-associative)
//   signs bind tighter than every operator:  -2^2 = 4,  2^-1 = 0.5
//   a number followed by one argument list multiplies:  2(3) = 6
//   tokens after the first complete expression are ignored:  "2 3" = 2
//
// Evaluation never throws and never allocates on success; the first error's
// text is kept (in the per-frame temporary allocator) and any error fails the
// whole evaluation. Main thread only: the random builtins draw from
// base::global_random.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace expr_lang {

// [SECTION] Tokens

// The scanner never produces Colon (":" is an invalid token); it produces
// Semicolon, which no rule accepts, so ";" ends the expression.
enum class Token : uint8_t {
    Illegal = 0,
    Eof = 1,
    Integer = 2,
    Float = 3,
    Ident = 4,
    Add = 5,
    Sub = 6,
    Mul = 7,
    Quo = 8,
    Rem = 9,
    Pow = 10,
    Comma = 11,
    Semicolon = 12,
    Colon = 13,
    Open_Paren = 14,
    Close_Paren = 15,
};

// [SECTION] Builtin functions

constexpr size_t FUNCTION_COUNT = 47;

// Expressions name builtins by these enumerator names, case-sensitive;
// `_invalid` cannot be written, since a name cannot begin with "_". Project
// files store expressions by these names: never renumber or rename.
enum class Function : uint8_t {
    _invalid = 0,
    rand = 1,
    norm_rand = 2,
    normal = 3,
    gaussian = 4,
    pass = 5,
    abs = 6,
    sqrt = 7,
    cbrt = 8,
    sin = 9,
    cos = 10,
    tan = 11,
    asin = 12,
    acos = 13,
    atan = 14,
    sinh = 15,
    cosh = 16,
    tanh = 17,
    floor = 18,
    ceil = 19,
    round = 20,
    trunc = 21,
    ln = 22,
    log = 23,
    loge = 24,
    log2 = 25,
    log10 = 26,
    exp = 27,
    exp2 = 28,
    exp10 = 29,
    sign = 30,
    saturate = 31,
    step = 32,
    inversesqrt = 33,
    invsqrt = 34,
    isqrt = 35,
    min = 36,
    max = 37,
    pow = 38,
    atan2 = 39,
    rand_range = 40,
    norm_rand_args = 41,
    clamp = 42,
    lerp = 43,
    mix = 44,
    min3 = 45,
    max3 = 46,
};

constexpr std::string_view function_names[FUNCTION_COUNT] = {
    "_invalid",
    "rand",
    "norm_rand",
    "normal",
    "gaussian",
    "pass",
    "abs",
    "sqrt",
    "cbrt",
    "sin",
    "cos",
    "tan",
    "asin",
    "acos",
    "atan",
    "sinh",
    "cosh",
    "tanh",
    "floor",
    "ceil",
    "round",
    "trunc",
    "ln",
    "log",
    "loge",
    "log2",
    "log10",
    "exp",
    "exp2",
    "exp10",
    "sign",
    "saturate",
    "step",
    "inversesqrt",
    "invsqrt",
    "isqrt",
    "min",
    "max",
    "pow",
    "atan2",
    "rand_range",
    "norm_rand_args",
    "clamp",
    "lerp",
    "mix",
    "min3",
    "max3",
};


// The maximum number of arguments of one call.
constexpr int MAX_CALL_ARGUMENTS = 8;

// Parentheses, argument lists and signs may nest this many levels; deeper
// texts fail with "expression nested too deeply" instead of exhausting the
// stack.
constexpr int MAX_NESTING_DEPTH = 256;

// [SECTION] Values and evaluation

enum class Value_Kind : uint8_t { Empty = 0, Number = 1, Function = 2 };

// Tagged union: a number, a builtin function, or nothing (whatever denotes
// neither, such as an unresolved name).
struct Value {
    Value_Kind kind = Value_Kind::Empty;
    Function function = Function::_invalid;
    double number = 0;
};

inline Value number_value(double x) { return {Value_Kind::Number, Function::_invalid, x}; }

// Resolves a variable name (its full text, such as "a.x" or "b[1]"); returns
// the empty value for a name it does not know.
using Variable_Lookup = Value (*)(std::string_view name, void* user_data);

struct Expression_Result {
    double value = 0;        // the finite result when ok; zero is always +0
    bool ok = false;
    std::string_view error;  // the first error, empty when ok; valid until base::free_temp()
};

// `lookup` may be null (number fields pass none); `user_data` goes to it unchanged.
Expression_Result evaluate_expression(std::string_view text, Variable_Lookup lookup = nullptr,
                                      void* user_data = nullptr);

} // namespace expr_lang
