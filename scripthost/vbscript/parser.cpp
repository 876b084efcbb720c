/*
 * Turns a token vector into a syntax tree (a Unit of statements, procedures and classes) by
 * recursive descent, with one Parser per call of ParseProgram or ParseExpression. The Parser
 * advances an index through the tokens. It keeps the enclosing procedure, class and With depth in
 * proc_, cls_ and withDepth_, saving and restoring them around procedure and class bodies. Names
 * are not resolved here: each NameNode, CallNode and NewNode records its binding slot in r_.names,
 * along with the procedure and class it appeared in, for a later pass. NestGuard and node heights
 * keep recursion bounded. Every syntax failure throws SyntaxError at the current token.
 */
#include "scripthost/vbscript/parser.h"

#include "scripthost/vbscript/nodes.h"

#include <algorithm>
#include <unordered_set>

namespace wdl::vbs {

namespace {

// Words that cannot name a variable or procedure.
const std::unordered_set<std::string>& reserved() {
    // Built once, on the first call. All entries are lowercase, so callers look words up by
    // Token::lower and never by the raw text.
    static const std::unordered_set<std::string> words = {
        "and",  "byref",    "byval",  "call",    "case",   "class", "const",  "dim",
        "do",   "each",     "else",   "elseif",  "empty",  "end",   "eqv",    "erase",
        "exit", "false",    "for",    "function", "if",    "imp",   "in",     "is",
        "loop", "me",       "mod",    "new",     "next",   "not",   "nothing", "null",
        "on",   "option",   "or",     "preserve", "private", "public", "redim", "select",
        "set",  "sub",      "then",   "to",      "true",   "until", "wend",   "while",
        "with", "xor"};
    return words;
}

// Nesting deeper than this is refused, so that parsing and running a script
// stay within the native stack.
constexpr int kMaxNesting = 256;
// Operator chains ("a & b & c ...") deeper than this are refused likewise.
constexpr int kMaxHeight = 1000;

class Parser {
  public:
    // When the context names a procedure, the text runs inside that existing procedure. dynamic_
    // records this case: Dim then adds to globalVars instead of the procedure's locals, a Sub or
    // Class may be declared, and Exit Sub/Function is refused.
    Parser(const std::vector<Token>& toks, const ParseContext& ctx) : t_(toks) {
        r_.unit = std::make_unique<Unit>();
        proc_ = ctx.proc;
        cls_ = ctx.cls;
        withDepth_ = ctx.withDepth;
        dynamic_ = ctx.proc != nullptr;
    }

    // Each top-level class, procedure or statement must be followed by a statement end or by the
    // end of the tokens. Null statements, such as Option Explicit, are dropped.
    ParseResult program() {
        skipEos();
        while (!at(Tok::End)) {
            if (isWord("class")) {
                parseClass();
            } else if (startsProcedure()) {
                parseProcedure(nullptr);
            } else {
                auto s = statement();
                if (s) r_.unit->code.push_back(std::move(s));
            }
            endOfStatement();
        }
        return std::move(r_);
    }

    // Parses one expression with nothing but statement separators around it. The expression has no
    // statement to own it, so it is kept in unit->keep.
    ParseResult expressionOnly() {
        skipEos();
        auto e = expr();
        skipEos();
        if (!at(Tok::End)) fail(1025);
        r_.unit->keep.push_back(std::move(e));
        return std::move(r_);
    }

  private:
    // ---- token helpers ---------------------------------------------------

    const Token& cur() const { return t_[i_]; }
    // Clamped to the last token, so looking ahead past the end yields the final token instead of
    // reading outside the vector.
    const Token& peekTok(size_t n = 1) const { return t_[std::min(i_ + n, t_.size() - 1)]; }
    bool at(Tok k) const { return cur().kind == k; }
    // Bracketed names never match a keyword here, so "[end]" is treated as an ordinary name. The
    // comparison uses the lowercased text, which makes keywords case-insensitive.
    bool isWord(const char* w) const { return cur().kind == Tok::Name && !cur().bracketed && cur().lower == w; }
    bool isOp(const char* op) const { return cur().kind == Tok::Op && cur().text == op; }
    bool atEos() const { return at(Tok::EndOfStatement) || at(Tok::End); }
    // Never moves past the last token, so calling next() at the end is harmless and cur() keeps
    // returning the final token.
    void next() {
        if (i_ + 1 < t_.size()) ++i_;
    }
    bool acceptWord(const char* w) {
        if (!isWord(w)) return false;
        next();
        return true;
    }
    bool acceptOp(const char* op) {
        if (!isOp(op)) return false;
        next();
        return true;
    }
    // The error carries the line and column of the current token, so callers fail before consuming
    // the offending token.
    [[noreturn]] void fail(int32_t number) { throw SyntaxError{number, cur().line, cur().col, {}}; }
    void expectWord(const char* w, int32_t number) {
        if (!acceptWord(w)) fail(number);
    }
    void expectOp(const char* op, int32_t number) {
        if (!acceptOp(op)) fail(number);
    }
    void skipEos() {
        while (at(Tok::EndOfStatement))
            next();
    }
    // A statement must end here (or at the end of the text).
    void endOfStatement() {
        // At the end of the tokens no separator is needed. Otherwise at least one separator is
        // required, and any run of separators is skipped.
        if (at(Tok::End)) return;
        if (!at(Tok::EndOfStatement)) fail(1025);
        skipEos();
    }
    Pos pos() const { return {cur().line, cur().col}; }

    // An identifier that is not a keyword.
    std::string identifier() {
        // A bracketed name passes even when its text is a reserved word. An unbracketed reserved
        // word, or any token that is not a name, fails.
        if (!at(Tok::Name) || (!cur().bracketed && reserved().count(cur().lower))) fail(1010);
        std::string s = cur().text;
        next();
        return s;
    }
    // Any word, keywords included (member names after a dot).
    std::string memberName() {
        // After a dot, keywords are allowed as member names, so "obj.End" or "x.Class" parse.
        if (!at(Tok::Name)) fail(1010);
        std::string s = cur().text;
        next();
        return s;
    }

