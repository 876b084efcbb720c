/*
 * Implements TextStream objects for reading or writing. A read stream pulls text from a
 * StreamSource into buf_, reading on only as far as each operation needs. It tracks pos_, Line and
 * Column as it advances, and compact drops text already read. A write stream passes text to a
 * StreamSink and counts lines and columns from what it writes. OpenFileStream reads a whole file
 * into a StringSource for mode 1 and opens a FileSink for modes 2 and 8. It turns stat and errno
 * failures into script errors.
 */
#include "scripthost/vbscript/textstream.h"

#include "scripthost/vbscript/run_limits.h"
#include "scripthost/vbscript/unicode_text.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace wdl::vbs {

using namespace automation;

namespace {

class TextStream : public NativeObject {
  public:
    // The factories pass only one of the two, and that choice decides whether reads or writes are
    // allowed.
    TextStream(std::unique_ptr<StreamSource> src, std::unique_ptr<StreamSink> sink)
        : NativeObject("TextStream"), src_(std::move(src)), sink_(std::move(sink)) {
        Func("Read", [this](Args& a) {
            NeedArgs(a, 1);
            // want buffers up to n bytes or until the source ends, and whatever is there is
            // returned. Error 62 is raised only when nothing is left. The count is in bytes, and
            // the piece passes through ValidUtf8.
            int32_t n = ToLong(a[0]);
            if (n < 0) Raise(5);
            reading();
            want(size_t(n));
            if (atEnd()) Raise(62);
            return Value(take(std::min(size_t(n), buf_.size() - pos_)));
        });
        Func("ReadLine", [this](Args&) {
            reading();
            if (atEnd()) Raise(62);
            // A last line without a line end runs to the end of the text.
            size_t eol = findEol();
            std::string line = buf_.substr(pos_, eol - pos_);
            advance(eol - pos_);
            skipEol();
            return Value(ValidUtf8(std::move(line)));
        });
        Func("ReadAll", [this](Args&) {
            reading();
            // Reads the rest, checking after each fill that the buffered text still fits the
            // string limit and the budget. It polls so that a deadline can stop a long read.
            while (src_ && more()) {
                CheckStringSize(buf_.size() - pos_);
                PollRun();
            }
            if (atEnd()) Raise(62);
            return Value(take(buf_.size() - pos_));
        });
        Func("Skip", [this](Args& a) {
            NeedArgs(a, 1);
            int32_t n = ToLong(a[0]);
            if (n < 0) Raise(5);
            reading();
            want(size_t(n));
            // Unlike Read, skipping past the end does not raise.
            advance(std::min(size_t(n), buf_.size() - pos_));
            return Value();
        });
        Func("SkipLine", [this](Args&) {
            reading();
            if (atEnd()) Raise(62);
            advance(findEol() - pos_);
            skipEol();
            return Value();
        });
        Prop("AtEndOfStream", [this] {
            reading();
            return Value(atEnd());
        });
        Prop("AtEndOfLine", [this] {
            reading();
            if (atEnd()) return Value(true);
            // atEnd has already made sure buf_[pos_] exists.
            return Value(buf_[pos_] == '\n' || buf_[pos_] == '\r');
        });
        Prop("Line", [this] { return Value(int32_t(line_)); });
        Prop("Column", [this] { return Value(int32_t(column_)); });
        Func("Write", [this](Args& a) {
            NeedArgs(a, 1);
            write(ToStr(ArgAt(a, 0)));
            return Value();
        });
        Func("WriteLine", [this](Args& a) {
            // Without an argument, only kNewLine is written.
            write((ArgGiven(a, 0) ? ToStr(ArgAt(a, 0)) : std::string()) + kNewLine);
            return Value();
        });
        Func("WriteBlankLines", [this](Args& a) {
            NeedArgs(a, 1);
            int32_t n = ToLong(a[0]);
            if (n < 0) Raise(5);
            std::string s;
            // Built into one string first, so the sink gets a single write.
            for (int32_t i = 0; i < n; ++i)
                s += kNewLine;
            write(s);
            return Value();
        });
        Func("Close", [this](Args&) {
            close();
            return Value();
        });
    }

    // Errors from closing the sink are dropped here, as a destructor cannot report them.
    ~TextStream() override {
        try {
            close();
        } catch (const ScriptError&) {
        }
    }

  private:
    void reading() {
        // Write streams and closed streams refuse every read with error 54.
        if (sink_ || closed_) Raise(54);
    }

    void write(const std::string& s) {
        if (!sink_) Raise(54);
        sink_->Write(s);
        // Line and Column count bytes, so a multibyte character moves Column on by its byte
        // length.
        for (char c : s) {
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else {
                ++column_;
            }
        }
    }

    void close() {
        if (closed_) return;
        // Set first, so a Close that raises is not attempted again by the destructor.
        closed_ = true;
        if (sink_) sink_->Close();
        sink_.reset();
        src_.reset();
    }

    // Reports whether the source added anything. A Fill that signals the end still counts if it
    // appended bytes, and the source is dropped at the end either way. A buffer over kMaxReadFile
    // raises 7.
    bool more() {
        if (!src_) return false;
        size_t before = buf_.size();
        if (!src_->Fill(buf_)) {
            src_.reset();
            return buf_.size() > before;
        }
        if (buf_.size() > kMaxReadFile) Raise(7);
        return true;
    }

    void want(size_t n) {
        while (buf_.size() - pos_ < n && more()) {
        }
    }

    // Needs one byte of look-ahead, so it reads from the source whenever the buffer is used up.
    bool atEnd() {
        want(1);
        return pos_ >= buf_.size();
    }

