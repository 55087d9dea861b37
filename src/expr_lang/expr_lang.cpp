// The expression language: scanner, parser and evaluator in one pass.
//
// [SECTION] Builtin procedures and tables
// [SECTION] Parser state and errors
// [SECTION] Characters
// [SECTION] Tokens and numbers
// [SECTION] Number conversion
// [SECTION] Grammar
// [SECTION] Evaluation

#include "expr_lang/expr_lang.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/context.h"
#include "base/random.h"
#include "base/utf8.h"

namespace expr_lang {

// [SECTION] Builtin procedures and tables
//
// Each formula is the one users rely on, not a library shortcut where they
// differ: cbrt(1000) is 9.999999999999998 and log10(1000) is
// 2.9999999999999996, as they always were. min(a, b) is a when a < b, else b
// (so a NaN first argument yields the second); max likewise.

using Builtin_0 = double (*)();
using Builtin_1 = double (*)(double);
using Builtin_2 = double (*)(double, double);
using Builtin_3 = double (*)(double, double, double);

// The comparison is false when either side is NaN, so b comes back then: min2(NaN, 3) is 3 but
// min2(3, NaN) is NaN. Argument order therefore matters wherever this is called.
static double min2(double a, double b) { return a < b ? a : b; }
static double max2(double a, double b) { return a > b ? a : b; }

static double builtin_rand() { return base::pcg32_next_f64(base::global_random); }
static double builtin_norm_rand() { return base::pcg32_next_normal(base::global_random); }

static double builtin_pass(double x) { return x; }
static double builtin_abs(double x) { return x < 0 ? -x : x; }
static double builtin_sqrt(double x) { return std::sqrt(x); }
static double builtin_cbrt(double x) { return std::pow(x, 0.3333333333333333); }
static double builtin_sin(double x) { return std::sin(x); }
static double builtin_cos(double x) { return std::cos(x); }
static double builtin_tan(double x) { return std::sin(x) / std::cos(x); }
static double builtin_asin(double x) { return std::asin(x); }
// Half-angle form: tan(angle / 2) = sqrt(1 - x) / sqrt(1 + x). Giving atan2 the two roots
// separately avoids a division by zero at x = -1, where the result is 2 * (pi / 2) = pi. Outside
// -1..1 one root is NaN, and so is the result.
static double builtin_acos(double x) { return 2 * std::atan2(std::sqrt(1 - x), std::sqrt(1 + x)); }
static double builtin_atan(double x) { return std::atan2(x, 1.0); }
static double builtin_sinh(double x) { return (std::exp(x) - std::exp(-x)) / 2; }
static double builtin_cosh(double x) { return (std::exp(x) + std::exp(-x)) / 2; }
static double builtin_tanh(double x) {
    double e2x = std::exp(2 * x);
    // Beyond x ~ 354.9 e^2x overflows and inf/inf would be NaN; the limit is 1.
    if (std::isinf(e2x)) return 1;
    // For very negative x the exponential goes to 0 and this gives -1, so only the positive side
    // needs the check above.
    return (e2x - 1) / (e2x + 1);
}
static double builtin_floor(double x) { return std::floor(x); }
static double builtin_ceil(double x) { return std::ceil(x); }
static double builtin_round(double x) { return std::round(x); } // halves away from zero
static double builtin_trunc(double x) { return std::trunc(x); }
static double builtin_ln(double x) { return std::log(x); }
// Natural logarithm, the same as ln and loge: log(100) is about 4.605. Base ten is log10.
static double builtin_log(double x) { return std::log(x); }
static double builtin_loge(double x) { return std::log(x); }
static double builtin_log2(double x) { return std::log(x) / std::log(2.0); }
static double builtin_log10(double x) { return std::log(x) / std::log(10.0); }
static double builtin_exp(double x) { return std::exp(x); }
static double builtin_exp2(double x) { return std::pow(2.0, x); }
static double builtin_exp10(double x) { return std::pow(10.0, x); }
// NaN fails both comparisons and gives 0, so sign(sqrt(-1)) evaluates to 0 instead of failing as
// non-finite.
static double builtin_sign(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }
// x must stay the first argument of max2: a NaN then gives 0, where max2(0, x) would pass it
// through.
static double builtin_saturate(double x) { return min2(max2(x, 0), 1); }
static double builtin_inversesqrt(double x) { return std::pow(x, -0.5); }

// The edge itself counts as reached: step(2, 2) is 1.
static double builtin_step(double edge, double x) { return x < edge ? 0.0 : 1.0; }
static double builtin_min(double a, double b) { return min2(a, b); }
static double builtin_max(double a, double b) { return max2(a, b); }
static double builtin_pow(double a, double b) { return std::pow(a, b); }
static double builtin_atan2(double y, double x) { return std::atan2(y, x); }
static double builtin_rand_range(double a, double b) {
    // b may be below a: the span b - a is then negative and the result moves down from a.
    return a + base::pcg32_next_f64(base::global_random) * (b - a);
}
static double builtin_norm_rand_args(double mean, double deviation) {
    // Scales the normal draw first and shifts it afterwards, so a deviation of 0 leaves just the
    // mean.
    return mean + base::pcg32_next_normal(base::global_random) * deviation;
}

// The upper bound is applied last: clamp(x, 1, 0) is 0 for every x.
static double builtin_clamp(double x, double lo, double hi) { return min2(max2(x, lo), hi); }
// c = 1 gives a, c = 0 gives b (the weight belongs to the first argument).
static double builtin_lerp(double a, double b, double c) { return a * c + (1 - c) * b; }
// Because min2 yields its second argument on NaN, only a NaN in the last place reaches the result:
// min3(NaN, 2, 3) is 2, min3(1, 2, NaN) is NaN.
static double builtin_min3(double a, double b, double c) { return min2(min2(a, b), c); }
static double builtin_max3(double a, double b, double c) { return max2(max2(a, b), c); }

// One table per argument count, indexed by Function; a null entry means the
// name cannot be called with that many arguments. Each procedure stands in
// exactly one table; function_alias_table (one row per argument count, 0
// meaning "as written") lets some names be called with several counts.
constexpr std::array<Builtin_0, FUNCTION_COUNT> builtins_0 = [] {
    // Value-initialised, so each entry not assigned below is null, which parse_call_expression
    // reads as "not callable with this count".
    std::array<Builtin_0, FUNCTION_COUNT> t{};
    t[size_t(Function::rand)] = builtin_rand;
    t[size_t(Function::norm_rand)] = builtin_norm_rand;
    return t;
}();

// A new one-argument builtin needs its enumerator, its name at the same index in function_names,
// and an entry here. Without the entry the name still resolves, but calling it reports an invalid
// use.
constexpr std::array<Builtin_1, FUNCTION_COUNT> builtins_1 = [] {
    std::array<Builtin_1, FUNCTION_COUNT> t{};
    t[size_t(Function::pass)] = builtin_pass;
    t[size_t(Function::abs)] = builtin_abs;
    t[size_t(Function::sqrt)] = builtin_sqrt;
    t[size_t(Function::cbrt)] = builtin_cbrt;
    t[size_t(Function::sin)] = builtin_sin;
    t[size_t(Function::cos)] = builtin_cos;
    t[size_t(Function::tan)] = builtin_tan;
    t[size_t(Function::asin)] = builtin_asin;
    t[size_t(Function::acos)] = builtin_acos;
    t[size_t(Function::atan)] = builtin_atan;
    t[size_t(Function::sinh)] = builtin_sinh;
    t[size_t(Function::cosh)] = builtin_cosh;
    t[size_t(Function::tanh)] = builtin_tanh;
    t[size_t(Function::floor)] = builtin_floor;
    t[size_t(Function::ceil)] = builtin_ceil;
    t[size_t(Function::round)] = builtin_round;
    t[size_t(Function::trunc)] = builtin_trunc;
    t[size_t(Function::ln)] = builtin_ln;
    t[size_t(Function::log)] = builtin_log;
    t[size_t(Function::loge)] = builtin_loge;
    t[size_t(Function::log2)] = builtin_log2;
    t[size_t(Function::log10)] = builtin_log10;
    t[size_t(Function::exp)] = builtin_exp;
    t[size_t(Function::exp2)] = builtin_exp2;
    t[size_t(Function::exp10)] = builtin_exp10;
    t[size_t(Function::sign)] = builtin_sign;
    t[size_t(Function::saturate)] = builtin_saturate;
    t[size_t(Function::inversesqrt)] = builtin_inversesqrt;
    return t;
}();

constexpr std::array<Builtin_2, FUNCTION_COUNT> builtins_2 = [] {
    std::array<Builtin_2, FUNCTION_COUNT> t{};
    t[size_t(Function::step)] = builtin_step;
    t[size_t(Function::min)] = builtin_min;
    t[size_t(Function::max)] = builtin_max;
    t[size_t(Function::pow)] = builtin_pow;
    t[size_t(Function::atan2)] = builtin_atan2;
    t[size_t(Function::rand_range)] = builtin_rand_range;
    t[size_t(Function::norm_rand_args)] = builtin_norm_rand_args;
    return t;
}();

constexpr std::array<Builtin_3, FUNCTION_COUNT> builtins_3 = [] {
    std::array<Builtin_3, FUNCTION_COUNT> t{};
    t[size_t(Function::clamp)] = builtin_clamp;
    t[size_t(Function::lerp)] = builtin_lerp;
    t[size_t(Function::min3)] = builtin_min3;
    t[size_t(Function::max3)] = builtin_max3;
    return t;
}();

// The first index is the argument count, the second the function as written. parse_call_expression
// applies an alias once and does not follow chains, so each target must have an entry in the
// procedure table of that same count: t[3][min] names min3, which stands in builtins_3.
constexpr std::array<std::array<Function, FUNCTION_COUNT>, 4> function_alias_table = [] {
    std::array<std::array<Function, FUNCTION_COUNT>, 4> t{};
    t[0][size_t(Function::normal)] = Function::norm_rand;
    t[0][size_t(Function::gaussian)] = Function::norm_rand;
    t[1][size_t(Function::invsqrt)] = Function::inversesqrt;
    t[1][size_t(Function::isqrt)] = Function::inversesqrt;
    // With a single argument the smallest or largest value is the argument itself, so min(5) and
    // max(5) are both 5.
    t[1][size_t(Function::min)] = Function::pass;
    t[1][size_t(Function::max)] = Function::pass;
    t[2][size_t(Function::rand)] = Function::rand_range;
    t[2][size_t(Function::norm_rand)] = Function::norm_rand_args;
    t[2][size_t(Function::normal)] = Function::rand_range;
    t[2][size_t(Function::gaussian)] = Function::rand_range;
    t[2][size_t(Function::atan)] = Function::atan2;
    t[3][size_t(Function::min)] = Function::min3;
    t[3][size_t(Function::max)] = Function::max3;
    t[3][size_t(Function::mix)] = Function::lerp;
    return t;
}();

static_assert(builtins_0.size() == FUNCTION_COUNT && function_alias_table[0].size() == FUNCTION_COUNT);
static_assert(std::size(function_names) == FUNCTION_COUNT);

// [SECTION] Parser state and errors

namespace {

// One scanned token. The text is a view into the source, not a copy, so the source must stay alive
// during the evaluation. The base and the separator flag are noted while scanning so that
// convert_number need not search the text for them.
struct Token_Info {
    Token kind = Token::Illegal;
    std::string_view text;
    uint8_t base = 10;        // Integer tokens: 2, 8, 10 or 16
    bool underscores = false; // "_" separators to drop before conversion
};

// All state of one evaluation. It looks ahead by one character (ch) and one token (tok): ch is the
// first character after tok, and the grammar functions decide by tok alone. Both must be primed,
// advance_rune first and next_token second, before any grammar function runs.
struct Expr_Parser {
    std::string_view src;
    size_t offset = 0;      // byte offset of ch
    size_t read_offset = 0; // byte after ch
    int32_t ch = ' ';       // current code point, -1 at the end
    // Saturates rather than wraps, so no number of errors reads as none.
    uint32_t error_count = 0;
    std::string_view first_error;
    Token_Info tok;
    Variable_Lookup lookup = nullptr;
    void* user_data = nullptr;
    // Number of parse_unary_expression calls now active. All recursion in the grammar passes
    // through that function, so this one counter bounds the stack.
    int depth = 0;
};

// Only the first error's text is built; later ones are only counted.
void record_error(Expr_Parser& p, std::string_view a, std::string_view b = {}, std::string_view c = {},
                  std::string_view d = {}, std::string_view e = {}) {
    if (p.error_count != UINT32_MAX) p.error_count++;
    if (p.error_count != 1) return;
    // The pieces are copied into one block because some of them, such as the output of
    // encode_utf8, lie in a caller's local buffer that is gone by the time the error is read.
    size_t n = a.size() + b.size() + c.size() + d.size() + e.size();
    char* out = static_cast<char*>(base::mem_alloc(base::context().temp_allocator, n ? n : 1, 1));
    if (!out) {
        // Without memory only the first piece is kept. It is stored uncopied, so callers must pass
        // a string literal as `a`.
        p.first_error = a;
        return;
    }
    char* w = out;
    for (std::string_view s : {a, b, c, d, e}) {
        // An empty piece may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!s.empty()) std::memcpy(w, s.data(), s.size());
        w += s.size();
    }
    p.first_error = std::string_view(out, n);
}

// UTF-8 text of one code point, into buf (4 bytes).
std::string_view encode_utf8(int32_t r, char* buf) { return {buf, base::utf8_encode(r, buf)}; }

// [SECTION] Characters

constexpr int32_t BYTE_ORDER_MARK = 0xFEFF;

// Handles what the inline path leaves out: the end of the text, NUL and bytes from 0x80 up. Bad
// characters are reported here, but reading goes on, so the scanner still gets a character and
// makes progress.
void advance_rune_slow(Expr_Parser& p) {
    if (p.read_offset >= p.src.size()) {
        // At the end, offset becomes the text's size, so the last token's text reaches exactly to
        // the end. Calling again at the end changes nothing.
        p.offset = p.src.size();
        p.ch = -1;
        return;
    }
    p.offset = p.read_offset;
    unsigned char b = static_cast<unsigned char>(p.src[p.read_offset]);
    int width = 1;
    int32_t r = b;
    if (b == 0) {
        record_error(p, "NUL character found");
    } else if (b >= 0x80) {
        size_t sequence = 1;
        r = base::utf8_decode(p.src, p.read_offset, &sequence);
        width = int(sequence);
        if (r == base::UTF8_INVALID) {
            r = base::REPLACEMENT_CHARACTER;
            // Only one byte is skipped, whatever the decoder reported, so a valid character right
            // after a broken lead byte is still read.
            width = 1;
            char buf[4];
            record_error(p, "invalid character found ", encode_utf8(r, buf));
        } else if (r == BYTE_ORDER_MARK && p.offset > 0) {
            // Only a mark past the start is an error; evaluate_expression skips one at offset 0.
            record_error(p, "invalid BOM found");
        }
    }
    p.read_offset += size_t(width);
    p.ch = r;
}

// Reads the next character; printable ASCII, the common case, stays inline.
[[gnu::always_inline]] inline void advance_rune(Expr_Parser& p) {
    if (p.read_offset < p.src.size()) {
        // The cast matters where char is signed: a byte such as 0xCF would otherwise be negative
        // and pass the `< 0x80` test as ASCII.
        unsigned char b = static_cast<unsigned char>(p.src[p.read_offset]);
        if (b != 0 && b < 0x80) {
            p.offset = p.read_offset++;
            p.ch = b;
            return;
        }
    }
    advance_rune_slow(p);
}

// Letters that begin and continue names: ASCII letters and π τ φ ϕ.
bool is_letter(int32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == 0x3C0 || c == 0x3C4 || c == 0x3C6 ||
           c == 0x3D5;
}
bool is_decimal(int32_t c) { return c >= '0' && c <= '9'; }
int digit_value(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than every base in use, so the test against the base in scan_digits fails for any
    // character that is not a digit.
    return 99;
}

// [SECTION] Tokens and numbers

// Digits below `base` and "_"; returns how many real digits were read.
int scan_digits(Expr_Parser& p, int base, Token_Info& t) {
    // Separators are accepted in any place and number but not counted, so "0x_" returns 0 and the
    // caller can report missing digits. A digit too large for the base just ends the token: "0b12"
    // scans as "0b1" followed by a separate token "2".
    int digits = 0;
    for (;;) {
        if (p.ch == '_') {
            t.underscores = true;
        } else if (p.ch >= 0 && digit_value(p.ch) < base) {
            digits++;
        } else {
            return digits;
        }
        advance_rune(p);
    }
}

void scan_exponent(Expr_Parser& p, Token_Info& t) {
    if (p.ch != 'e' && p.ch != 'E') return;
    advance_rune(p);
    // An exponent makes the token a Float even without a point, as in "1e3".
    t.kind = Token::Float;
    if (p.ch == '+' || p.ch == '-') advance_rune(p);
    // A real digit must come straight after the optional sign, so "1e_5" is an error while "1e5_0"
    // is accepted.
    if (!is_decimal(p.ch) || scan_digits(p, 10, t) == 0) record_error(p, "invalid number");
}

// `seen_point`: the number began with "." (already consumed).
void scan_number(Expr_Parser& p, Token_Info& t, bool seen_point) {
    t.kind = Token::Integer;
    if (seen_point) {
        // The kind is Float even when no digit follows. A lone "." is therefore a valid token and
        // is later converted to 0.
        t.kind = Token::Float;
        scan_digits(p, 10, t);
        scan_exponent(p, t);
        return;
    }
    // A leading zero only matters before a base letter. Otherwise scanning goes on in base 10, so
    // "012" is 12 and not an octal number.
    if (p.ch == '0') {
        advance_rune(p);
        int base = 0;
        const char* what = nullptr;
        switch (p.ch) {
        case 'b': case 'B': base = 2, what = "expected binary digits after prefix"; break;
        case 'o': case 'O': base = 8, what = "expected octal digits after prefix"; break;
        case 'x': case 'X': base = 16, what = "expected hexadecimal digits after prefix"; break;
        default: break;
        }
        if (base) {
            advance_rune(p);
            t.base = uint8_t(base);
            if (scan_digits(p, base, t) == 0) record_error(p, what);
            // Prefixed numbers have no fraction or exponent part. The early return also keeps "e"
            // an ordinary hexadecimal digit: "0x1e3" is 483.
            return;
        }
    }
    scan_digits(p, 10, t);
    if (p.ch == '.') {
        advance_rune(p);
        t.kind = Token::Float;
        scan_digits(p, 10, t);
    }
    scan_exponent(p, t);
}

// Makes the next token current and returns the one that was current.
Token_Info next_token(Expr_Parser& p) {
    // Returning the old token lets a grammar function step past an operator or literal and still
    // use it, while p.tok already holds the one that follows.
    Token_Info previous = p.tok;
    while (p.ch == ' ' || (p.ch >= 9 && p.ch <= 13)) advance_rune(p);
    Token_Info t;
    size_t start = p.offset;
    int32_t c = p.ch;
    if (is_letter(c)) {
        t.kind = Token::Ident;
        // Points, brackets and digits belong to the name, so "a.x" and "b[1]" are single tokens
        // handed whole to the variable lookup. Brackets are not matched, and nothing inside them
        // is evaluated.
        while (is_letter(p.ch) || is_decimal(p.ch) || p.ch == '.' || p.ch == '[' || p.ch == ']' || p.ch == '_')
            advance_rune(p);
    } else if (is_decimal(c)) {
        scan_number(p, t, false);
    } else {
        // The first character is consumed before the switch, so inside the cases p.ch is the
        // second one. The "**" test and scan_number after "." both depend on that.
        advance_rune(p);
        switch (c) {
        case -1: t.kind = Token::Eof; break;
        case '%': t.kind = Token::Rem; break;
        case '(': t.kind = Token::Open_Paren; break;
        case ')': t.kind = Token::Close_Paren; break;
        case '*':
            t.kind = Token::Mul;
            if (p.ch == '*') {
                advance_rune(p);
                t.kind = Token::Pow;
            }
            break;
        case '^': t.kind = Token::Pow; break;
        case '+': t.kind = Token::Add; break;
        case ',': t.kind = Token::Comma; break;
        case '-': t.kind = Token::Sub; break;
        case '.': scan_number(p, t, true); break;
        case '/': t.kind = Token::Quo; break;
        case ';': t.kind = Token::Semicolon; break;
        case BYTE_ORDER_MARK: t.kind = Token::Illegal; break; // already reported by advance_rune
        default: {
            char buf[4];
            record_error(p, "invalid token found ", encode_utf8(c, buf));
            t.kind = Token::Illegal;
            break;
        }
        }
    }
    // p.offset now belongs to the first character after the token, so the difference is the
    // token's length in bytes, also for multi-byte letters. At the end of the text it is 0.
    t.text = std::string_view(p.src.data() + start, p.offset - start);
    p.tok = t;
    return previous;
}

// [SECTION] Number conversion

// Prefixed literals accumulate exactly in 64 bits; a value beyond 2^64 - 1
// fails rather than wrapping.
bool convert_prefixed(std::string_view digits, int base, double& out) {
    uint64_t v = 0;
    for (char c : digits) {
        if (c == '_') continue;
        uint64_t d = uint64_t(digit_value(c));
        // Tests v * base + d <= UINT64_MAX without computing the product, which could itself wrap.
        // In base 16, sixteen F digits still pass and a seventeenth digit fails.
        if (v > (UINT64_MAX - d) / uint64_t(base)) return false;
        v = v * uint64_t(base) + d;
    }
    // The conversion rounds once, to the nearest double: above 2^53 not every integer can be
    // represented, so 2^53 + 1 becomes 2^53.
    out = double(v);
    return true;
}

// A decimal text beyond the float range: +inf when its magnitude is large,
// 0 when it is tiny (the reader only reports "out of range").
double out_of_range_decimal(std::string_view s) {
    // Estimates the decimal position of the first nonzero digit. Only its sign is used, which is
    // enough because the caller has already learned that the value is out of range. "1e400" gives
    // 1 + 400 = 401, hence infinity; "0.001e-400" gives -2 - 400 = -402, hence 0.
    size_t i = 0;
    int64_t int_digits = 0, leading_fraction_zeros = 0;
    bool nonzero = false;
    while (i < s.size() && s[i] == '0') i++;
    while (i < s.size() && is_decimal(s[i])) int_digits++, nonzero = true, i++;
    if (i < s.size() && s[i] == '.') {
        i++;
        if (!nonzero) {
            while (i < s.size() && s[i] == '0') leading_fraction_zeros++, i++;
        }
        while (i < s.size() && is_decimal(s[i])) i++;
    }
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        bool negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        while (i < s.size() && is_decimal(s[i])) {
            // Digits are dropped once the exponent reaches 10^9, so even a very long exponent
            // cannot overflow the 64-bit sum below.
            if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
            i++;
        }
        if (negative) exponent = -exponent;
    }
    int64_t magnitude = (int_digits > 0 ? int_digits : -leading_fraction_zeros) + exponent;
    return magnitude > 0 ? HUGE_VAL : 0.0;
}

// Decimal texts (integers included) use the correctly rounded,
// locale-independent reader, so no literal wraps.
double convert_decimal(std::string_view s) {
    // Fast path for short plain texts ("2", "0.25"): at most 15 digits fit
    // exactly in the mantissa and 10^k (k <= 15) is exact, so one division
    // is the correctly rounded value, the same the full reader gives.
    if (s.size() <= 16) {
        uint64_t mantissa = 0;
        // A fraction_digits of -1 means no point has been seen, which also makes a second point
        // fail the test below. For "0.25" the mantissa is 25 with digits = 3 and fraction_digits =
        // 2, giving 25 / 100.
        int digits = 0, fraction_digits = -1;
        bool plain = true;
        for (char c : s) {
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + uint64_t(c - '0');
                digits++;
                if (fraction_digits >= 0) fraction_digits++;
            } else if (c == '.' && fraction_digits < 0) {
                fraction_digits = 0;
            } else {
                plain = false;
                break;
            }
        }
        if (plain && digits > 0 && digits <= 15) {
            static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            double m = double(mantissa);
            return fraction_digits > 0 ? m / powers_of_ten[fraction_digits] : m;
        }
    }
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Infinity is allowed as an intermediate value: "1/1e400" evaluates to 0, while "1e400" alone
    // is rejected at the end by evaluate_expression.
    if (r.ec == std::errc::result_out_of_range) return out_of_range_decimal(s);
    if (r.ec != std::errc()) return 0; // "." and texts without mantissa digits read as 0
    return v;
}

