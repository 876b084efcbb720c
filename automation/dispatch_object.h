// A base for component objects: members are declared once in a table (name,
// dispatch identifier, getter, putter, method) and the dispatch interface is
// served from it.
#pragma once

#include "automation/dispatch.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wdl::automation {

class DispatchObject : public IDispatch {
  public:
    using Args = std::vector<Variant>;
    using Getter = std::function<HRESULT(Variant& result)>;
    using Putter = std::function<HRESULT(const Variant& value)>;
    // Indexed properties and methods get all arguments.
    using Method = std::function<HRESULT(Args& args, Variant& result)>;

    explicit DispatchObject(std::string typeName) : typeName_(std::move(typeName)) {}

    HRESULT GetIDsOfNames(const std::string& name, DISPID& id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, Args& args, Variant* result,
                   ExcepInfo* excep) override;
    std::string TypeName() const override { return typeName_; }

  protected:
    void AddProperty(DISPID id, const std::string& name, Getter get, Putter put = nullptr);
    // A property with arguments (Item(key)): get receives the index
    // arguments, put receives them followed by the value.
    void AddIndexedProperty(DISPID id, const std::string& name, Method get, Method put = nullptr);
    void AddMethod(DISPID id, const std::string& name, Method call);
    // Raises DISP_E_EXCEPTION with a description from a method body.
    HRESULT Fail(int32_t scode, const std::string& source, const std::string& description);

  private:
    struct Member {
        std::string name;
        Getter get;
        Putter put;
        Method indexedGet, indexedPut, call;
    };
    Member& member(DISPID id, const std::string& name);
    std::string typeName_;
    std::map<DISPID, Member> members_;
    std::map<std::string, DISPID> ids_; // lower-case name -> id
    ExcepInfo pending_;
    bool hasPending_ = false;
};

} // namespace wdl::automation
