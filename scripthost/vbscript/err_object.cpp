// The Err object: the state of the last error trapped by On Error Resume
// Next, and Raise/Clear. Number is its default member.
#include "scripthost/vbscript/engine_objects.h"
#include "scripthost/vbscript/operators.h"

namespace wdl::vbs {

using namespace automation;

namespace {

// Number is 0, the Automation DISPID_VALUE, so using the Err object's default member reads or
// writes Number.
enum : DISPID { kNumber = 0, kDescription = 1, kSource = 2, kRaise = 3, kClear = 4,
                kHelpFile = 5, kHelpContext = 6 };

class ErrObject : public IDispatch {
  public:
    explicit ErrObject(Interp& in) : in_(in) {}

    HRESULT GetIDsOfNames(const std::string& name, DISPID& id) override {
        static const std::pair<const char*, DISPID> names[] = {
            {"number", kNumber}, {"description", kDescription}, {"source", kSource},
            {"raise", kRaise},   {"clear", kClear},             {"helpfile", kHelpFile},
            {"helpcontext", kHelpContext}};
        // Member names are matched after lowering, so "NUMBER" and "Number" both give kNumber; the
        // search is a linear pass over the seven names.
        std::string lower = Lowered(name);
        for (auto& [n, i] : names) {
            if (lower == n) {
                id = i;
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, uint16_t flags, std::vector<Value>& args, Value* result,
                   ExcepInfo*) override {
        Value out;
        // Either put flag counts as a write, so a Set on Err.Number behaves like a plain
        // assignment.
        bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        // All members read and write the interpreter's err state, so every ErrObject made for the
        // same Interp sees the same values.
        ErrState& e = in_.err;
        switch (id) {
        case kNumber:
            if (put) {
                if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
                e.number = ToLong(args[0]);
            } else {
                if (!args.empty()) return DISP_E_BADPARAMCOUNT;
                out = Value(int32_t(e.number));
            }
            break;
        case kDescription:
        case kSource:
        case kHelpFile: {
            std::string& field =
                id == kDescription ? e.description : id == kSource ? e.source : e.helpFile;
            if (put) {
                if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
                field = ToStr(args[0]);
            } else {
                out = Value(field);
            }
            break;
        }
        case kHelpContext:
            if (put) {
                if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
                e.helpContext = ToLong(args[0]);
            } else {
                out = Value(int32_t(e.helpContext));
            }
            break;
        case kClear:
            // Clear checks no argument count; any arguments are ignored.
            in_.clearErr();
            break;
        case kRaise: {
            // Raise takes the number and up to four optional arguments in order: source,
            // description, help file, help context; missing ones are skipped.
            if (args.empty() || args.size() > 5) return DISP_E_BADPARAMCOUNT;
            ScriptError se;
            se.number = ToLong(args[0]);
            // A number of 0 raises error 5 instead of an error 0.
            if (se.number == 0) Raise(5); // no error to raise
            // The help file and context go onto the interpreter, not into the ScriptError, and are
            // reset to empty and 0 on every Raise so values from an earlier Raise never carry
            // over.
            in_.raisedHelpFile =
                args.size() > 3 && !args[3].isMissing() ? ToStr(args[3]) : std::string();
            in_.raisedHelpContext = args.size() > 4 && !args[4].isMissing() ? ToLong(args[4]) : 0;
            if (args.size() > 1 && !args[1].isMissing()) se.source = ToStr(args[1]);
            if (args.size() > 2 && !args[2].isMissing()) se.description = ToStr(args[2]);
            if (se.description.empty()) {
                // Numbers the language does not know read "Unknown runtime error".
                se.description = ErrorText(se.number);
            }
            // Raise never returns normally: the ScriptError unwinds through Invoke to the caller.
            throw se;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        if (result) *result = std::move(out);
        return S_OK;
    }

    std::string TypeName() const override { return "ErrObject"; }

  private:
    Interp& in_;
};

} // namespace

DispatchPtr MakeErrObject(Interp& in) {
    return std::make_shared<ErrObject>(in);
}

} // namespace wdl::vbs