// Turns a number token into its value. False means an error was recorded and `out` must not be
// used. Prefixed integers take the exact 64-bit path; decimal integers go the same way as floats,
// so large ones lose precision instead of failing.
bool convert_number(Expr_Parser& p, const Token_Info& t, double& out) {
    if (t.kind == Token::Integer && t.base != 10) {
        // Skips the two prefix characters, which scan_number has always consumed when base is not
        // 10.
        if (!convert_prefixed(t.text.substr(2), t.base, out)) {
            record_error(p, "invalid number");
            return false;
        }
        return true;
    }
    if (!t.underscores) {
        out = convert_decimal(t.text);
        return true;
    }
    // Drop the separators; long texts go to the temporary allocator.
    char local[128];
    char* buf = local;
    if (t.text.size() > sizeof local) {
        // The text's own size is enough, since removing separators can only shorten it.
        buf = static_cast<char*>(base::mem_alloc(base::context().temp_allocator, t.text.size(), 1));
        if (!buf) {
            record_error(p, "invalid number");
            return false;
        }
    }
    size_t n = 0;
    for (char c : t.text)
        if (c != '_') buf[n++] = c;
    out = convert_decimal(std::string_view(buf, n));
    return true;
}

// [SECTION] Grammar

int precedence(Token t) {
    switch (t) {
    case Token::Pow: return 3;
    case Token::Mul: case Token::Quo: case Token::Rem: return 2;
    case Token::Add: case Token::Sub: return 1;
    default: return 0;
    }
}

