// The engine as the host uses it: calling procedures, named objects,
// globals, and the limits that keep a script from hurting the process.
#include "automation/dispatch_object.h"
#include "tests/vbscript/script_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <pthread.h>
#include <thread>

namespace wdl::vbs::testing {
namespace {

using namespace automation;

// A small collection object: Add, Count, Item(i), Fail, Keep/Kept, For Each.
class Bag : public DispatchObject {
  public:
    // Members are registered by DISPID. Item sits at DISPID 0, the default member, so Bag(1) in a
    // script reads the same thing as Bag.Item(1).
    Bag() : DispatchObject("Bag") {
        AddMethod(1, "Add", [this](Args& a, Variant&) {
            // Add takes exactly one argument; any other count is refused before items changes.
            if (a.size() != 1) return DISP_E_BADPARAMCOUNT;
            items.push_back(a[0]);
            return S_OK;
        });
        AddProperty(2, "Count", [this](Variant& r) {
            r = Variant(int32_t(items.size()));
            return S_OK;
        });
        AddIndexedProperty(0, "Item", [this](Args& a, Variant& r) {
            int32_t i = 0;
            // Indexes are zero-based. A wrong argument count, a value ToLong cannot convert, a
            // negative index and one past the end all give DISP_E_BADINDEX.
            if (a.size() != 1 || FAILED(ToLong(a[0], i)) || i < 0 || size_t(i) >= items.size())
                return DISP_E_BADINDEX;
            r = items[size_t(i)];
            return S_OK;
        });
        AddMethod(3, "Fail", [this](Args&, Variant&) {
            // The script sees only the low part, 1234, as Err.Number, with "Bag" as Err.Source.
            return Fail(int32_t(0x800A0000 | 1234), "Bag", "the bag failed");
        });
        // Keep holds its argument so the host can inspect a script object after Execute returns.
        AddMethod(4, "Keep", [this](Args& a, Variant&) {
            if (a.size() != 1) return DISP_E_BADPARAMCOUNT;
            kept = a[0];
            return S_OK;
        });
    }
    // For Each over the object runs on this vector copy of items.
    HRESULT Enumerate(std::vector<Variant>& out) override {
        out = items;
        return S_OK;
    }
    std::vector<Variant> items;
    Variant kept;
};

// Call writes ByRef parameters back into the args vector and leaves ByVal ones alone. args[1]
// starts as a 32-bit Long and stays 80; args[2] starts as an Integer, and count + 1 keeps it an
// Integer.
TEST(Engine, CallsProceduresWithByRefArguments) {
    Engine e;
    ASSERT_TRUE(e.Execute(R"(
Dim EXPLANATION
Function Check(host, ByVal port, count)
    count = count + 1
    port = 0
    EXPLANATION = "checked " & host
    Check = True
End Function
Sub Nothing_returned()
End Sub
)"));
    // Procedure lookup ignores case and does not match a global variable.
    EXPECT_TRUE(e.HasProcedure("check"));
    EXPECT_FALSE(e.HasProcedure("EXPLANATION"));
    std::vector<Value> args{Value("a"), Value(int32_t(80)), Value(int16_t(1))};
    Value result;
    ASSERT_TRUE(e.Call("Check", args, &result));
    EXPECT_EQ(Show(result), "Boolean:True");
    EXPECT_EQ(Show(args[1]), "Long:80");   // ByVal
    EXPECT_EQ(Show(args[2]), "Integer:2"); // ByRef
    Value expl;
    ASSERT_TRUE(e.GetGlobal("explanation", expl));
    EXPECT_EQ(Show(expl), "String:checked a");

    std::vector<Value> none;
    EXPECT_TRUE(e.Call("Nothing_returned", none, &result));
    EXPECT_EQ(Show(result), "Empty");
    // An unknown procedure gives 13, and a call with the wrong number of arguments gives 450.
    EXPECT_FALSE(e.Call("Missing", none, &result));
    EXPECT_EQ(e.LastError().number, 13);
    EXPECT_FALSE(e.Call("Check", none, &result));
    EXPECT_EQ(e.LastError().number, 450);

    EXPECT_TRUE(e.SetGlobal("EXPLANATION", Value("set")));
    ASSERT_TRUE(e.GetGlobal("EXPLANATION", expl));
    EXPECT_EQ(Show(expl), "String:set");
    // SetGlobal sets variables but refuses a procedure's name.
    EXPECT_FALSE(e.SetGlobal("Check", Value(1)));
}

// Load compiles a text and registers its procedures; Run then runs the global code of every loaded
// text in order. So x = 1 runs before r = Later(), and Later returns 2. The second argument of
// Load is the line number of the text's first line.
TEST(Engine, LoadedProceduresAreVisibleBeforeGlobalCodeRuns) {
    Engine e;
    ASSERT_TRUE(e.Load("x = 1\nFunction Later(): Later = x + 1: End Function"));
    ASSERT_TRUE(e.Load("r = Later()", 10));
    ASSERT_TRUE(e.Run());
    Value r;
    ASSERT_TRUE(e.GetGlobal("r", r));
    EXPECT_EQ(Show(r), "Integer:2");
    // A text with a syntax error adds nothing; the engine stays usable.
    EXPECT_FALSE(e.Load("Function Broken(\nr = 5"));
    EXPECT_FALSE(e.HasProcedure("Broken"));
    ASSERT_TRUE(e.Execute("r = r + 1"));
    ASSERT_TRUE(e.GetGlobal("r", r));
    EXPECT_EQ(Show(r), "Integer:3");
    // Lines of a later text are numbered from its first line.
    EXPECT_FALSE(e.Load("x = 1\nx = (", 20));
    EXPECT_EQ(e.LastError().line, 21);
}

// The script reaches Bag only through its dispatch members. An unknown member gives 438, and
// assigning to a named object gives 501.
TEST(Engine, NamedObjectsGoThroughTheDispatchInterface) {
    auto bag = std::make_shared<Bag>();
    Engine e;
    e.AddObject("Bag", bag);
    ASSERT_TRUE(e.Execute(R"(
Class Probe
    Public Value
End Class
Bag.Add 1
Bag.Add "two"
Bag.Add Array(3)
total = ""
For Each item In Bag
    If IsArray(item) Then total = total & "[" & item(0) & "]" Else total = total & item
Next
r = Bag.Count & ":" & total & ":" & Bag(1) & Bag.Item(0)
Set p = New Probe
p.Value = 42
Bag.Keep p
On Error Resume Next
Bag.Fail
failure = Err.Number & "|" & Err.Source & "|" & Err.Description
Err.Clear
Bag.Nope
missing = Err.Number
Set Bag = Nothing
reassign = Err.Number
)")) << ShowError(e.LastError());
    Value v;
    ASSERT_TRUE(e.GetGlobal("r", v));
    // The expected value is Count 3, then the For Each output "1two[3]", then Bag(1) "two" and
    // Bag.Item(0) "1".
    EXPECT_EQ(Show(v), "String:3:1two[3]:two1");
    ASSERT_TRUE(e.GetGlobal("failure", v));
    EXPECT_EQ(Show(v), "String:1234|Bag|the bag failed");
    ASSERT_TRUE(e.GetGlobal("missing", v));
    EXPECT_EQ(Show(v), "Long:438");
    ASSERT_TRUE(e.GetGlobal("reassign", v));
    EXPECT_EQ(Show(v), "Long:501");

    // The script object handed to the component is an automation object.
    ASSERT_TRUE(bag->kept.isObject());
    std::vector<Variant> noArgs;
    Variant value;
    ASSERT_EQ(InvokeByName(*bag->kept.dispatch(), "value", DISPATCH_PROPERTYGET, noArgs, &value),
              S_OK);
    EXPECT_EQ(Show(value), "Integer:42");
    std::vector<Variant> put{Variant(int16_t(7))};
    ASSERT_EQ(InvokeByName(*bag->kept.dispatch(), "Value", DISPATCH_PROPERTYPUT, put, nullptr), S_OK);
    ASSERT_EQ(InvokeByName(*bag->kept.dispatch(), "Value", DISPATCH_PROPERTYGET, noArgs, &value),
              S_OK);
    EXPECT_EQ(Show(value), "Integer:7");
    DISPID id;
    EXPECT_EQ(bag->kept.dispatch()->GetIDsOfNames("Other", id), DISP_E_UNKNOWNNAME);
}

// Character positions are 1-based, so the two leading spaces put Bag.Fail at column 3. Errors
// raised while running have compile false.
TEST(Engine, RuntimeErrorsCarrySourceDescriptionAndPosition) {
    auto bag = std::make_shared<Bag>();
    Engine e;
    e.AddObject("Bag", bag);
    EXPECT_FALSE(e.Execute("x = 1\n  Bag.Fail"));
    const EngineError& err = e.LastError();
    EXPECT_EQ(err.number, 1234);
    EXPECT_EQ(err.source, "Bag");
    EXPECT_EQ(err.description, "the bag failed");
    EXPECT_EQ(err.line, 2);
    EXPECT_EQ(err.character, 3);
    EXPECT_FALSE(err.compile);

    EXPECT_FALSE(e.Execute("y = CLng(\"x\")"));
    EXPECT_EQ(e.LastError().number, 13);
    // Errors from the language's own functions carry this fixed source text.
    EXPECT_EQ(e.LastError().source, "Microsoft VBScript runtime error");
}

// An empty loop, a loop under Resume Next, a long For and a loop of nested calls must each stop at
// the 100 ms deadline with timedOut set and a line recorded; Resume Next must not swallow the
// stop. The 30-second bound only checks that the stop happened.
TEST(Engine, DeadlineStopsEndlessLoopsEvenUnderResumeNext) {
    for (const char* script : {"Do\nLoop", "On Error Resume Next\nDo: x = x + 1: Loop",
                               "For i = 1 To 2000000000: Next",
                               "Sub S: S2: End Sub\nSub S2: S3: End Sub\nSub S3: End Sub\nDo: S: Loop"}) {
        Engine e;
        e.SetTimeout(std::chrono::milliseconds(100));
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(e.Execute(script)) << script;
        EXPECT_TRUE(e.LastError().timedOut) << script;
        EXPECT_GT(e.LastError().line, 0) << script;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    }
}

// Interrupt is called from a second thread while Execute runs. The nested quantifier on 40 a's
// followed by b backtracks at length, so the stop has to reach into the match itself. The thread
// is joined after Execute because it captures e by reference.
TEST(Engine, InterruptFromAnotherThread) {
    const char* scripts[] = {
        "Do: Loop",
        // One match that backtracks for 20 million steps unless stopped.
        "Set re = New RegExp: re.Pattern = \"^(a+)+$\"\nr = re.Test(String(40, \"a\") & \"b\")",
    };
    for (const char* script : scripts) {
        Engine e;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            e.Interrupt();
        });
        EXPECT_FALSE(e.Execute(script)) << script;
        stopper.join();
        EXPECT_TRUE(e.LastError().timedOut) << script << "\n" << ShowError(e.LastError());
    }
}

// A named object that stops the script from inside a call, as WScript.Quit does.
class Quitter : public DispatchObject {
  public:
    // The lambda holds a reference to the engine, so the Quitter must not be called after that
    // engine is gone.
    explicit Quitter(Engine& e) : DispatchObject("Quitter") {
        AddMethod(1, "Quit", [&e](Args&, Variant&) {
            e.Interrupt();
            return S_OK;
        });
    }
};

TEST(Engine, InterruptFromANamedObjectStopsAtTheNextStatement) {
    Engine e;
    e.AddObject("Q", std::make_shared<Quitter>(e));
    EXPECT_FALSE(e.Execute("Sub S\n  On Error Resume Next\n  Q.Quit\n  after = 1\nEnd Sub\nS\nafter = 2"));
    EXPECT_TRUE(e.LastError().timedOut);
    EXPECT_EQ(e.LastError().line, 4);
    Value after;
    EXPECT_FALSE(e.GetGlobal("after", after) && !after.isEmpty());
}

// Unbounded recursion ends with error 28. On a thread with a 512 KiB stack and the call depth
// limit raised to 1,000,000, the depth limit cannot fire first, so the native stack guard has to
// report "Out of stack space".
TEST(Engine, DeepRecursionIsAnErrorNotACrash) {
    const char* script = "Function R(n): R = R(n + 1) + 1: End Function\nr = R(1)";
    EXPECT_EQ(RunScript(script).substr(0, 9), "error 28 ");

    // The native stack guard holds on a thread with a small stack.
    std::string result;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t t;
    struct Ctx {
        const char* script;
        std::string* out;
    } ctx{script, &result};
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // needs; the script and result travel through Ctx.
    ASSERT_EQ(pthread_create(
                  &t, &attr,
                  [](void* p) -> void* {
                      auto* c = static_cast<Ctx*>(p);
                      Engine e;
                      e.SetMaxCallDepth(1000000);
                      e.Execute(c->script);
                      *c->out = ShowError(e.LastError());
                      return nullptr;
                  },
                  &ctx),
              0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result.substr(0, 9), "error 28 ");
    EXPECT_NE(result.find("Out of stack space"), std::string::npos) << result;
}

// A deeply nested expression is refused when compiled, however it is built:
// evaluating and freeing it would take a native frame per level. The member
// and index chains were found by fuzzing: 200,000 links overflowed the stack
// when the tree was freed.
TEST(Engine, DeepExpressionsAreRefusedWhenCompiled) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // Each script nests past the compiler's limit: 5000 parentheses, 5000 additions, or chains of
    // 100,000 to 200,000 member and index links. Each must be refused with 1001 before it runs.
    const std::string scripts[] = {
        "r = " + repeat("(", 5000) + "1" + repeat(")", 5000),
        "r = 1" + repeat(" + 1", 5000),
        "r = a" + repeat(".b", 200000),
        "Dim a(1)\nr = a" + repeat("(0)", 200000),
        "Set x = Nothing\nx" + repeat(".b", 200000) + " = 1",
        "With x\n  r = " + repeat(".b", 200000) + "\nEnd With",
        "r = f(1)" + repeat("(0).b", 100000),
    };
    for (const std::string& script : scripts)
        EXPECT_EQ(RunScript(script).substr(0, 11), "error 1001 ") << script.substr(0, 40);
    // Chains of an ordinary length still compile and run.
    EXPECT_EQ(RunScript("Dim a(1)\na(0) = Array(Array(7))\nr = a(0)(0)(0)"), "Integer:7");
}

// With the limit at 1 << 20 = 1,048,576, every loop that keeps doubling or appending to a string
// must end in error 7 (out of memory) rather than grow without bound. Under the same setting,
// ReDim of a 100,000,001-element array also fails with 7.
TEST(Engine, HugeStringsEndAsOutOfMemory) {
    for (const char* script : {"s = \"x\": Do: s = s & s: Loop", "Do: s = s & \"xxxxxxxx\": Loop",
                               "s = \"x\": Do: s = s + s: Loop", "s = \"x\": Do: t = s & s: s = t: Loop"}) {
        Engine e;
        e.SetMaxStringLength(1 << 20);
        EXPECT_FALSE(e.Execute(script)) << script;
        EXPECT_EQ(e.LastError().number, 7) << script;
    }
    Engine e;
    e.SetMaxStringLength(1 << 20);
    EXPECT_FALSE(e.Execute("ReDim a(100000000)"));
    EXPECT_EQ(e.LastError().number, 7);
}

// Setting other to Nothing runs its Class_Terminate at once, adding the first item. The object in
// keep is terminated only when the engine is destroyed, which adds the second item.
TEST(Engine, ClassTerminateRunsWhenTheEngineGoesAway) {
    auto bag = std::make_shared<Bag>();
    {
        Engine e;
        e.AddObject("Bag", bag);
        ASSERT_TRUE(e.Execute(R"(
Class T
    Private Sub Class_Terminate
        Bag.Add "terminated"
    End Sub
End Class
Set keep = New T
Set other = New T
Set other = Nothing
)"));
        EXPECT_EQ(bag->items.size(), 1u);
    }
    ASSERT_EQ(bag->items.size(), 2u);
    EXPECT_EQ(Show(bag->items[1]), "String:terminated");
}

} // namespace
} // namespace wdl::vbs::testing
