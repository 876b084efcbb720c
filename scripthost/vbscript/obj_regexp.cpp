// VBScript.RegExp on PCRE2, set up to read patterns as VBScript does
// (JavaScript-style: "$" only at the very end unless Multiline, unset groups
// match empty, \uhhhh escapes). Matching is bounded, so a pattern that would
// backtrack for ever ends in an error instead of hanging the run.
#include "scripthost/vbscript/native_object.h"
#include "scripthost/vbscript/run_limits.h"
#include "scripthost/vbscript/script_objects.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace wdl::vbs {

using namespace automation;

namespace {

// A match that backtracks this often is given up as too complex.
constexpr uint32_t kMatchLimit = 20'000'000;
// Most matches end well within this many steps (some 25 ms); one that does
// not is run again from the start with a callout at every item that reads
// the run's clock, so that it stops at the deadline or Interrupt() instead
// of running on to kMatchLimit. Ordinary matches pay nothing for that.
constexpr uint32_t kQuickLimit = 1'000'000;
// Backtracking memory of one match at most, in KiB, below the budget.
constexpr int64_t kMaxHeapKib = 1024 * 1024;
// Callouts between two reads of the clock (some tens of microseconds).
constexpr uint32_t kCalloutsPerPoll = 1024;

// The stop of a run, caught in a callout: it cannot unwind through PCRE2,
// so the match is abandoned and the stop thrown again once it returned.
struct Watch {
    uint32_t calls = 0;
    std::exception_ptr stop;
};

int PollFromCallout(pcre2_callout_block*, void* data) {
    auto* w = static_cast<Watch*>(data);
    if (++w->calls % kCalloutsPerPoll != 0) return 0;
    try {
        PollRun();
    } catch (...) {
        w->stop = std::current_exception();
        return PCRE2_ERROR_CALLOUT;
    }
    return 0;
}

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct ContextDeleter {
    void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};

using Code = std::shared_ptr<pcre2_code>;

struct MatchInfo {
    size_t start = 0, end = 0;
    std::vector<std::optional<std::string>> groups;
};

class Collection : public NativeObject {
  public:
    Collection(const char* type, std::vector<Value> items)
        : NativeObject(type), items_(std::move(items)) {
        Prop("Count", [this] { return Value(int32_t(items_.size())); });
        Indexed(
            "Item",
            [this](Args& a) {
                NeedArgs(a, 1);
                int32_t i = ToLong(ArgAt(a, 0));
                if (i < 0 || size_t(i) >= items_.size()) Raise(5);
                return items_[size_t(i)];
            },
            nullptr, true);
    }
    HRESULT Enumerate(std::vector<Variant>& items) override {
        items = items_;
        return S_OK;
    }

  private:
    std::vector<Value> items_;
};

class MatchObject : public NativeObject {
  public:
    MatchObject(std::string value, size_t first, std::vector<Value> subs)
        : NativeObject("IMatch2"), value_(std::move(value)), first_(first) {
        subs_ = std::make_shared<Collection>("ISubMatches", std::move(subs));
        Prop(
            "Value", [this] { return Value(value_); }, nullptr, true);
        Prop("FirstIndex", [this] { return Value(int32_t(first_)); });
        Prop("Length", [this] { return Value(int32_t(value_.size())); });
        Prop("SubMatches", [this] { return Value(DispatchPtr(subs_)); });
    }

  private:
    std::string value_;
    size_t first_;
    std::shared_ptr<Collection> subs_;
};

class RegExp : public NativeObject {
  public:
    RegExp() : NativeObject("IRegExp2") {
        Prop(
            "Pattern", [this] { return Value(pattern_); },
            [this](const Value& v) {
                pattern_ = ToStr(v);
                forget();
            });
        Prop(
            "IgnoreCase", [this] { return Value(ignoreCase_); },
            [this](const Value& v) {
                ignoreCase_ = ToBool(v);
                forget();
            });
        Prop(
            "Global", [this] { return Value(global_); },
            [this](const Value& v) { global_ = ToBool(v); });
        Prop(
            "Multiline", [this] { return Value(multiline_); },
            [this](const Value& v) {
                multiline_ = ToBool(v);
                forget();
            });
        Func("Test", [this](Args& a) {
            NeedArgs(a, 1);
            std::string s = ToStr(ArgAt(a, 0));
            MatchInfo m;
            return Value(matchAt(s, 0, m));
        });
        Func("Execute", [this](Args& a) {
            NeedArgs(a, 1);
            std::string s = ToStr(ArgAt(a, 0));
            std::vector<Value> matches;
            forEachMatch(s, [&](const MatchInfo& m) {
                std::vector<Value> subs;
                for (const auto& g : m.groups)
                    subs.push_back(g ? Value(*g) : Value());
                matches.emplace_back(DispatchPtr(std::make_shared<MatchObject>(
                    s.substr(m.start, m.end - m.start), m.start, std::move(subs))));
            });
            return Value(
                DispatchPtr(std::make_shared<Collection>("IMatchCollection2", std::move(matches))));
        });
        Func("Replace", [this](Args& a) {
            NeedArgs(a, 2);
            std::string s = ToStr(ArgAt(a, 0));
            std::string with = ToStr(ArgAt(a, 1));
            std::string out;
            size_t last = 0;
            forEachMatch(s, [&](const MatchInfo& m) {
                out.append(s, last, m.start - last);
                out += expand(with, s, m);
                last = m.end;
            });
            out.append(s, last, std::string::npos);
            return Value(std::move(out));
        });
    }