// The builtins by the first letter of their names, so a name is compared
// with at most a handful of candidates.
struct Names_By_Letter {
    uint8_t count[26];
    // Eight places per letter; "s" and "l" use the most, six each. This number must grow before
    // any letter gets a ninth name.
    uint8_t functions[26][8];
};

constexpr Names_By_Letter names_by_letter = [] {
    Names_By_Letter t{};
    // Starts at 1 to leave out `_invalid`, whose "_" would give an index outside the 26 letters.
    // For the same reason each builtin name must begin with a lowercase ASCII letter.
    for (size_t i = 1; i < FUNCTION_COUNT; i++) {
        size_t letter = size_t(function_names[i][0] - 'a');
        t.functions[letter][t.count[letter]++] = uint8_t(i);
    }
    return t;
}();

// Builtins win over constants and constants over the caller's variables, so a variable called "e"
// or "min" can never be reached. The name is never empty, because an Ident token holds at least
// its first letter. An unknown name gives the empty value without recording an error.
Value lookup_name(Expr_Parser& p, std::string_view name) {
    if (name[0] >= 'a' && name[0] <= 'z') {
        size_t letter = size_t(name[0] - 'a');
        for (size_t k = 0; k < names_by_letter.count[letter]; k++) {
            uint8_t i = names_by_letter.functions[letter][k];
            if (function_names[i] == name) return {Value_Kind::Function, Function(i), 0};
        }
    }
    struct Constant {
        std::string_view name;
        double value;
    };
    static constexpr Constant constants[] = {
        {"pi", 3.141592653589793},   {"Pi", 3.141592653589793},   {"PI", 3.141592653589793},
        {"π", 3.141592653589793},    {"tau", 6.283185307179585},  {"Tau", 6.283185307179585},
        {"TAU", 6.283185307179585},  {"τ", 6.283185307179585},    {"phi", 1.6180339887498945},
        {"Phi", 1.6180339887498945}, {"PHI", 1.6180339887498945}, {"φ", 1.6180339887498945},
        {"ϕ", 1.6180339887498945},   {"e", 2.718281828459045},    {"E", 2.718281828459045},
    };
    for (const Constant& c : constants) {
        if (c.name == name) return number_value(c.value);
    }
    if (p.lookup) return p.lookup(name, p.user_data);
    return {};
}

