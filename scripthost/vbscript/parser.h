// Builds the node tree of a script from its tokens. Names are collected for
// binding after the whole text is read, because a procedure may use a global
// that is declared further down.
#pragma once

#include "scripthost/vbscript/ast.h"
#include "scripthost/vbscript/lexer.h"

namespace wdl::vbs {

struct PendingName {
    Binding* b;
    std::string lower;
    Proc* proc;
    ClassDef* cls;
    bool call; // used with arguments: never the function's own result slot
};

struct ParseContext {
    Proc* proc = nullptr;   // Eval/Execute inside a procedure: its locals are visible
    ClassDef* cls = nullptr;
    int withDepth = 0;
};

struct ParseResult {
    std::unique_ptr<Unit> unit;
    std::vector<PendingName> names;
    std::vector<std::string> globalVars; // lower-case names declared at global level
    // Constants of the global code with literal values: set when the text is
    // loaded, wherever their statement stands (inside If False Then too).
    std::vector<std::pair<std::string, Value>> globalConsts;
    bool optionExplicit = false;
};

// Throws SyntaxError.
ParseResult ParseProgram(const std::vector<Token>& toks, const ParseContext& ctx);
// A single expression (Eval); the expression is unit->keep[0].
ParseResult ParseExpression(const std::vector<Token>& toks, const ParseContext& ctx);

} // namespace wdl::vbs