  private:
    void forget() {
        code_.reset();
        watched_.reset();
    }

    // The pattern, or with `watched` the same pattern with a callout before
    // each of its items.
    Code compiled(bool watched = false) {
        Code& cached = watched ? watched_ : code_;
        if (cached) return cached;
        std::unique_ptr<pcre2_compile_context, CompileContextDeleter> cc(
            pcre2_compile_context_create(nullptr));
        pcre2_set_newline(cc.get(), PCRE2_NEWLINE_ANYCRLF);
        uint32_t opts = PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
        if (watched) opts |= PCRE2_AUTO_CALLOUT;
        if (ignoreCase_) opts |= PCRE2_CASELESS;
        opts |= multiline_ ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
        int err = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()),
                                      pattern_.size(), opts, &err, &offset, cc.get());
        if (!c) {
            switch (err) {
            case 106: // missing terminating ] for character class
                Raise(5019);
            case 108: // range out of order in character class
                Raise(5021);
            case 109: // quantifier does not follow a repeatable item
                Raise(5018);
            case 114: // missing closing parenthesis
                Raise(5020);
            default:
                Raise(5017);
            }
        }
        cached = Code(c, CodeDeleter());
        return cached;
    }

    // One match at or after `from`; false when there is none.
    bool matchAt(const std::string& s, size_t from, MatchInfo& out) {
        Code code = compiled();
        std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
            pcre2_match_data_create_from_pattern(code.get(), nullptr));
        std::unique_ptr<pcre2_match_context, ContextDeleter> mc(
            pcre2_match_context_create(nullptr));
        pcre2_set_match_limit(mc.get(), kQuickLimit);
        pcre2_set_depth_limit(mc.get(), kMatchLimit);
        // Backtracking frames come out of what the script may still take.
        pcre2_set_heap_limit(mc.get(),
                             uint32_t(std::clamp<int64_t>(MemoryLeft() / 1024, 1, kMaxHeapKib)));
        auto subject = reinterpret_cast<PCRE2_SPTR>(s.data());
        int rc = pcre2_match(code.get(), subject, s.size(), from, 0, md.get(), mc.get());
        if (rc == PCRE2_ERROR_MATCHLIMIT) {
            PollRun();
            code = compiled(true);
            md.reset(pcre2_match_data_create_from_pattern(code.get(), nullptr));
            Watch watch;
            pcre2_set_match_limit(mc.get(), kMatchLimit);
            pcre2_set_callout(mc.get(), PollFromCallout, &watch);
            rc = pcre2_match(code.get(), subject, s.size(), from, 0, md.get(), mc.get());
            if (watch.stop) std::rethrow_exception(watch.stop);
        }
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        if (rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_NOMEMORY) Raise(7);
        if (rc < 0) {
            throw ScriptError{5017, "The regular expression is too complex for this text", ""};
        }
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        uint32_t groups = 0;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
        out.start = ov[0];
        out.end = ov[1];
        out.groups.clear();
        for (uint32_t g = 1; g <= groups; ++g) {
            if (int(g) < rc && ov[2 * g] != PCRE2_UNSET)
                out.groups.emplace_back(s.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
            else
                out.groups.emplace_back(std::nullopt);
        }
        return true;
    }

    template <class F> void forEachMatch(const std::string& s, F onMatch) {
        size_t from = 0;
        MatchInfo m;
        while (from <= s.size() && matchAt(s, from, m)) {
            PollRun();
            onMatch(m);
            if (!global_) break;
            // An empty match moves on by one so the loop always advances.
            from = m.end > m.start ? m.end : m.end + 1;
        }
    }

    // The replacement text with $1..$99, $&, $`, $' and $$ filled in.
    static std::string expand(const std::string& with, const std::string& s, const MatchInfo& m) {
        std::string out;
        for (size_t i = 0; i < with.size(); ++i) {
            char c = with[i];
            if (c != '$' || i + 1 >= with.size()) {
                out += c;
                continue;
            }
            char n = with[i + 1];
            if (n == '$') {
                out += '$';
                ++i;
            } else if (n == '&') {
                out.append(s, m.start, m.end - m.start);
                ++i;
            } else if (n == '`') {
                out.append(s, 0, m.start);
                ++i;
            } else if (n == '\'') {
                out.append(s, m.end, std::string::npos);
                ++i;
            } else if (n >= '0' && n <= '9') {
                size_t g = size_t(n - '0');
                size_t used = 1;
                if (i + 2 < with.size() && with[i + 2] >= '0' && with[i + 2] <= '9') {
                    size_t two = g * 10 + size_t(with[i + 2] - '0');
                    if (two >= 1 && two <= m.groups.size()) {
                        g = two;
                        used = 2;
                    }
                }
                if (g >= 1 && g <= m.groups.size()) {
                    if (m.groups[g - 1]) out += *m.groups[g - 1];
                    i += used;
                } else {
                    out += c;
                }
            } else {
                out += c;
            }
        }
        return out;
    }

    std::string pattern_;
    bool ignoreCase_ = false, global_ = false, multiline_ = false;
    Code code_, watched_;
};

} // namespace

DispatchPtr NewRegExp() {
    return std::make_shared<RegExp>();
}

} // namespace wdl::vbs