// Because the wrong token is consumed as well, "(1 2" reports "expected ), got 2" and parsing
// moves on.
void expect_close_paren(Expr_Parser& p) {
    if (p.tok.kind != Token::Close_Paren) record_error(p, "expected ), got ", p.tok.text);
    next_token(p); // consumed in its place either way
}

Value parse_binary_expression(Expr_Parser& p, int min_prec);

// Applies any argument lists that follow x, from left to right: "2(3)(4)" is first 6, then 24.
// With no "(" ahead x is returned as it came, so callers need not check.
Value parse_call_expression(Expr_Parser& p, Value x) {
    while (p.tok.kind == Token::Open_Paren) {
        next_token(p);
        Value args[MAX_CALL_ARGUMENTS];
        int n = 0;
        // The condition is tested again after each comma, so a trailing comma is accepted: "max(1,
        // 2,)" has two arguments. Stopping at Eof ends the loop for an unclosed list.
        while (p.tok.kind != Token::Close_Paren && p.tok.kind != Token::Eof) {
            if (n == MAX_CALL_ARGUMENTS) {
                record_error(p, "maximum number of arguments met for function call, maximum is 8");
                break;
            }
            args[n++] = parse_binary_expression(p, 1);
            if (p.tok.kind != Token::Comma) break;
            next_token(p);
        }
        expect_close_paren(p);

        // A non-number argument counts as 0 here. The call still runs, but the recorded error
        // makes the whole evaluation fail, so that result is never returned.
        double a[MAX_CALL_ARGUMENTS] = {};
        for (int i = 0; i < n; i++) {
            if (args[i].kind == Value_Kind::Number) a[i] = args[i].number;
            else record_error(p, "expected a number as function call argument");
        }

        if (x.kind == Value_Kind::Function) {
            Function f = x.function;
            double result = 0;
            bool called = false;
            // The alias table has rows for 0 to 3 arguments only. Longer lists are parsed without
            // trouble but match no builtin, so they end in the error below.
            if (n <= 3) {
                Function alias = function_alias_table[size_t(n)][size_t(f)];
                if (alias != Function::_invalid) f = alias;
                size_t i = size_t(f);
                switch (n) {
                case 0: if ((called = builtins_0[i] != nullptr)) result = builtins_0[i](); break;
                case 1: if ((called = builtins_1[i] != nullptr)) result = builtins_1[i](a[0]); break;
                case 2: if ((called = builtins_2[i] != nullptr)) result = builtins_2[i](a[0], a[1]); break;
                case 3: if ((called = builtins_3[i] != nullptr)) result = builtins_3[i](a[0], a[1], a[2]); break;
                }
            }
            if (called) {
                x = number_value(result);
            } else {
                // Every alias leads to an existing procedure, so on this path f is still the
                // function the user wrote and the message names it.
                char count[16];
                auto r = std::to_chars(count, count + sizeof count, n);
                record_error(p, "invalid function used '", function_names[size_t(f)], "' with ",
                             std::string_view(count, size_t(r.ptr - count)), n == 1 ? " argument" : " arguments");
            }
        } else if (x.kind == Value_Kind::Number && n == 1) {
            x.number *= a[0]; // "2(3)" and "pi(2)" multiply
        } else {
            record_error(p, "invalid use of call");
        }
    }
    return x;
}

