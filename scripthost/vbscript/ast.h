// The compiled form of a script: a tree of expression and statement nodes
// whose names are bound, once after parsing, to variable slots (procedure
// locals, fields of the current object, global entries). Running the tree does
// no name lookups for variables or procedures.
#pragma once

#include "scripthost/vbscript/builtin.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace wdl::vbs {

class Interp;
class ScriptObject;
struct Frame;
struct Proc;
struct ClassDef;

struct Pos {
    int line = 0, col = 0;
};

// How control leaves a statement.
enum class Flow : uint8_t { Normal, ExitDo, ExitFor, ExitProc };

// ---- names --------------------------------------------------------------

// One global name: variable, constant, procedure, class, built-in function
// or named object. Entries live in a deque so that bindings may keep pointers.
struct Global {
    enum Kind : uint8_t { Undeclared, Variable, Constant, Procedure, Class, Builtin, EngineFn };
    std::string name;
    Kind kind = Undeclared;
    Value value;
    Proc* proc = nullptr;
    ClassDef* cls = nullptr;
    const BuiltinDef* builtin = nullptr;
    Value (*engineFn)(Interp&, Frame&, std::vector<Value>&) = nullptr;
};

// What a name in the source refers to, decided once after parsing.
struct Binding {
    enum Kind : uint8_t {
        Unbound,
        Local,    // frame.locals[index]
        RefParam, // *frame.refs[index]
        Field,    // frame.me->fields[index]
        Member,   // a procedure or property of the current object
        Global,   // *global
    };
    Kind kind = Unbound;
    bool strict = false; // Option Explicit: an undeclared global is an error
    int index = 0;
    wdl::vbs::Global* global = nullptr;
    struct ClassMember* member = nullptr;
};

// ---- expressions --------------------------------------------------------

struct Expr {
    Pos pos;
    int height = 1; // of the tree below, bounded so that evaluation stays shallow
    // What the hot paths may read without a virtual call: a literal's value,
    // a local variable's slot. Names and calls may also answer ref() and
    // element(); an argument of any other shape is passed as a value
    // straight away.
    enum Shape : uint8_t { Other, Lit, Binary, Name, Call };
    Shape shape = Other;
    bool mayRef() const { return shape >= Name; }
    virtual ~Expr() = default;
    virtual Value eval(Frame& f) = 0;
    // The value without copying when the expression is a variable; otherwise
    // evaluated into `tmp`.
    virtual const Value& peek(Frame& f, Value& tmp) {
        tmp = eval(f);
        return tmp;
    }
    // The variable itself when the expression names one (ByRef passing,
    // in-place updates); null otherwise.
    virtual Value* ref(Frame&) { return nullptr; }
    // The array element when the expression names one ("hosts(i)"), with
    // the evaluated indexes in `idx`; null otherwise. storeElement writes
    // to the element at those indexes again (a by-reference argument
    // coming back).
    virtual Value* element(Frame&, std::vector<Value>& /*idx*/) { return nullptr; }
    virtual void storeElement(Frame&, std::vector<Value>& /*idx*/, Value) {}
    virtual void assign(Frame& f, Value v, bool isSet);
    // Runs as a statement: calls discard their result.
    virtual void run(Frame& f) { eval(f); }
    virtual bool isNumericLiteral() const { return false; }
    virtual bool isConcat() const { return false; }
    // The expression as the condition of If/Do/While (Null is False).
    virtual bool test(Frame& f);
};
using ExprPtr = std::unique_ptr<Expr>;

// An argument list; a null entry is an omitted argument ("f a, , c").
using Args = std::vector<ExprPtr>;

// ---- statements ---------------------------------------------------------

struct Stmt {
    Pos pos;
    virtual ~Stmt() = default;
    virtual Flow exec(Frame& f) = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

// ---- procedures and classes ----------------------------------------------

struct Param {
    std::string name;
    bool byVal = false;
    bool isArray = false; // "a()"
};

struct Proc {
    enum Kind : uint8_t { Sub, Function, PropertyGet, PropertyLet, PropertySet };
    Kind kind = Sub;
    std::string name;
    std::vector<Param> params;
    std::vector<std::string> locals; // lower-case; params first, then the result, then Dims
    std::unordered_map<std::string, int> localIndex;
    int resultSlot = -1;
    Block body;
    ClassDef* cls = nullptr;
    bool isPublic = true;
    bool isDefault = false;
    bool optionExplicit = false;
    Pos pos;

    int addLocal(const std::string& lower) {
        auto it = localIndex.find(lower);
        if (it != localIndex.end()) return it->second;
        int i = int(locals.size());
        locals.push_back(lower);
        localIndex.emplace(lower, i);
        return i;
    }
};

struct ClassMember {
    std::string name;
    int field = -1; // variable member
    Proc* method = nullptr;
    Proc* get = nullptr;
    Proc* let = nullptr;
    Proc* set = nullptr;
    bool isPublic = true;
    int32_t dispid = 0;
    std::vector<ExprPtr>* fieldDims = nullptr; // "Public a(10)"
};

struct ClassDef {
    std::string name;
    std::vector<std::string> fieldNames;
    std::vector<std::vector<int32_t>> fieldDims; // fixed arrays declared as fields
    std::unordered_map<std::string, std::unique_ptr<ClassMember>> members; // lower-case
    std::vector<ClassMember*> byDispid;                                    // dispid - 1
    ClassMember* defaultMember = nullptr;
    Proc* initialize = nullptr;
    Proc* terminate = nullptr;
};

// One compiled piece of source (a script, or the text given to Execute).
struct Unit {
    Block code; // global code
    std::vector<std::unique_ptr<Proc>> procs;
    std::vector<std::unique_ptr<ClassDef>> classes;
    std::vector<std::unique_ptr<Expr>> keep; // nodes owned outside the tree
};

} // namespace wdl::vbs
