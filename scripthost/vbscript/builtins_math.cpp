// Math functions, and Rnd/Randomize with a generator per thread so that
// scripts on different threads never share (or race on) its state.
#include "scripthost/vbscript/builtin_args.h"

#include "platform/clock.h"

#include <cmath>
#include <cstring>

namespace wdl::vbs {

using namespace automation;

namespace {

// Reads argument i as a Double. Null raises error 94 here, so every math function that uses this
// rejects Null, whereas KeepType passes Null through.
double NumArg(BuiltinCall& c, size_t i) {
    Value v = ArgValue(c, i);
    if (v.isNull()) Raise(94);
    return ToDouble(v);
}

// Guards results that can leave the finite range, such as Exp(1000) or Tan near a pole. Infinities
// and NaN raise error 6 instead of reaching the script.
Value Checked(double d) {
    if (!std::isfinite(d)) Raise(6);
    return Value(d);
}

// Int, Fix, Abs and Round keep the argument's subtype; strings become Doubles.
template <class F> Value KeepType(BuiltinCall& c, F f) {
    Value v = ArgValue(c, 0);
    switch (v.type()) {
    case VT_NULL:
        return v;
    case VT_EMPTY:
        return Value(int16_t(0));
    // True is -1, so Abs(True) gives the Integer 1 and Int(False) gives the Integer 0.
    case VT_BOOL:
        return Value(int16_t(f(v.boolean() ? -1.0 : 0.0)));
    case VT_UI1:
        return Value::Byte(uint8_t(f(double(v.integer()))));
    case VT_I2: {
        double r = f(double(v.integer()));
        // Only a result above 32767 widens. Abs of the Integer -32768 gives 32768, which comes
        // back as a Long.
        if (r > 32767) return Value(int32_t(r));
        return Value(int16_t(r));
    }
    case VT_I4: {
        double r = f(double(v.integer()));
        // The same widening one step up: Abs of the Long -2147483648 becomes a Double.
        if (r > 2147483647.0) return Value(r);
        return Value(int32_t(r));
    }
    case VT_R4:
        return Value(float(f(v.real())));
    case VT_CY:
        // Currency is held as a count of ten-thousandths, so 12.3456 arrives as 123456. Int works
        // on 12.3456, gives 12 and stores it back as 120000.
        return Value::Currency(int64_t(std::llround(f(double(v.integer()) / 10000.0) * 10000)));
    case VT_DATE:
        return Value::Date(f(v.real()));
    default:
        return Checked(f(ToDouble(v)));
    }
}

Value Abs(BuiltinCall& c) {
    return KeepType(c, [](double d) { return std::fabs(d); });
}
Value Int(BuiltinCall& c) {
    return KeepType(c, [](double d) { return std::floor(d); });
}
Value Fix(BuiltinCall& c) {
    return KeepType(c, [](double d) { return std::trunc(d); });
}

Value Round(BuiltinCall& c) {
    int32_t places = LongArg(c, 1, 0);
    // Places outside 0 to 15 raise error 5 before the value is looked at.
    if (places < 0 || places > 15) Raise(5);
    if (c.args[0].type() == VT_BOOL) return c.args[0]; // already whole: stays a Boolean
    double scale = std::pow(10.0, places);
    return KeepType(c, [&](double d) {
        if (places == 0) return RoundHalfEven(d);
        // Round on the decimal text so that 2.675 (really 2.67499..) is not
        // pushed either way by the scaling.
        char buf[64];
        // "%.*e" with 14 keeps 15 significant digits. For 2.675 with two places, the scaled value
        // 267.49999999999997 prints as 2.67500000000000e+02 and reads back as exactly 267.5. Only
        // then is it rounded and divided by 100.
        std::snprintf(buf, sizeof buf, "%.*e", 14, d * scale);
        return RoundHalfEven(std::strtod(buf, nullptr)) / scale;
    });
}

Value Sgn(BuiltinCall& c) {
    double d = NumArg(c, 0);
    return Value(int16_t(d > 0 ? 1 : d < 0 ? -1 : 0));
}

Value Atn(BuiltinCall& c) {
    return Checked(std::atan(NumArg(c, 0)));
}
Value Cos(BuiltinCall& c) {
    return Checked(std::cos(NumArg(c, 0)));
}
Value Sin(BuiltinCall& c) {
    return Checked(std::sin(NumArg(c, 0)));
}
Value Tan(BuiltinCall& c) {
    return Checked(std::tan(NumArg(c, 0)));
}
Value Exp(BuiltinCall& c) {
    return Checked(std::exp(NumArg(c, 0)));
}

Value Log(BuiltinCall& c) {
    double d = NumArg(c, 0);
    if (d <= 0) Raise(5);
    return Value(std::log(d));
}

Value Sqr(BuiltinCall& c) {
    double d = NumArg(c, 0);
    if (d < 0) Raise(5);
    return Value(std::sqrt(d));
}

// The classic 24-bit linear congruential generator of the language.
struct RandomState {
    // Each thread starts from this same value, so without Randomize or a negative Rnd argument
    // every thread repeats the same sequence.
    uint32_t seed = 0x50000;
};
thread_local RandomState tRandom;

float NextRandom() {
    // The product wraps modulo 2^32, and keeping the low 24 bits gives the same result as working
    // modulo 2^24. The seed therefore stays below 16777216, and the returned value lies in [0, 1).
    tRandom.seed = (tRandom.seed * 1140671485u + 12820163u) & 0xFFFFFFu;
    return float(tRandom.seed) / 16777216.0f;
}

Value Rnd(BuiltinCall& c) {
    if (HasArg(c, 0)) {
        float n = ToSingle(ArgValue(c, 0));
        // Rnd(0) repeats the last number without advancing the generator.
        if (n == 0) return Value(float(tRandom.seed) / 16777216.0f);
        if (n < 0) {
            // A negative argument reseeds from its bits: the same number gives
            // the same sequence.
            uint32_t bits;
            std::memcpy(&bits, &n, sizeof bits);
            // For Rnd(-1) the float bits are 0xBF800000. Adding bits >> 24 (0xBF) and keeping 24
            // bits gives the seed 0x8000BF, from which NextRandom then draws.
            tRandom.seed = (bits + (bits >> 24)) & 0xFFFFFFu;
        }
    }
    // Positive or missing arguments just advance the generator. A reseed above also falls through
    // to here, so the first value comes from the new seed.
    return Value(NextRandom());
}

Value Randomize(BuiltinCall& c) {
    double seed;
    if (HasArg(c, 0)) {
        seed = ToDouble(ArgValue(c, 0));
    } else {
        // Without an argument the seed mixes the tick count with the current time, so separate
        // runs differ.
        seed = double(Clock::get().tickMs()) + double(Clock::get().now());
    }
    uint64_t bits;
    std::memcpy(&bits, &seed, sizeof bits);
    // XOR-ing the high and low halves of the Double's bits lets both the exponent and the mantissa
    // change the seed.
    uint32_t mix = uint32_t(bits >> 32) ^ uint32_t(bits);
    // The low 16 bits of mix replace seed bits 8 to 23 while the old low byte is kept. The upper
    // 16 bits of mix are then XORed in. As a result, the same Randomize number after the same
    // earlier history gives the same sequence.
    tRandom.seed = ((mix & 0xFFFF) << 8 | (tRandom.seed & 0xFF)) & 0xFFFFFFu;
    tRandom.seed ^= (mix >> 16) & 0xFFFFFFu;
    // Randomize returns Empty.
    return Value();
}

// Each entry pairs a script name with two counts that match the arguments its function reads:
// Round 1 to 2, Rnd and Randomize 0 to 1.
const BuiltinDef kMath[] = {
    {"Abs", 1, 1, Abs},     {"Atn", 1, 1, Atn},
    {"Cos", 1, 1, Cos},     {"Sin", 1, 1, Sin},
    {"Tan", 1, 1, Tan},     {"Exp", 1, 1, Exp},
    {"Log", 1, 1, Log},     {"Sqr", 1, 1, Sqr},
    {"Int", 1, 1, Int},     {"Fix", 1, 1, Fix},
    {"Round", 1, 2, Round}, {"Rnd", 0, 1, Rnd},
    {"Sgn", 1, 1, Sgn},     {"Randomize", 0, 1, Randomize},
};

} // namespace

// The span refers to the static table, so it stays valid for the program's life.
std::span<const BuiltinDef> MathBuiltins() {
    return kMath;
}

} // namespace wdl::vbs