// Parses one operand: signs, a literal, a name or a parenthesised expression, then its argument
// lists. An empty result with no recorded error means no operand began here; evaluate_expression
// later reports that as an invalid expression.
Value parse_unary_expression(Expr_Parser& p) {
    // Checked before depth is raised, so this exit needs no matching decrement; each later return
    // lowers it once. A number inside 256 parentheses is accepted, inside 257 it fails. Each sign
    // takes one level too.
    if (p.depth > MAX_NESTING_DEPTH) {
        // Give up on the rest of the text: every enclosing rule then meets
        // the end at once, so even 100,000 "(" unwind in a few steps.
        record_error(p, "expression nested too deeply");
        p.read_offset = p.src.size();
        advance_rune(p);
        next_token(p);
        return {};
    }
    p.depth++;
    Value x;
    switch (p.tok.kind) {
    case Token::Add:
    case Token::Sub: {
        Token_Info op = next_token(p);
        // Recursing into this function, not parse_binary_expression, is what binds a sign tighter
        // than any operator. It also allows repeated signs: "--2" is 2.
        x = parse_unary_expression(p);
        if (x.kind != Value_Kind::Number) {
            record_error(p, "invalid value for unary operator ", op.text);
        } else if (op.kind == Token::Sub) {
            x.number = -x.number;
        }
        p.depth--;
        return x; // the operand already took its own calls
    }
    case Token::Integer:
    case Token::Float: {
        Token_Info t = next_token(p);
        double v = 0;
        if (convert_number(p, t, v)) x = number_value(v);
        break;
    }
    case Token::Ident: {
        Token_Info t = next_token(p);
        x = lookup_name(p, t.text);
        break;
    }
    case Token::Open_Paren:
        next_token(p);
        // Level 1 admits every operator again, so the precedence outside the parentheses has no
        // effect inside.
        x = parse_binary_expression(p, 1);
        expect_close_paren(p);
        break;
    default:
        p.depth--;
        return {}; // nothing consumed
    }
    x = parse_call_expression(p, x);
    p.depth--;
    return x;
}