    static std::string lowered(const std::string& s) {
        std::string out(s);
        for (auto& c : out)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    // depth_ counts open nested constructs (blocks, expressions, chains, Not and sign prefixes).
    // Going beyond kMaxNesting fails, which bounds the recursion of this parser and of later walks
    // over the tree.
    void nest() {
        if (++depth_ > kMaxNesting) fail(1001);
    }
    // Scoped counter: the constructor raises depth_ and the destructor lowers it, so every return
    // path of a nested parse restores the depth.
    struct NestGuard {
        Parser& p;
        explicit NestGuard(Parser& pp) : p(pp) { p.nest(); }
        ~NestGuard() { --p.depth_; }
    };

    // Takes the position of the current token, so it must be called before the first token of the
    // construct is consumed.
    template <class T> std::unique_ptr<T> node() {
        auto n = std::make_unique<T>();
        n->pos = pos();
        return n;
    }

    // A name that turned out to be called with arguments; it was registered
    // shortly before its arguments, so the search from the back is short.
    void rebind(Binding* from, Binding* to) {
        // Searches from the newest entry backwards. It redirects the entry to the new node's slot
        // and marks it as a call. If no entry holds `from`, nothing changes.
        for (size_t k = r_.names.size(); k-- > 0;) {
            if (r_.names[k].b == from) {
                r_.names[k].b = to;
                r_.names[k].call = true;
                return;
            }
        }
    }

    // Stores a raw pointer into a node. It stays valid because nodes live on the heap behind
    // unique_ptr. Entries that point into discarded nodes must be removed, which simpleStatement
    // does by truncating r_.names.
    void bindLater(Binding* b, const std::string& lower, bool call) {
        r_.names.push_back({b, lower, proc_, cls_, call});
    }

    std::unique_ptr<NameNode> nameNode(const std::string& name, Pos p) {
        auto n = std::make_unique<NameNode>();
        n->pos = p;
        n->name = name;
        n->lower = lowered(name);
        bindLater(&n->b, n->lower, false);
        return n;
    }

    // ---- declarations ----------------------------------------------------

    bool startsProcedure() {
        // Pure lookahead: i_ is restored before returning. "Public Default Function f" and
        // "Private Property Let p" count as procedures. "Public x" and a bare "Property" without
        // Get/Let/Set do not.
        size_t save = i_;
        if (isWord("public") || isWord("private")) next();
        if (isWord("default")) next();
        bool yes = isWord("function") || isWord("sub");
        if (isWord("property")) {
            next();
            yes = isWord("get") || isWord("let") || isWord("set");
        }
        i_ = save;
        return yes;
    }

    // There are three destinations. A real procedure gets a local slot. A class body outside any
    // procedure adds nothing here, because parseClass records fields itself. Everything else,
    // including text run inside an existing procedure, goes to globalVars.
    void declareVariable(const std::string& lower) {
        if (proc_ && !dynamic_) {
            proc_->addLocal(lower);
        } else if (cls_ && !proc_) {
            // handled by the class parser
        } else {
            r_.globalVars.push_back(lower);
        }
    }

    // Dim a, b(3), c(): the plain names are declarations only; arrays with
    // bounds are created when the statement runs.
    StmtPtr parseDim() {
        // For "Dim a, b(3), c()", all three names are declared. Only b and c produce ArrayDecl
        // entries: b with one bound expression, c with none. A plain name gives no node, so a Dim
        // of only plain names runs as nothing but declarations.
        auto d = node<DimStmt>();
        do {
            Pos p = pos();
            std::string name = identifier();
            declareVariable(lowered(name));
            if (acceptOp("(")) {
                ArrayDecl a;
                if (!isOp(")")) {
                    do {
                        a.dims.push_back(expr());
                    } while (acceptOp(","));
                }
                expectOp(")", 1006);
                a.target = nameNode(name, p);
                d->arrays.push_back(std::move(a));
            }
        } while (acceptOp(","));
        return d;
    }

    // ReDim does not declare its names. Each one needs a parenthesised list with at least one
    // bound; "ReDim a()" fails at the ')' where an expression is expected.
    StmtPtr parseReDim() {
        auto d = node<ReDimStmt>();
        d->preserve = acceptWord("preserve");
        do {
            Pos p = pos();
            std::string name = identifier();
            ArrayDecl a;
            a.target = nameNode(name, p);
            expectOp("(", 1005);
            do {
                a.dims.push_back(expr());
            } while (acceptOp(","));
            expectOp(")", 1006);
            d->arrays.push_back(std::move(a));
        } while (acceptOp(","));
        return d;
    }

    // Global constants whose value parsed to a single Literal are also listed in globalConsts.
    // "Const N = -1" qualifies because signedExpr folds the sign into the literal. "Const N = 1 +
    // 1" does not, since it is a BinaryNode.
    StmtPtr parseConst() {
        auto c = node<ConstStmt>();
        do {
            Pos p = pos();
            std::string name = identifier();
            declareVariable(lowered(name));
            expectOp("=", 1011);
            auto value = expr();
            if (auto* lit = dynamic_cast<Literal*>(value.get()); lit && !proc_ && !cls_)
                r_.globalConsts.emplace_back(name, lit->v);
            c->items.emplace_back(nameNode(name, p), std::move(value));
        } while (acceptOp(","));
        return c;
    }

    // With no '(' there are no parameters. Each name may carry ByVal or ByRef, and only ByVal sets
    // a flag. A duplicate name fails at the duplicate's position. "a()" marks an array parameter.
    std::vector<Param> parseParams() {
        std::vector<Param> params;
        if (!acceptOp("(")) return params;
        if (acceptOp(")")) return params;
        do {
            Param prm;
            if (acceptWord("byval"))
                prm.byVal = true;
            else
                acceptWord("byref");
            Pos at = pos();
            prm.name = lowered(identifier());
            for (auto& other : params)
                if (other.name == prm.name) throw SyntaxError{1041, at.line, at.col, {}};
            if (acceptOp("(")) {
                expectOp(")", 1006);
                prm.isArray = true;
            }
            params.push_back(std::move(prm));
        } while (acceptOp(","));
        expectOp(")", 1006);
        return params;
    }

    // [Public|Private] [Default] Function|Sub|Property Get/Let/Set name(params)
    void parseProcedure(ClassDef* cls) {
        // Procedures cannot nest inside a real procedure, but can be declared in text run inside
        // one (dynamic_).
        if (proc_ && !dynamic_) fail(1024);
        auto p = std::make_unique<Proc>();
        p->pos = pos();
        if (acceptWord("private"))
            p->isPublic = false;
        else
            acceptWord("public");
        // Default is accepted only after Public or no visibility word, since Private clears
        // isPublic first.
        if (acceptWord("default")) {
            if (!p->isPublic) fail(1057);
            p->isDefault = true;
        }
        const char* endWord;
        int32_t endError;
        if (acceptWord("function")) {
            p->kind = Proc::Function;
            endWord = "function";
            endError = 1015;
        } else if (acceptWord("sub")) {
            p->kind = Proc::Sub;
            endWord = "sub";
            endError = 1016;
        } else {
            // Property is allowed only in a class body; cls is null for global procedures.
            expectWord("property", 1024);
            if (!cls) fail(1048);
            if (acceptWord("get"))
                p->kind = Proc::PropertyGet;
            else if (acceptWord("let"))
                p->kind = Proc::PropertyLet;
            else if (acceptWord("set"))
                p->kind = Proc::PropertySet;
            else
                fail(1049);
            endWord = "property";
            endError = 1050;
        }
        // In a class, Default may not be combined with Property Let or Property Set.
        if (p->isDefault && cls && p->kind != Proc::Function && p->kind != Proc::PropertyGet &&
            p->kind != Proc::Sub)
            fail(1058);
        p->name = identifier();
        p->params = parseParams();
        // Parameters take their local slots first, so the result slot of a Function or Property
        // Get comes after them.
        for (auto& prm : p->params)
            p->addLocal(prm.name);
        if ((p->kind == Proc::PropertyLet || p->kind == Proc::PropertySet) && p->params.empty())
            fail(1054);
        // The procedure's own name becomes a local slot, so "f = 5" inside Function f writes the
        // result.
        if (p->kind == Proc::Function || p->kind == Proc::PropertyGet)
            p->resultSlot = p->addLocal(lowered(p->name));
        p->cls = cls;
        // Copies the Option Explicit state as it stands when the procedure is parsed, so a later
        // Option Explicit in the text does not reach procedures already parsed.
        p->optionExplicit = r_.optionExplicit;
        // "Sub f() x = 1 End Sub": the body may start on the same line.
        if (atEos()) endOfStatement();

        // The body is parsed as a real procedure: proc_ points at it and dynamic_ is false. Both
        // are restored afterwards for the code that follows "End Sub".
        Proc* saved = proc_;
        bool savedDynamic = dynamic_;
        proc_ = p.get();
        dynamic_ = false;
        p->body = block();
        proc_ = saved;
        dynamic_ = savedDynamic;
        expectWord("end", 1014);
        expectWord(endWord, endError);

        // Class registration happens after the body is parsed. The unit owns every procedure,
        // while class members only point at them.
        if (cls) addClassProc(*cls, p.get());
        r_.unit->procs.push_back(std::move(p));
    }

    // Members are keyed by lowercased name, so "Value" and "value" share one entry, which keeps
    // the spelling of its first appearance. Dispids count from 1 in order of first appearance: a
    // field x followed by Function Y gives x 1 and Y 2.
    ClassMember& classMember(ClassDef& cls, const std::string& name) {
        std::string lower = lowered(name);
        auto& m = cls.members[lower];
        if (!m) {
            m = std::make_unique<ClassMember>();
            m->name = name;
            cls.byDispid.push_back(m.get());
            m->dispid = int32_t(cls.byDispid.size());
        }
        return *m;
    }

    // Class_Initialize and Class_Terminate must have no parameters. They are hooked into the class
    // and also registered as ordinary members.
    void addClassProc(ClassDef& cls, Proc* p) {
        std::string lower = lowered(p->name);
        if (lower == "class_initialize" || lower == "class_terminate") {
            if (!p->params.empty()) fail(1053);
            (lower == "class_initialize" ? cls.initialize : cls.terminate) = p;
        }
        ClassMember& m = classMember(cls, p->name);
        // Get, Let and Set may share one name, but none of them may repeat. A Function or Sub may
        // not share a name with anything, and no procedure may share a name with a field.
        switch (p->kind) {
        case Proc::PropertyGet:
            if (m.get || m.method || m.field >= 0) fail(1041);
            m.get = p;
            break;
        case Proc::PropertyLet:
            if (m.let || m.method || m.field >= 0) fail(1041);
            m.let = p;
            break;
        case Proc::PropertySet:
            if (m.set || m.method || m.field >= 0) fail(1041);
            m.set = p;
            break;
        default:
            if (m.get || m.let || m.set || m.method || m.field >= 0) fail(1041);
            m.method = p;
        }
        // The visibility of the last procedure added for a name becomes the member's visibility.
        m.isPublic = p->isPublic;
        if (p->isDefault) {
            // Marking the same member Default twice, such as on its Get and its Let, is allowed.
            // Marking a second member fails.
            if (cls.defaultMember && cls.defaultMember != &m) fail(1052);
            cls.defaultMember = &m;
        }
    }

    // Class members are procedures or field lines (Public, Private or Dim, with a comma list).
    // fieldNames and fieldDims grow together, so a field's index m.field addresses both.
    void parseClass() {
        if (proc_ && !dynamic_) fail(1024);
        expectWord("class", 1047);
        auto cls = std::make_unique<ClassDef>();
        cls->name = identifier();
        endOfStatement();
        ClassDef* savedCls = cls_;
        cls_ = cls.get();
        for (;;) {
            skipEos();
            if (isWord("end")) break;
            if (at(Tok::End)) fail(1014);
            if (startsProcedure()) {
                parseProcedure(cls.get());
            } else if (isWord("public") || isWord("private") || isWord("dim")) {
                bool isPublic = !isWord("private");
                next();
                do {
                    std::string name = identifier();
                    ClassMember& m = classMember(*cls, name);
                    if (m.field >= 0 || m.method || m.get || m.let || m.set) fail(1041);
                    m.field = int(cls->fieldNames.size());
                    m.isPublic = isPublic;
                    cls->fieldNames.push_back(lowered(name));
                    std::vector<int32_t> dims;
                    if (acceptOp("(")) {
                        if (!isOp(")")) {
                            do {
                                // Array bounds of fields must be number tokens. A sign, a constant
                                // name or an expression fails, since the bounds are taken as
                                // integers at parse time.
                                if (!at(Tok::Number)) fail(1026);
                                dims.push_back(int32_t(cur().value.integer()));
                                next();
                            } while (acceptOp(","));
                        }
                        expectOp(")", 1006);
                    }
                    cls->fieldDims.push_back(std::move(dims));
                } while (acceptOp(","));
            } else {
                fail(1024);
            }
            // Lets "End Class" follow the last member on the same line without a separator.
            if (atClosingEnd()) break;
            endOfStatement();
        }
        expectWord("end", 1014);
        expectWord("class", 1047);
        cls_ = savedCls;
        r_.unit->classes.push_back(std::move(cls));
    }

    // ---- statements ------------------------------------------------------

    // Statements up to a word that closes the enclosing construct.
    Block block() {
        // Stops at a closing word without consuming it, so the caller decides whether that word
        // belongs to its own construct or is an error. An empty block is allowed.
        NestGuard g(*this);
        Block b;
        for (;;) {
            skipEos();
            if (at(Tok::End)) break;
            if (cur().kind == Tok::Name && !cur().bracketed) {
                const std::string& w = cur().lower;
                if (w == "end" || w == "else" || w == "elseif" || w == "case" || w == "next" ||
                    w == "loop" || w == "wend")
                    break;
            }
            if (isWord("class")) fail(1024);
            // Procedures inside global blocks are parsed into the unit like top-level ones. Inside
            // a real procedure or a class they are refused.
            if (startsProcedure()) {
                // A Sub or Function inside If ... End If of the global code is
                // declared all the same, before any code runs.
                if ((proc_ && !dynamic_) || cls_) fail(1024);
                parseProcedure(nullptr);
                endOfStatement();
                continue;
            }
            auto s = statement();
            if (s) b.push_back(std::move(s));
            // "x = 1 End Sub": the end of a procedure or class may follow a
            // statement on the same line.
            if (atClosingEnd()) break;
            endOfStatement();
        }
        return b;
    }

    // Only "End Sub", "End Function", "End Class" and "End Property" count. "End If" and the like
    // are left for the statement's own parser.
    bool atClosingEnd() const {
        if (!isWord("end")) return false;
        const Token& w = peekTok();
        return w.kind == Tok::Name &&
               (w.lower == "sub" || w.lower == "function" || w.lower == "class" ||
                w.lower == "property");
    }

    StmtPtr statement() {
        Pos p = pos();
        StmtPtr s = statementAt();
        if (s) s->pos = p;
        return s;
    }

    // Dispatches on the leading word. A statement starting with an operator other than '.' fails.
    // A leading '.' or a bracketed name goes straight to simpleStatement, so "[If] = 1" is an
    // assignment.
    StmtPtr statementAt() {
        if (at(Tok::Op) && !isOp(".")) fail(1024);
        if (!at(Tok::Name)) {
            if (isOp(".")) return simpleStatement();
            fail(1024);
        }
        if (cur().bracketed) return simpleStatement();
        const std::string w = cur().lower;
        if (w == "dim") {
            next();
            return parseDim();
        }
        // "Public x" and "Private Const c = 1" at statement level are Dim and Const. They are
        // refused inside a real procedure.
        if (w == "public" || w == "private") {
            if (proc_ && !dynamic_) fail(1024);
            next();
            if (acceptWord("const")) return parseConst();
            return parseDim();
        }
        if (w == "redim") {
            next();
            return parseReDim();
        }
        if (w == "const") {
            next();
            return parseConst();
        }
        if (w == "set") {
            next();
            return assignment(true);
        }
        if (w == "erase") {
            auto s = node<EraseStmt>();
            next();
            Pos p = pos();
            s->target = nameNode(identifier(), p);
            return s;
        }
        if (w == "if") return parseIf();
        if (w == "select") return parseSelect();
        if (w == "for") return parseFor();
        if (w == "do") return parseDo();
        if (w == "while") return parseWhile();
        if (w == "exit") return parseExit();
        if (w == "on") return parseOnError();
        if (w == "with") return parseWith();
        // Yields no statement. Callers skip null statements, and the flag only affects procedures
        // parsed after this point.
        if (w == "option") {
            next();
            expectWord("explicit", 1024);
            r_.optionExplicit = true;
            return nullptr;
        }
        // Call parses its target in expression mode, so parentheses after the name are its
        // argument list and the statement evaluates the resulting call.
        if (w == "call") {
            auto s = node<ExprStmt>();
            next();
            s->e = chain(false, SIZE_MAX);
            return s;
        }
        if (w == "stop") {
            next();
            return node<NopStmt>();
        }
        // Any other reserved word cannot start a statement. A stray Next or Loop gets its own
        // error numbers.
        if (reserved().count(w)) {
            if (w == "next") fail(1055);
            if (w == "loop") fail(1038);
            fail(1024);
        }
        return simpleStatement();
    }

    // Set assignments go through here. The target must end up as a name, call, member or index
    // node, so "Set 1 = x" or "Set (a) = x" fails.
    StmtPtr assignment(bool isSet) {
        auto s = node<AssignStmt>();
        s->isSet = isSet;
        s->target = chain(false, SIZE_MAX);
        if (!dynamic_cast<NameNode*>(s->target.get()) && !dynamic_cast<CallNode*>(s->target.get()) &&
            !dynamic_cast<MemberNode*>(s->target.get()) && !dynamic_cast<IndexNode*>(s->target.get()))
            fail(1010);
        expectOp("=", 1011);
        s->value = expr();
        return s;
    }

    // An assignment or a call: "x = 1", "a(2) = 3", "obj.Run a, b",
    // "Echo (1 + 2) * 3", "f (a), b".
    StmtPtr simpleStatement() {
        // start and pending let the target be re-read from scratch if its trailing parentheses
        // turn out to begin the first argument.
        Pos p = pos();
        size_t start = i_;
        size_t pending = r_.names.size();
        auto target = chain(true, SIZE_MAX);
        if (isOp("=")) {
            next();
            auto s = std::make_unique<AssignStmt>();
            s->pos = p;
            s->target = std::move(target);
            s->value = expr();
            markAppend(*s);
            return s;
        }
        auto s = std::make_unique<ExprStmt>();
        s->pos = p;
        // With nothing after the target, "f(x)" becomes a call whose single argument, if it is a
        // plain name, is wrapped in ParenNode. This makes x pass by value. "f(x, y)" and
        // "obj.M(x)" with other expressions keep their arguments unchanged.
        if (atEos() || isWord("else")) {
            // "f(x)" as a statement passes x by value.
            Args* args = nullptr;
            if (auto* c = dynamic_cast<CallNode*>(target.get())) args = &c->args;
            if (auto* m = dynamic_cast<MemberNode*>(target.get())) args = m->hasArgs ? &m->args : nullptr;
            if (args && args->size() == 1 && (*args)[0]) (*args)[0] = parenthesized(std::move((*args)[0]));
            s->e = std::move(target);
            return s;
        }
        // Arguments without parentheses follow. When the target ended with
        // a parenthesised group, that group was the start of the first
        // argument: read the target again, stopping before it.
        if (lastParen_ != SIZE_MAX && lastParenEnd_ == i_) {
            size_t paren = lastParen_;
            i_ = start;
            r_.names.resize(pending);
            target = chain(true, paren);
        }
        Args args = argumentList();
        s->e = withArguments(std::move(target), std::move(args));
        return s;
    }

    // Only plain names are wrapped. Other expressions come back unchanged, as they are values
    // rather than references already.
    ExprPtr parenthesized(ExprPtr e) {
        if (!dynamic_cast<NameNode*>(e.get())) return e;
        auto p = std::make_unique<ParenNode>();
        p->pos = e->pos;
        p->e = std::move(e);
        return p;
    }

    // Attaches a statement's argument list to its target.
    ExprPtr withArguments(ExprPtr target, Args args) {
        if (auto* n = dynamic_cast<NameNode*>(target.get())) {
            auto c = std::make_unique<CallNode>();
            c->pos = n->pos;
            c->name = n->name;
            c->lower = n->lower;
            rebind(&n->b, &c->b);
            c->args = std::move(args);
            return c;
        }
        if (auto* m = dynamic_cast<MemberNode*>(target.get())) {
            if (!m->hasArgs) {
                m->args = std::move(args);
                m->hasArgs = true;
                return target;
            }
        }
        auto ix = std::make_unique<IndexNode>();
        ix->pos = target->pos;
        ix->base = std::move(target);
        ix->args = std::move(args);
        return ix;
    }

    // Comma-separated arguments up to the end of the statement; omitted
    // arguments are null.
    Args argumentList() {
        Args args;
        for (;;) {
            if (isOp(",")) {
                args.push_back(nullptr);
                next();
                continue;
            }
            args.push_back(expr());
            if (!acceptOp(",")) break;
            if (atEos() || isWord("else")) args.push_back(nullptr);
        }
        return args;
    }

    // "x = x & a & b": the a and b, appended to x where it is.
    void markAppend(AssignStmt& s) {
        auto* t = dynamic_cast<NameNode*>(s.target.get());
        if (!t) return;
        std::vector<Expr*> parts;
        Expr* e = s.value.get();
        while (auto* b = dynamic_cast<BinaryNode*>(e)) {
            if (b->op != Op::Concat) return;
            parts.push_back(b->r.get());
            e = b->l.get();
        }
        auto* l = dynamic_cast<NameNode*>(e);
        if (parts.empty() || !l || l->lower != t->lower) return;
        s.appendParts.assign(parts.rbegin(), parts.rend());
    }

    // Anything after Then on the same line selects the single-line form, where Else is optional
    // and a trailing "End If" is accepted but not required. Otherwise the block form needs its
    // closing End If.
    StmtPtr parseIf() {
        auto s = node<IfStmt>();
        next();
        auto cond = expr();
        expectWord("then", 1017);
        if (!at(Tok::EndOfStatement)) {
            // Single-line form: statements separated by ':' up to the line end.
            Block thenBlock = inlineStatements();
            Block elseBlock;
            if (acceptWord("else")) elseBlock = inlineStatements();
            acceptWord("end") && acceptWord("if");
            s->branches.emplace_back(std::move(cond), std::move(thenBlock));
            s->elseBlock = std::move(elseBlock);
            return s;
        }
        Block b = block();
        s->branches.emplace_back(std::move(cond), std::move(b));
        for (;;) {
            if (acceptWord("elseif")) {
                auto c = expr();
                expectWord("then", 1017);
                // A statement on the line of ElseIf ... Then starts its block.
                Block eb = block();
                s->branches.emplace_back(std::move(c), std::move(eb));
                continue;
            }
            if (acceptWord("else")) {
                s->elseBlock = block();
                // Once Else is read, a further Else or ElseIf is an error instead of a new branch.
                if (isWord("else") || isWord("elseif")) fail(1014);
            }
            break;
        }
        expectWord("end", 1014);
        expectWord("if", 1012);
        return s;
    }

    // The statements of a single-line If: up to Else or the line break.
    Block inlineStatements() {
        NestGuard g(*this);
        Block b;
        for (;;) {
            if (isWord("else") || at(Tok::End)) break;
            if (at(Tok::EndOfStatement)) {
                if (cur().text == "\n") break;
                next();
                continue;
            }
            if (isWord("end") && peekTok().kind == Tok::Name && peekTok().lower == "if") break;
            auto st = statement();
            if (st) b.push_back(std::move(st));
            if (!atEos() && !isWord("else") && !isWord("end")) fail(1025);
        }
        return b;
    }

    // Case Else may appear once and must be the last case; a Case after it fails. Each Case holds
    // a comma list of value expressions.
    StmtPtr parseSelect() {
        auto s = node<SelectStmt>();
        next();
        expectWord("case", 1021);
        s->subject = expr();
        endOfStatement();
        bool sawElse = false;
        while (acceptWord("case")) {
            if (acceptWord("else")) {
                if (sawElse) fail(1024);
                sawElse = true;
                s->elseBlock = block();
                continue;
            }
            if (sawElse) fail(1014);
            Args values;
            do {
                values.push_back(expr());
            } while (acceptOp(","));
            Block b = block();
            s->cases.emplace_back(std::move(values), std::move(b));
        }
        expectWord("end", 1014);
        expectWord("select", 1022);
        return s;
    }

    // For Each keeps loops_ raised while its body is parsed. After Next, an optional variable name
    // is read but not compared with the loop variable.
    StmtPtr parseFor() {
        Pos p = pos();
        next();
        if (acceptWord("each")) {
            auto s = std::make_unique<ForEachStmt>();
            s->pos = p;
            Pos vp = pos();
            s->var = nameNode(identifier(), vp);
            expectWord("in", 1046);
            s->coll = expr();
            ++loops_;
            s->body = block();
            --loops_;
            expectWord("next", 1020);
            if (!atEos()) identifier();
            return s;
        }
        auto s = std::make_unique<ForStmt>();
        s->pos = p;
        Pos vp = pos();
        s->var = nameNode(identifier(), vp);
        expectOp("=", 1011);
        s->from = expr();
        expectWord("to", 1013);
        s->to = expr();
        if (acceptWord("step")) s->step = expr();
        s->body = block();
        expectWord("next", 1020);
        if (!atEos()) identifier();
        return s;
    }

    // The condition may be at the top ("Do While x") or at the bottom ("Loop Until x") but not
    // both. post marks the bottom form, so the body runs before the first test. With neither, cond
    // stays null.
    StmtPtr parseDo() {
        auto s = node<DoStmt>();
        next();
        if (isWord("while") || isWord("until")) {
            s->until = cur().lower == "until";
            next();
            s->cond = expr();
        }
        if (!at(Tok::EndOfStatement)) fail(1028);
        s->body = block();
        expectWord("loop", 1019);
        if (isWord("while") || isWord("until")) {
            if (s->cond) fail(1025);
            s->until = cur().lower == "until";
            s->post = true;
            next();
            s->cond = expr();
        }
        return s;
    }

    // While ... Wend is stored as a top-tested DoStmt with until left false.
    StmtPtr parseWhile() {
        auto s = node<DoStmt>();
        next();
        s->cond = expr();
        s->body = block();
        expectWord("wend", 1018);
        return s;
    }

    // Exit Function, Exit Sub and Exit Property all become ExitProc without checking the
    // procedure's kind. They are refused outside a real procedure. Exit Do and Exit For are
    // accepted without checking for an enclosing loop.
    StmtPtr parseExit() {
        auto s = node<ExitStmt>();
        next();
        if (acceptWord("do"))
            s->how = Flow::ExitDo;
        else if (acceptWord("for"))
            s->how = Flow::ExitFor;
        else if (isWord("function") || isWord("sub") || isWord("property")) {
            if (!proc_ || dynamic_) fail(1039);
            next();
            s->how = Flow::ExitProc;
        } else
            fail(1039);
        return s;
    }

    // Only "On Error Resume Next" and "On Error GoTo 0" are accepted. resumeNext is left as
    // initialised for the GoTo 0 form.
    StmtPtr parseOnError() {
        auto s = node<OnErrorStmt>();
        next();
        expectWord("error", 1002);
        if (acceptWord("resume")) {
            expectWord("next", 1002);
            s->resumeNext = true;
        } else {
            expectWord("goto", 1002);
            if (!at(Tok::Number) || cur().text != "0") fail(1002);
            next();
        }
        return s;
    }

    // withDepth_ counts enclosing With statements, starting from the context's depth. Leading-dot
    // member nodes inside the body record withDepth_ - 1 to name the innermost one.
    StmtPtr parseWith() {
        auto s = node<WithStmt>();
        next();
        s->obj = expr();
        ++withDepth_;
        s->body = block();
        --withDepth_;
        expectWord("end", 1014);
        expectWord("with", 1029);
        return s;
    }

    // ---- expressions -----------------------------------------------------

    ExprPtr expr() {
        NestGuard g(*this);
        return impExpr();
    }

    // literalSide is set when either operand is a numeric literal; it feeds the numericLiteral
    // rule of Compare. The height is one more than the taller operand, so a left-leaning chain "a
    // & b & c ..." grows by one per operator and fails past kMaxHeight, even though the chain is
    // built by a loop.
    ExprPtr binary(Op op, ExprPtr l, ExprPtr r, Pos p) {
        auto b = std::make_unique<BinaryNode>();
        b->pos = p;
        b->op = op;
        b->literalSide = l->isNumericLiteral() || r->isNumericLiteral();
        b->height = 1 + std::max(l->height, r->height);
        if (b->height > kMaxHeight) fail(1001);
        b->l = std::move(l);
        b->r = std::move(r);
        return b;
    }

    // Precedence runs from Imp (lowest) through Eqv, Xor, Or, And, Not, comparisons, &, + and -,
    // Mod, \, * and /, to ^ and the sign. Each level loops, so its operators associate to the
    // left.
    ExprPtr impExpr() {
        auto l = eqvExpr();
        while (isWord("imp")) {
            Pos p = pos();
            next();
            l = binary(Op::Imp, std::move(l), eqvExpr(), p);
        }
        return l;
    }
    ExprPtr eqvExpr() {
        auto l = xorExpr();
        while (isWord("eqv")) {
            Pos p = pos();
            next();
            l = binary(Op::Eqv, std::move(l), xorExpr(), p);
        }
        return l;
    }
    ExprPtr xorExpr() {
        auto l = orExpr();
        while (isWord("xor")) {
            Pos p = pos();
            next();
            l = binary(Op::Xor, std::move(l), orExpr(), p);
        }
        return l;
    }
    ExprPtr orExpr() {
        auto l = andExpr();
        while (isWord("or")) {
            Pos p = pos();
            next();
            l = binary(Op::Or, std::move(l), andExpr(), p);
        }
        return l;
    }
    ExprPtr andExpr() {
        auto l = notExpr();
        while (isWord("and")) {
            Pos p = pos();
            next();
            l = binary(Op::And, std::move(l), notExpr(), p);
        }
        return l;
    }
    // Not nests by recursion, so "Not Not x" parses; each level is guarded by NestGuard.
    ExprPtr notExpr() {
        if (isWord("not")) {
            NestGuard g(*this);
            auto n = node<NotNode>();
            next();
            n->e = notExpr();
            return n;
        }
        return compareExpr();
    }
    // All comparisons and Is share one level: "a = b = c" compares (a = b) with c.
    ExprPtr compareExpr() {
        auto l = concatExpr();
        for (;;) {
            Op op;
            if (isOp("="))
                op = Op::Eq;
            else if (isOp("<>"))
                op = Op::Ne;
            else if (isOp("<"))
                op = Op::Lt;
            else if (isOp("<="))
                op = Op::Le;
            else if (isOp(">"))
                op = Op::Gt;
            else if (isOp(">="))
                op = Op::Ge;
            else if (isWord("is"))
                op = Op::Is;
            else
                break;
            Pos p = pos();
            next();
            l = binary(op, std::move(l), concatExpr(), p);
        }
        return l;
    }
    ExprPtr concatExpr() {
        auto l = addExpr();
        while (isOp("&")) {
            Pos p = pos();
            next();
            l = binary(Op::Concat, std::move(l), addExpr(), p);
        }
        return l;
    }
    ExprPtr addExpr() {
        auto l = modExpr();
        for (;;) {
            Op op;
            if (isOp("+"))
                op = Op::Add;
            else if (isOp("-"))
                op = Op::Sub;
            else
                break;
            Pos p = pos();
            next();
            l = binary(op, std::move(l), modExpr(), p);
        }
        return l;
    }
    ExprPtr modExpr() {
        auto l = intDivExpr();
        while (isWord("mod")) {
            Pos p = pos();
            next();
            l = binary(Op::Mod, std::move(l), intDivExpr(), p);
        }
        return l;
    }
    ExprPtr intDivExpr() {
        auto l = mulExpr();
        while (isOp("\\")) {
            Pos p = pos();
            next();
            l = binary(Op::IntDiv, std::move(l), mulExpr(), p);
        }
        return l;
    }
    ExprPtr mulExpr() {
        auto l = unaryExpr();
        for (;;) {
            Op op;
            if (isOp("*"))
                op = Op::Mul;
            else if (isOp("/"))
                op = Op::Div;
            else
                break;
            Pos p = pos();
            next();
            l = binary(op, std::move(l), unaryExpr(), p);
        }
        return l;
    }
    // A sign binds tighter than '^': -3 ^ 2 is 9.
    ExprPtr unaryExpr() { return powExpr(); }
    // Left-associative, so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2. Signed operands allow "2 ^ -1".
    ExprPtr powExpr() {
        auto l = signedExpr();
        while (isOp("^")) {
            Pos p = pos();
            next();
            l = binary(Op::Pow, std::move(l), signedExpr(), p);
        }
        return l;
    }
    ExprPtr signedExpr() {
        if (isOp("-")) {
            NestGuard g(*this);
            auto n = node<NegNode>();
            next();
            n->e = signedExpr();
            // Negative constants are folded with the type of the number
            // negated: -32768 is a Long, as 32768 is.
            if (auto* lit = dynamic_cast<Literal*>(n->e.get()); lit && lit->numeric) {
                const Value& v = lit->v;
                if (v.type() == automation::VT_I2 && v.integer() != -32768)
                    lit->v = Value(int16_t(-v.integer()));
                else if (v.type() == automation::VT_I4 && v.integer() != INT32_MIN)
                    lit->v = Value(int32_t(-v.integer()));
                else if (v.type() == automation::VT_R8 && v.real() == 2147483648.0)
                    lit->v = Value(int32_t(INT32_MIN));
                else if (v.type() == automation::VT_R8)
                    lit->v = Value(-v.real());
                else
                    return n;
                return std::move(n->e);
            }
            return n;
        }
        // A unary plus is dropped and leaves no node.
        if (isOp("+")) {
            NestGuard g(*this);
            next();
            return signedExpr();
        }
        return postfix();
    }

    ExprPtr postfix() { return chain(false, SIZE_MAX); }

    // A primary followed by ".name" and "(args)" links. In statement mode a
    // '.' after a blank starts an argument (With member), not a link, and
    // the chain stops before the '(' at token index `stopAt`.
    ExprPtr chain(bool statementMode, size_t stopAt) {
        NestGuard g(*this);
        lastParen_ = SIZE_MAX;
        ExprPtr e = primary(statementMode, stopAt);
        for (;;) {
            if (isOp(".") && !(statementMode && cur().spaceBefore)) {
                Pos p = pos();
                next();
                auto m = std::make_unique<MemberNode>();
                m->pos = p;
                m->height = growHeight(*e);
                m->obj = std::move(e);
                m->name = memberName();
                e = std::move(m);
                lastParen_ = SIZE_MAX;
                continue;
            }
            // Skipping the '(' at stopAt is what lets simpleStatement re-read a target without the
            // group that begins its first argument.
            if (isOp("(") && i_ != stopAt) {
                size_t parenAt = i_;
                Args args = parenArgs();
                const Expr* before = e.get();
                const int height = growHeight(*e);
                e = applyArgs(std::move(e), std::move(args));
                // A new wrapper node gets the grown height. A member that absorbed the arguments
                // is the same node and keeps the height set when it was linked.
                if (e.get() != before) e->height = height;
                lastParen_ = parenAt;
                lastParenEnd_ = i_;
                continue;
            }
            break;
        }
        return e;
    }

    // A link of a chain ("a.b.c", "f(1)(2)") is a level of the tree like an
    // operator, and is bounded the same way: the chain is built by a loop, but
    // evaluating and freeing it recurse once per link.
    int growHeight(const Expr& inner) {
        if (inner.height + 1 > kMaxHeight) fail(1001);
        return inner.height + 1;
    }

    // "f()" gives no arguments, "f(,a)" gives [null, a] and "f(a,)" gives [a, null]; the ')' check
    // keeps a trailing empty position.
    Args parenArgs() {
        expectOp("(", 1005);
        Args args;
        if (acceptOp(")")) return args;
        for (;;) {
            if (isOp(",")) {
                args.push_back(nullptr);
                next();
                continue;
            }
            if (isOp(")")) {
                args.push_back(nullptr);
                break;
            }
            args.push_back(expr());
            if (!acceptOp(",")) break;
        }
        expectOp(")", 1006);
        return args;
    }

    // In "a.b(1)(2)", member b takes (1) as its arguments, and (2) then wraps it in an IndexNode,
    // because the member already has arguments.
    ExprPtr applyArgs(ExprPtr e, Args args) {
        if (auto* n = dynamic_cast<NameNode*>(e.get())) {
            auto c = std::make_unique<CallNode>();
            c->pos = n->pos;
            c->name = n->name;
            c->lower = n->lower;
            rebind(&n->b, &c->b);
            c->args = std::move(args);
            return c;
        }
        if (auto* m = dynamic_cast<MemberNode*>(e.get()); m && !m->hasArgs) {
            m->hasArgs = true;
            m->args = std::move(args);
            return e;
        }
        auto ix = std::make_unique<IndexNode>();
        ix->pos = e->pos;
        ix->base = std::move(e);
        ix->args = std::move(args);
        return ix;
    }

    ExprPtr primary(bool statementMode, size_t stopAt) {
        (void)stopAt;
        const Token& t = cur();
        Pos p = pos();
        switch (t.kind) {
        case Tok::Number:
        case Tok::String:
        case Tok::Date: {
            // A statement cannot begin with a literal, so statement mode refuses it.
            if (statementMode) fail(1024);
            auto l = node<Literal>();
            l->v = t.value;
            l->numeric = t.kind == Tok::Number;
            next();
            return l;
        }
        case Tok::Op:
            if (t.text == "(" && !statementMode) {
                next();
                auto e = expr();
                expectOp(")", 1006);
                return parenthesized(std::move(e));
            }
            // A leading dot refers to the object of an enclosing With; withDepth is the index of
            // the innermost one.
            if (t.text == ".") {
                next();
                auto m = std::make_unique<MemberNode>();
                m->pos = p;
                m->withDepth = withDepth_ - 1;
                m->name = memberName();
                return m;
            }
            fail(statementMode ? 1024 : 1023);
        case Tok::Name: {
            if (!t.bracketed) {
                const std::string& w = t.lower;
                // True and False become Boolean literals without the numeric flag, so -True keeps
                // its NegNode and is not folded.
                if (w == "true" || w == "false") {
                    auto l = node<Literal>();
                    l->v = Value(w == "true");
                    next();
                    return l;
                }
                if (w == "empty" || w == "null" || w == "nothing") {
                    auto l = node<Literal>();
                    // Empty is left as the Literal's default value. Nothing is an object literal
                    // holding a null dispatch pointer.
                    if (w == "null") l->v = Value::Null();
                    if (w == "nothing") l->v = Value(automation::DispatchPtr());
                    next();
                    return l;
                }
                if (w == "me") {
                    if (!cls_) fail(1037);
                    next();
                    return node<MeNode>();
                }
                // The class name after New is bound in the later pass, like any other name, so the
                // class may be defined after its use.
                if (w == "new") {
                    next();
                    auto n = std::make_unique<NewNode>();
                    n->pos = p;
                    n->name = identifier();
                    n->lower = lowered(n->name);
                    bindLater(&n->b, n->lower, false);
                    return n;
                }
                if (reserved().count(w)) fail(statementMode ? 1024 : 1023);
            }
            std::string name = t.text;
            next();
            return nameNode(name, p);
        }
        default:
            fail(statementMode ? 1024 : 1023);
        }
    }

    // A reference: the token vector must outlive the Parser.
    const std::vector<Token>& t_;
    size_t i_ = 0;
    ParseResult r_;
    Proc* proc_ = nullptr;
    ClassDef* cls_ = nullptr;
    bool dynamic_ = false;
    int withDepth_ = 0;
    int depth_ = 0;
    int loops_ = 0;
    // Set by chain() and read by simpleStatement right after a chain returns; nested chains
    // overwrite them, so only the outermost chain's values are meaningful there.
    size_t lastParen_ = SIZE_MAX, lastParenEnd_ = SIZE_MAX;
};

} // namespace

// Each call builds a fresh Parser, so no state carries over between parses except what ctx
// supplies.
ParseResult ParseProgram(const std::vector<Token>& toks, const ParseContext& ctx) {
    return Parser(toks, ctx).program();
}

// Same as ParseProgram, but the tokens must form a single expression.
ParseResult ParseExpression(const std::vector<Token>& toks, const ParseContext& ctx) {
    return Parser(toks, ctx).expressionOnly();
}

} // namespace wdl::vbs
