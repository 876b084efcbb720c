/*
 * Checks the runtime's VBScript operators against tables of cases, each giving an operator, its
 * operands and the expected result in the "Subtype:text" or "Error n" form that Eval produces. The
 * binary and unary tables loop over their rows and report a failing row by its name. Small
 * wrappers turn operators that take extra comparison arguments into the plain two-operand shape
 * the binary table stores. Separate tests cover Is on objects and how ToCondition turns a value
 * into a branch decision.
 */
#include "value_show.h"

#include <gtest/gtest.h>

using namespace wdl::vbs;
using namespace wdl::vbs::test;

namespace {

using BinOp = Value (*)(const Value&, const Value&);

// One row of the binary table: `expected` is compared as text with Eval's output, and `name` only
// labels a failure.
struct BinCase {
    const char* name;
    BinOp op;
    Value a, b;
    const char* expected;
};

// OpEq, OpLt and OpGt take further comparison arguments, so these wrappers give them the
// two-operand signature BinOp needs.
Value Eq(const Value& a, const Value& b) {
    return OpEq(a, b);
}
Value Lt(const Value& a, const Value& b) {
    return OpLt(a, b);
}
Value Gt(const Value& a, const Value& b) {
    return OpGt(a, b);
}
// Text compare makes "a" equal "A", where the binary default in Eq does not.
Value EqText(const Value& a, const Value& b) {
    return OpEq(a, b, kTextCompare);
}
// With the trailing flag set, a numeric string is compared as a number: S("1") = I(1) gives True
// here but False through Eq, and a non-numeric string raises 13.
Value EqLiteral(const Value& a, const Value& b) {
    return OpEq(a, b, kBinaryCompare, true);
}

TEST(Operators, BinaryTable) {
    // Worked rows: I(32767)+I(1) goes past Integer and comes back as Long:32768; B(true)+B(true)
    // is -1 + -1, so Integer:-2; C(1.25) holds 12500 in fixed point, so adding D(1) gives
    // Currency:2.25.
    const BinCase cases[] = {
        // numeric promotion and overflow moving up a subtype
        {"int+int", OpAdd, I(1), I(2), "Integer:3"},
        {"int overflow", OpAdd, I(32767), I(1), "Long:32768"},
        {"long overflow", OpAdd, L(2147483647), L(1), "Double:2147483648"},
        {"byte+byte", OpAdd, Y(200), Y(55), "Byte:255"},
        {"byte overflow", OpAdd, Y(200), Y(56), "Integer:256"},
        {"byte-byte below 0", OpSub, Y(1), Y(2), "Integer:-1"},
        {"bool+bool", OpAdd, B(true), B(true), "Integer:-2"},
        {"int+double", OpAdd, I(1), D(0.5), "Double:1.5"},
        {"string+string", OpAdd, S("ab"), S("cd"), "String:abcd"},
        {"string+number", OpAdd, S("1"), I(1), "Double:2"},
        {"hex string+number", OpAdd, S("&H10"), I(1), "Double:17"},
        {"bad string+number", OpAdd, S("x"), I(1), "Error 13"},
        {"empty+empty", OpAdd, E(), E(), "Integer:0"},
        {"empty+string", OpAdd, E(), S("x"), "String:x"},
        {"empty+byte", OpAdd, E(), Y(3), "Byte:3"},
        {"null+int", OpAdd, N(), I(1), "Null"},
        {"single+long", OpAdd, Value(1.5f), L(1), "Double:2.5"},
        {"currency+double", OpAdd, C(1.25), D(1), "Currency:2.25"},
        {"currency*currency", OpMul, C(1.5), C(1.5), "Currency:2.25"},
        {"date+int", OpAdd, Value::Date(1), I(1), "Date:1/1/1900"},
        {"date-date", OpSub, Value::Date(10.5), Value::Date(3), "Double:7.5"},
        {"int*int overflow", OpMul, I(300), I(300), "Long:90000"},
        {"string-string", OpSub, S("5"), S("2"), "Double:3"},
        // division family
        {"div", OpDiv, I(7), I(2), "Double:3.5"},
        {"div by zero", OpDiv, I(1), I(0), "Error 11"},
        {"zero by zero", OpDiv, I(0), I(0), "Error 6"},
        {"intdiv", OpIntDiv, I(7), I(2), "Integer:3"},
        {"intdiv rounds operands", OpIntDiv, D(7.5), D(2.5), "Long:4"},
        {"intdiv negative", OpIntDiv, I(-7), I(2), "Integer:-3"},
        {"intdiv by zero", OpIntDiv, I(1), I(0), "Error 11"},
        {"intdiv -32768", OpIntDiv, I(-32768), I(-1), "Long:32768"},
        {"mod", OpMod, I(7), I(3), "Integer:1"},
        {"mod sign follows dividend", OpMod, I(-7), I(3), "Integer:-1"},
        {"mod double", OpMod, D(10.6), I(3), "Long:2"},
        {"mod by zero", OpMod, I(1), E(), "Error 11"},
        {"mod bytes", OpMod, Y(10), Y(4), "Byte:2"},
        {"pow", OpPow, I(2), I(10), "Double:1024"},
        {"pow fractional of negative", OpPow, I(-8), D(1.0 / 3), "Error 5"},
        {"pow null", OpPow, N(), I(2), "Null"},
        // concatenation
        {"concat numbers", OpConcat, I(1), D(2.5), "String:12.5"},
        {"concat null", OpConcat, N(), S("a"), "String:a"},
        {"concat null null", OpConcat, N(), N(), "Null"},
        {"concat bool", OpConcat, B(true), E(), "String:True"},
        // logical and bitwise
        {"and bool", OpAnd, B(true), B(false), "Boolean:False"},
        {"and ints", OpAnd, I(12), I(10), "Integer:8"},
        {"or bool+int", OpOr, B(false), I(6), "Integer:6"},
        {"xor long", OpXor, L(65535), L(255), "Long:65280"},
        {"eqv", OpEqv, B(true), B(true), "Boolean:True"},
        {"imp", OpImp, B(true), B(false), "Boolean:False"},
        {"null and false", OpAnd, N(), B(false), "Boolean:False"},
        {"null and true", OpAnd, N(), B(true), "Null"},
        {"null or true", OpOr, B(true), N(), "Boolean:True"},
        {"null or false", OpOr, N(), B(false), "Null"},
        {"null xor", OpXor, N(), B(true), "Null"},
        {"false imp null", OpImp, B(false), N(), "Boolean:True"},
        {"true imp null", OpImp, B(true), N(), "Null"},
        {"null imp true", OpImp, N(), B(true), "Boolean:True"},
        {"null imp false", OpImp, N(), B(false), "Null"},
        {"and string bool", OpAnd, S("True"), B(true), "Boolean:True"},
        // comparisons
        {"eq numbers across subtypes", Eq, I(1), D(1.0), "Boolean:True"},
        {"eq strings binary", Eq, S("a"), S("A"), "Boolean:False"},
        {"eq strings text", EqText, S("a"), S("A"), "Boolean:True"},
        {"number below string", Lt, I(100), S("1"), "Boolean:True"},
        {"string above number", Gt, S("1"), I(100), "Boolean:True"},
        {"number vs string", Eq, I(1), S("1"), "Boolean:False"},
        {"number literal vs string", EqLiteral, S("1"), I(1), "Boolean:True"},
        {"literal vs text", EqLiteral, S("x"), I(1), "Error 13"},
        {"empty vs zero", Eq, E(), I(0), "Boolean:True"},
        {"empty vs empty string", Eq, E(), S(""), "Boolean:True"},
        {"empty vs string", Lt, E(), S("a"), "Boolean:True"},
        {"null eq", Eq, N(), N(), "Null"},
        {"bool vs int", Eq, B(true), I(-1), "Boolean:True"},
        {"dates", Lt, Value::Date(1), Value::Date(2), "Boolean:True"},
        {"string order", Lt, S("abc"), S("abd"), "Boolean:True"},
        {"prefix first", Lt, S("ab"), S("abc"), "Boolean:True"},
    };
    // Each call runs inside Eval, so a case that raises becomes "Error n" text and one failing row
    // does not stop the rest.
    for (const BinCase& c : cases) {
        EXPECT_EQ(Eval([&] { return c.op(c.a, c.b); }), c.expected) << c.name;
    }
}

// The one-operand counterpart of BinCase, used for Neg and Not.
struct UnCase {
    const char* name;
    Value (*op)(const Value&);
    Value a;
    const char* expected;
};

// Shows that Neg and Not widen where the result leaves the operand's range: -(-32768) is
// Long:32768, Not Y(1) stays Byte:254, and Not D(2.5) rounds to 2 before giving Long:-3.
TEST(Operators, UnaryTable) {
    const UnCase cases[] = {
        {"neg int", OpNeg, I(5), "Integer:-5"},  {"neg -32768", OpNeg, I(-32768), "Long:32768"},
        {"neg empty", OpNeg, E(), "Integer:0"},  {"neg true", OpNeg, B(true), "Integer:1"},
        {"neg byte", OpNeg, Y(5), "Integer:-5"}, {"neg string", OpNeg, S("2.5"), "Double:-2.5"},
        {"neg null", OpNeg, N(), "Null"},        {"not true", OpNot, B(true), "Boolean:False"},
        {"not int", OpNot, I(0), "Integer:-1"},  {"not long", OpNot, L(5), "Long:-6"},
        {"not byte", OpNot, Y(1), "Byte:254"},   {"not null", OpNot, N(), "Null"},
        {"not empty", OpNot, E(), "Integer:-1"}, {"not double rounds", OpNot, D(2.5), "Long:-3"},
    };
    for (const UnCase& c : cases) {
        EXPECT_EQ(Eval([&] { return c.op(c.a); }), c.expected) << c.name;
    }
}

// A default DispatchPtr is Nothing; Is accepts two of them, while an Integer operand raises 424,
// which Eval reports once the bool is wrapped in a Value.
TEST(Operators, IsNeedsObjects) {
    Value nothing{wdl::automation::DispatchPtr()};
    EXPECT_TRUE(OpIs(nothing, nothing));
    EXPECT_EQ(Eval([&] { return Value(OpIs(I(1), nothing)); }), "Error 424");
}

// Null counts as false instead of raising, "true" and any nonzero number count as true, and a
// string that is neither a boolean nor a number raises 13.
TEST(Operators, ConditionTreatsNullAsFalse) {
    EXPECT_FALSE(ToCondition(N()));
    EXPECT_TRUE(ToCondition(S("true")));
    EXPECT_TRUE(ToCondition(D(0.1)));
    EXPECT_EQ(Eval([] { return Value(ToCondition(S("maybe"))); }), "Error 13");
}

} // namespace
