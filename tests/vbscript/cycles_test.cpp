// Reference cycles a script leaves behind are freed when the engine goes:
// a host object placed inside the cycle is released with it.
#include "automation/dispatch_object.h"
#include "tests/vbscript/script_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wdl::vbs::testing {
namespace {

using namespace automation;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char* kRing = "20000";
#else
constexpr const char* kRing = "100000";
#endif

// Counts calls of Hit (from Class_Terminate); its own release shows that
// whatever held it was freed.
class Probe : public DispatchObject {
  public:
    Probe() : DispatchObject("Probe") {
        AddMethod(1, "Hit", [this](Args&, Variant&) {
            ++hits;
            return S_OK;
        });
    }
    int hits = 0;
};

const char* const kNode = "Class Node\n  Public other, p\nEnd Class\n";

std::string Replaced(std::string s, const std::string& key, const std::string& value) {
    for (size_t p; (p = s.find(key)) != std::string::npos;)
        s.replace(p, key.size(), value);
    return s;
}

TEST(Cycles, AreFreedWhenTheEngineGoes) {
    const std::string scripts[] = {
        // Two objects holding each other.
        "Set a = New Node: Set b = New Node\n"
        "Set a.other = b: Set b.other = a: Set b.p = Probe",
        // An object holding itself, the script's variables cleared.
        "Set a = New Node: Set a.other = a: Set a.p = Probe: Set a = Nothing",
        // A dictionary holding itself.
        "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"me\", d: d.Add \"p\", Probe",
        // An object as a dictionary's key, holding the dictionary.
        "Set d = CreateObject(\"Scripting.Dictionary\"): Set a = New Node\n"
        "Set a.other = d: d.Add a, Probe",
        // An array in an object's field (nested in another array) that holds the object.
        "Set a = New Node: a.other = Array(Array(a), Probe): Set a = Nothing",
        // A dictionary and an object through an array in the dictionary.
        "Set d = CreateObject(\"Scripting.Dictionary\"): Set a = New Node\n"
        "d.Add 1, Array(a): Set a.other = d: Set a.p = Probe",
        // A ring too long to free by recursion.
        "Set first = New Node: Set first.p = Probe: Set last = first\n"
        "For i = 2 To @RING@: Set n = New Node: Set n.other = last: Set last = n: Next\n"
        "Set first.other = last: Set first = Nothing: Set last = Nothing: Set n = Nothing",
    };
    for (const std::string& body : scripts) {
        std::string script = kNode + Replaced(body, "@RING@", kRing);
        std::weak_ptr<Probe> watched;
        {
            auto probe = std::make_shared<Probe>();
            watched = probe;
            Engine e;
            e.AddObject("Probe", probe);
            probe.reset();
            ASSERT_TRUE(e.Execute(script)) << script << "\n" << ShowError(e.LastError());
            EXPECT_FALSE(watched.expired()) << script;
        }
        EXPECT_TRUE(watched.expired()) << "left in a cycle:\n" << script;
    }
}

// As in VBScript, an object freed only because the engine went has no
// Class_Terminate run; one let go of normally has.
TEST(Cycles, ClassTerminateRunsOnlyForObjectsOutsideCycles) {
    auto probe = std::make_shared<Probe>();
    {
        Engine e;
        e.AddObject("Probe", probe);
        ASSERT_TRUE(e.Execute(R"(
Class T
    Public other
    Private Sub Class_Terminate
        Probe.Hit
    End Sub
End Class
Set a = New T: Set b = New T: Set a.other = b: Set b.other = a
Set plain = New T
)"));
    }
    EXPECT_EQ(probe->hits, 1);
}

// What the host still holds keeps all it reaches, cycles included.
TEST(Cycles, ValuesTheHostHoldsStayWhole) {
    auto probe = std::make_shared<Probe>();
    Value d;
    {
        Engine e;
        e.AddObject("Probe", probe);
        ASSERT_TRUE(e.Execute(std::string(kNode) +
                              "Set d = CreateObject(\"Scripting.Dictionary\")\n"
                              "Set a = New Node: Set a.other = d: Set a.p = Probe\n"
                              "d.Add \"me\", d: d.Add \"a\", a"));
        ASSERT_TRUE(e.GetGlobal("d", d));
    }
    std::vector<Value> none;
    Value count;
    ASSERT_EQ(InvokeByName(*d.dispatch(), "Count", DISPATCH_PROPERTYGET, none, &count), S_OK);
    EXPECT_EQ(Show(count), "Long:2");
    EXPECT_EQ(probe.use_count(), 2); // and the object in the dictionary still holds the probe
    // The host breaks the cycle it holds.
    ASSERT_EQ(InvokeByName(*d.dispatch(), "RemoveAll", DISPATCH_METHOD, none, nullptr), S_OK);
    d = Value();
    EXPECT_EQ(probe.use_count(), 1);
}

} // namespace
} // namespace wdl::vbs::testing
