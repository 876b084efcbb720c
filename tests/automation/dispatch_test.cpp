/*
 * Registers a test class, Counter, under one class id and two program ids, creates it through
 * CreateObject by each of those names, and calls its members through InvokeByName with names in a
 * different case from the ones registered. The tests expect failures such as unknown classes,
 * unknown members, bad arguments and a throwing member to come back as result codes, with
 * ExcepInfo carrying the description. A final test checks Variant conversions and SafeArray
 * offsets.
 */
#include "automation/class_registry.h"
#include "automation/dispatch_object.h"

#include <gtest/gtest.h>

using namespace wdl::automation;

namespace {

class Counter : public DispatchObject {
  public:
    Counter() : DispatchObject("Counter") {
        // The setter goes through ToLong, so a string such as "41" is stored as the number 41.
        AddProperty(
            1, "Value", [this](Variant& r) { return r = Variant(value_), S_OK; },
            [this](const Variant& v) { return ToLong(v, value_); });
        // Adds 1 when called with no argument. An argument that will not convert returns
        // DISP_E_TYPEMISMATCH before value_ changes.
        AddMethod(2, "Add", [this](Args& a, Variant& r) {
            int32_t n = 1;
            if (!a.empty() && FAILED(ToLong(a[0], n))) return DISP_E_TYPEMISMATCH;
            value_ += n;
            r = Variant(value_);
            return S_OK;
        });
        // The error test expects Fail to turn into DISP_E_EXCEPTION, with "boom" in the caller's
        // ExcepInfo description.
        AddMethod(3, "Boom", [this](Args&, Variant&) { return Fail(5, "Counter", "boom"); });
    }

  private:
    int32_t value_ = 0;
};

// A namespace-scope object, so the class is registered before any test runs. The factory builds a
// new Counter for each CreateObject.
ClassRegistration reg({"{11111111-2222-3333-4444-555555555555}", "Test.Counter.1", "Test.Counter",
                       "Counter Class", [] { return std::make_shared<Counter>(); }});

} // namespace

// Each name yields a fresh object, so every pass sets 41 and then reads 42 from the argument-less
// Add.
TEST(Automation, CreateByEveryNameAndCallByName) {
    for (const char* name :
         {"Test.Counter", "test.counter.1", "{11111111-2222-3333-4444-555555555555}"}) {
        DispatchPtr obj;
        ASSERT_EQ(CreateObject(name, obj), S_OK) << name;
        std::vector<Variant> args{Variant("41")};
        ASSERT_EQ(InvokeByName(*obj, "value", DISPATCH_PROPERTYPUT, args, nullptr), S_OK);
        Variant r;
        std::vector<Variant> none;
        ASSERT_EQ(InvokeByName(*obj, "ADD", DISPATCH_METHOD, none, &r), S_OK);
        EXPECT_EQ(r.type(), VT_I4);
        EXPECT_EQ(r.integer(), 42);
        EXPECT_EQ(obj->TypeName(), "Counter");
    }
}

TEST(Automation, ErrorsAreResults) {
    DispatchPtr obj;
    EXPECT_EQ(CreateObject("No.Such.Class", obj), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(CreateObject("Test.Counter", obj), S_OK);
    std::vector<Variant> args;
    EXPECT_EQ(InvokeByName(*obj, "Nothing", DISPATCH_METHOD, args, nullptr), DISP_E_UNKNOWNNAME);
    ExcepInfo ex;
    EXPECT_EQ(InvokeByName(*obj, "Boom", DISPATCH_METHOD, args, nullptr, &ex), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.description, "boom");
    std::vector<Variant> bad{Variant("x")};
    EXPECT_EQ(InvokeByName(*obj, "Add", DISPATCH_METHOD, bad, nullptr), DISP_E_TYPEMISMATCH);
}

TEST(Automation, Conversions) {
    std::string s;
    int32_t l;
    double d;
    EXPECT_EQ(ToString(Variant(true), s), S_OK);
    EXPECT_EQ(s, "True");
    // 12500 comes back as "1.25", so the currency value is stored scaled by 10000.
    EXPECT_EQ(ToString(Variant::Currency(12500), s), S_OK);
    EXPECT_EQ(s, "1.25");
    EXPECT_EQ(ToLong(Variant(" 2.5 "), l), S_OK);
    EXPECT_EQ(l, 2); // banker's rounding
    EXPECT_EQ(ToLong(Variant(3e10), l), DISP_E_OVERFLOW);
    EXPECT_EQ(ToDouble(Variant("12abc"), d), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ToString(Variant::Null(), s), DISP_E_TYPEMISMATCH);
    auto a = std::make_shared<SafeArray>();
    a->bounds = {{0, 2}, {1, 3}};
    a->data.resize(6);
    // With bounds {0,2} and {1,3} and six elements, the expected results fit lower bound plus
    // count, with the first index fastest: {1,1} gives 1+0*2=1, {0,3} gives 0+2*2=4, and {2,1} is
    // past the first dimension's two elements, so -1.
    EXPECT_EQ(a->Offset({1, 1}), 1);
    EXPECT_EQ(a->Offset({0, 3}), 4);
    EXPECT_EQ(a->Offset({2, 1}), -1);
}