    // Position of the end of the current line, reading on until one is seen.
    size_t findEol() {
        size_t from = pos_;
        for (;;) {
            size_t p = buf_.find_first_of("\r\n", from);
            if (p != std::string::npos) {
                // A "\r" at the very end may be the first half of "\r\n".
                if (buf_[p] == '\r' && p + 1 == buf_.size() && src_) {
                    more();
                }
                return p;
            }
            from = buf_.size();
            // No line end was found anywhere, so the line runs to the end of the text.
            if (!more()) return buf_.size();
        }
    }

    void skipEol() {
        if (pos_ >= buf_.size()) return;
        if (buf_[pos_] == '\r') {
            ++pos_;
            // The '\n' of a "\r\n" may not be buffered yet.
            want(1);
            if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
        } else if (buf_[pos_] == '\n') {
            ++pos_;
        }
        // advance stopped before the line end, so the line is counted here and never twice.
        ++line_;
        column_ = 1;
        compact();
    }

    void advance(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Callers pass n no larger than buf_.size() - pos_.
            if (buf_[pos_ + i] == '\n') {
                ++line_;
                column_ = 1;
            } else {
                ++column_;
            }
        }
        pos_ += n;
        compact();
    }

    std::string take(size_t n) {
        std::string s = buf_.substr(pos_, n);
        advance(n);
        return ValidUtf8(std::move(s));
    }

    // Drops what has been read once it is most of the buffer.
    void compact() {
        // Erases only after more than 64 KiB has been read and that text is over half the buffer,
        // so erasing costs in proportion to what was read. For example, pos_ 70000 in a
        // 100000-byte buffer is erased.
        if (pos_ > 65536 && pos_ * 2 > buf_.size()) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
    }

    std::unique_ptr<StreamSource> src_;
    std::unique_ptr<StreamSink> sink_;
    std::string buf_;
    size_t pos_ = 0;
    int64_t line_ = 1, column_ = 1;
    bool closed_ = false;
};

class StringSource : public StreamSource {
  public:
    explicit StringSource(std::string s) : s_(std::move(s)) {}
    // Hands over the whole string on the first call and reports the end on every later call.
    bool Fill(std::string& buffer) override {
        if (done_) return false;
        buffer += s_;
        s_.clear();
        done_ = true;
        return true;
    }

  private:
    std::string s_;
    bool done_ = false;
};

class FileSink : public StreamSink {
  public:
    explicit FileSink(FILE* f) : f_(f) {}
    // Closes the file if Close was never called.
    ~FileSink() override {
        if (f_) std::fclose(f_);
    }
    void Write(const std::string& text) override {
        if (!f_) Raise(54);
        if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) Raise(57);
    }
    void Close() override {
        // f_ is cleared before raising, so the destructor does not close the file again.
        if (f_ && std::fclose(f_) != 0) {
            f_ = nullptr;
            Raise(57);
        }
        f_ = nullptr;
    }

  private:
    FILE* f_;
};

// With ENOENT, the `reading` flag chooses between error 53 and error 76.
[[noreturn]] void RaiseOpenError(int err, bool reading) {
    switch (err) {
    case ENOENT:
        Raise(reading ? 53 : 76);
    case ENOTDIR:
        Raise(76);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        Raise(70);
    case EMFILE:
    case ENFILE:
        Raise(67);
    case ENOSPC:
        Raise(61);
    default:
        Raise(75);
    }
}

} // namespace

std::shared_ptr<NativeObject> NewReadStream(std::unique_ptr<StreamSource> source) {
    return std::make_shared<TextStream>(std::move(source), nullptr);
}

std::shared_ptr<NativeObject> NewWriteStream(std::unique_ptr<StreamSink> sink) {
    return std::make_shared<TextStream>(nullptr, std::move(sink));
}

std::shared_ptr<NativeObject> OpenFileStream(const std::string& path, int mode, bool create) {
    // Only modes 1, 2 and 8 are accepted.
    if (mode != 1 && mode != 2 && mode != 8) Raise(5);
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) Raise(70);
    if (!exists && !create) {
        // Uses the errno left by stat. For a/b/c.txt the folder checked is a/b; a path without '/'
        // has an empty folder and goes straight to 53.
        if (errno == ENOENT) {
            // Tell a missing file from a missing folder.
            std::string dir = path.substr(
                0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
            struct stat ds {};
            if (!dir.empty() && ::stat(dir.c_str(), &ds) != 0) Raise(76);
            Raise(53);
        }
        RaiseOpenError(errno, true);
    }
    if (mode == 1) {
        // A missing file that may be created is made with "a+b" and read as empty.
        FILE* f = std::fopen(path.c_str(), exists ? "rb" : "a+b");
        if (!f) RaiseOpenError(errno, true);
        std::string content;
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            content.append(chunk, n);
            // Stops reading as soon as the content passes kMaxReadFile, closing the file before
            // raising 7.
            if (content.size() > kMaxReadFile) {
                std::fclose(f);
                Raise(7);
            }
        }
        bool failed = std::ferror(f);
        std::fclose(f);
        if (failed) Raise(57);
        return NewReadStream(std::make_unique<StringSource>(std::move(content)));
    }
    // Mode 2 truncates the file and mode 8 appends to it.
    FILE* f = std::fopen(path.c_str(), mode == 2 ? "wb" : "ab");
    if (!f) RaiseOpenError(errno, false);
    return NewWriteStream(std::make_unique<FileSink>(f));
}

} // namespace wdl::vbs
