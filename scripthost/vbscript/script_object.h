// Instances of script classes. They are automation objects, so that built-in
// objects and components can hold and call them like any other; the engine
// itself calls their members directly, with by-reference arguments.
#pragma once

#include "automation/dispatch.h"
#include "scripthost/vbscript/ast.h"
#include "scripthost/vbscript/reference_cycles.h"

#include <memory>

namespace wdl::vbs {

class ScriptObject : public automation::IDispatch,
                     public ValueHolder,
                     public std::enable_shared_from_this<ScriptObject> {
  public:
    ScriptObject(Interp& in, ClassDef& cls);
    ~ScriptObject() override;

    automation::HRESULT GetIDsOfNames(const std::string& name, automation::DISPID& id) override;
    automation::HRESULT Invoke(automation::DISPID id, uint16_t flags, std::vector<Value>& args,
                               Value* result, automation::ExcepInfo* excep) override;
    std::string TypeName() const override { return typeName_; }

    void ForEachValue(void (*visit)(const Value&, void*), void* context) const override;
    void TakeValues(std::vector<Value>& out) override;

    // Me: a strong reference, or a borrowed one while Class_Terminate runs.
    automation::DispatchPtr self();

    Interp& in;
    ClassDef& cls;
    std::vector<Value> fields;

  private:
    std::shared_ptr<bool> alive_;
    std::string typeName_;
};

// Member access on a script object. `argv` are argument values (pointers, so
// by-reference parameters write back); `flags` are automation dispatch flags.
Value InvokeScriptMember(ScriptObject& obj, ClassMember& m, uint16_t flags, Value* const* argv,
                         size_t argc, bool fromOutside);

} // namespace wdl::vbs