// Applies one operator to two finished operands. A non-number is passed on, the left one first,
// without an error: "1+" and "sin+1" both end as the general "invalid expression". The operator
// must have a nonzero precedence.
Value combine(Expr_Parser& p, Token op, Value x, Value y) {
    if (x.kind != Value_Kind::Number) return x;
    if (y.kind != Value_Kind::Number) return y;
    double a = x.number, b = y.number;
    switch (op) {
    case Token::Add: return number_value(a + b);
    case Token::Sub: return number_value(a - b);
    case Token::Mul: return number_value(a * b);
    case Token::Quo:
        // Also true for -0. Leaving the switch reaches the error below, so division by zero is
        // reported as such and never yields infinity.
        if (b == 0) break;
        return number_value(a / b);
    case Token::Rem:
        if (b == 0) break;
        // -7 % 3 is -1, and 7 % -3 is 1.
        return number_value(std::fmod(a, b)); // truncated: sign of a
    case Token::Pow: return number_value(std::pow(a, b));
    default: MV_UNREACHABLE();
    }
    record_error(p, "failed binary value calculation");
    return {};
}

// Precedence climbing; every level is left-associative, "^" included.
Value parse_binary_expression(Expr_Parser& p, int min_prec) {
    Value x = parse_unary_expression(p);
    // Starts at the level of the operator at hand and only goes down, as the operand on the right
    // has already taken everything stronger. In "1+2*3" the "+" asks for its right side at level
    // 2, which returns 6, giving 7. In "2*3+4" level 2 yields 6, then level 1 adds 4.
    for (int level = precedence(p.tok.kind); level >= min_prec; level--) {
        while (precedence(p.tok.kind) == level) {
            Token_Info op = next_token(p);
            // level + 1 keeps an operator of equal strength out of the right operand, which makes
            // the level left-associative: "2^3^2" is 8^2 = 64.
            Value y = parse_binary_expression(p, level + 1);
            x = combine(p, op.kind, x, y);
        }
    }
    return x;
}

} // namespace

// [SECTION] Evaluation

Expression_Result evaluate_expression(std::string_view text, Variable_Lookup lookup, void* user_data) {
    Expr_Parser p;
    p.src = text;
    p.lookup = lookup;
    p.user_data = user_data;
    // Loads the first character; next_token below expects ch to be filled and then loads the first
    // token.
    advance_rune(p);
    if (p.ch == BYTE_ORDER_MARK) advance_rune(p); // a leading byte-order mark is skipped silently
    next_token(p);
    Value v = parse_binary_expression(p, 1);

    Expression_Result result;
    // Only the final value has to be finite, so infinities and NaN may occur on the way. A single
    // recorded error is enough to fail, even when a number was still produced.
    if (p.error_count == 0 && v.kind == Value_Kind::Number && std::isfinite(v.number)) {
        result.ok = true;
        result.value = v.number == 0 ? 0.0 : v.number; // -0 reads as +0
        return result;
    }
    // No error was recorded when the text is empty, a name is unknown, a bare function name is
    // left over, or the value is not finite; those cases share the general message.
    result.error = p.error_count ? p.first_error : std::string_view("invalid expression");
    return result;
}

} // namespace expr_lang
