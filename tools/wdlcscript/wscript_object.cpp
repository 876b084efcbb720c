/*
 * Builds the WScript object that command-line scripts call, registering each method and property
 * as a lambda on the NativeObject base. Arguments exposes the script's operands by index and for
 * enumeration, and FdSink and FdSource connect the StdOut, StdErr and StdIn text streams to the
 * process's standard files. Quit records an exit code and a flag that main reads after the run,
 * then interrupts the engine and throws to stop the current statement. Sleep waits in short slices
 * and checks the shared wait deadline after each one, so a //T limit can end it.
 */
#include "tools/wdlcscript/wscript_object.h"

#include "platform/clock.h"
#include "scripthost/vbscript/script_objects.h"
#include "scripthost/vbscript/textstream.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace wdl::cscript {

using namespace automation;
using vbs::Value;

namespace {

class Arguments : public vbs::NativeObject {
  public:
    explicit Arguments(std::vector<std::string> args)
        : NativeObject("IArguments2"), args_(std::move(args)) {
        Indexed(
            "Item",
            [this](Args& a) {
                // Item is zero-based; the bounds check comes before the cast to size_t, so a
                // negative index raises 9 instead of wrapping to a huge value.
                vbs::NeedArgs(a, 1);
                int32_t i = vbs::ToLong(vbs::ArgAt(a, 0));
                if (i < 0 || size_t(i) >= args_.size()) vbs::Raise(9);
                return Value(args_[size_t(i)]);
            },
            nullptr, true);
        Prop("Count", [this] { return Value(int32_t(args_.size())); });
        Prop("Length", [this] { return Value(int32_t(args_.size())); });
    }
    // Gives every operand as a string, in command-line order.
    HRESULT Enumerate(std::vector<Variant>& items) override {
        items.clear();
        for (const std::string& a : args_)
            items.emplace_back(a);
        return S_OK;
    }

  private:
    std::vector<std::string> args_;
};

class FdSink : public vbs::StreamSink {
  public:
    explicit FdSink(FILE* f) : f_(f) {}
    // A short write raises 57; flushing after each write keeps stream output in order with Echo,
    // which writes to stdout directly.
    void Write(const std::string& text) override {
        if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) vbs::Raise(57);
        std::fflush(f_);
    }
    void Close() override {}

  private:
    FILE* f_;
};

class FdSource : public vbs::StreamSource {
  public:
    // Reads file descriptor 0 in chunks of at most 4096 bytes, retrying when a signal interrupts
    // the read; end of file and read errors both return false and leave `buffer` as it was.
    bool Fill(std::string& buffer) override {
        char buf[4096];
        ssize_t n;
        do {
            n = ::read(0, buf, sizeof buf);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        buffer.append(buf, size_t(n));
        return true;
    }
};

std::string ProgramPath() {
    char buf[PATH_MAX];
    // readlink does not add a terminator and returns the byte count, so the string is built from
    // that length; on failure the plain program name is used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string("wdlcscript");
}

} // namespace

WScriptObject::WScriptObject(vbs::Engine& engine, std::string scriptPath,
                             std::vector<std::string> args)
    : NativeObject("IHost"), engine_(engine), scriptPath_(std::move(scriptPath)) {
    arguments_ = std::make_shared<Arguments>(std::move(args));
    stdout_ = vbs::NewWriteStream(std::make_unique<FdSink>(stdout));
    stderr_ = vbs::NewWriteStream(std::make_unique<FdSink>(stderr));
    stdin_ = vbs::NewReadStream(std::make_unique<FdSource>());

    // Arguments are joined with single spaces and a newline is added; Null is written as the word
    // "Null" instead of being passed to ToStr.
    Func("Echo", [](Args& a) {
        std::string line;
        for (size_t i = 0; i < a.size(); ++i) {
            if (i) line += ' ';
            Value v = vbs::ArgAt(a, i);
            line += v.isNull() ? std::string("Null") : vbs::ToStr(v);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return Value();
    });
    Func("Quit", [this](Args& a) {
        // With no argument the exit code is 0.
        exitCode_ = vbs::ArgGiven(a, 0) ? vbs::ToLong(vbs::ArgAt(a, 0)) : 0;
        quit_ = true;
        // The interrupt ends the run even under On Error Resume Next; the
        // error ends the current statement at once.
        engine_.Interrupt();
        throw vbs::ScriptError{int32_t(0x80004004), "WScript.Quit", ""};
        return Value();
    });
    Func("Sleep", [](Args& a) {
        vbs::NeedArgs(a, 1);
        int32_t ms = vbs::ToLong(vbs::ArgAt(a, 0));
        // A negative time raises 5. For 250 ms the loop sleeps 100, 100 and then 50, checking the
        // deadline after each slice.
        if (ms < 0) vbs::Raise(5);
        // Sleep in slices so a time limit still ends the script.
        while (ms > 0) {
            int32_t slice = ms > 100 ? 100 : ms;
            Clock::get().sleepMs(uint32_t(slice));
            ms -= slice;
            vbs::CheckWaitDeadline();
        }
        return Value();
    });
    Func("CreateObject", [](Args& a) {
        vbs::NeedArgs(a, 1);
        return Value(vbs::CreateScriptObject(vbs::ToStr(vbs::ArgAt(a, 0))));
    });
    // Always raises 429; the lambda never returns a value.
    Func("GetObject", [](Args&) -> Value { vbs::Raise(429); });
    Func("DisconnectObject", [](Args&) { return Value(); });
    Prop("Arguments", [this] { return Value(arguments_); });
    Prop("StdOut", [this] { return Value(stdout_); });
    Prop("StdErr", [this] { return Value(stderr_); });
    Prop("StdIn", [this] { return Value(stdin_); });
    Prop("ScriptFullName", [this] { return Value(scriptPath_); });
    Prop("ScriptName", [this] {
        // Only '/' counts as a separator, so "dir/a.vbs" gives "a.vbs" and a path without one is
        // returned whole.
        size_t slash = scriptPath_.find_last_of('/');
        return Value(slash == std::string::npos ? scriptPath_ : scriptPath_.substr(slash + 1));
    });
    Prop(
        "Name", [] { return Value("Windows Script Host"); }, nullptr, true);
    Prop("Version", [] { return Value("5.8"); });
    Prop("FullName", [] { return Value(ProgramPath()); });
    Prop("Path", [] {
        std::string p = ProgramPath();
        // "/usr/bin/wdlcscript" gives "/usr/bin"; with no '/' the position is npos and substr
        // returns the whole string.
        return Value(p.substr(0, p.find_last_of('/')));
    });
    Prop("Interactive", [] { return Value(false); });
}

} // namespace wdl::cscript
