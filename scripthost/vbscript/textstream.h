// TextStream: a script's view of a file or a child process's pipe, read by
// lines or characters, or written to. Readers fetch more text from their
// source on demand; a file is read whole when it is opened.
#pragma once

#include "scripthost/vbscript/native_object.h"

#include <memory>
#include <string>

namespace wdl::vbs {

class StreamSource {
  public:
    virtual ~StreamSource() = default;
    // Appends more text; false when there is no more (end of file or pipe).
    virtual bool Fill(std::string& buffer) = 0;
};

class StreamSink {
  public:
    virtual ~StreamSink() = default;
    virtual void Write(const std::string& text) = 0; // raises on failure
    virtual void Close() = 0;
};

std::shared_ptr<NativeObject> NewReadStream(std::unique_ptr<StreamSource> source);
std::shared_ptr<NativeObject> NewWriteStream(std::unique_ptr<StreamSink> sink);

// Files: mode 1 reading, 2 writing (truncates), 8 appending. Raises 53 when a
// file to read does not exist, 76 when its folder does not, 70 when access is
// refused.
std::shared_ptr<NativeObject> OpenFileStream(const std::string& path, int mode, bool create);

// The largest file a script may read into memory at once.
inline constexpr size_t kMaxReadFile = size_t(256) << 20;

// Line ending WriteLine writes.
inline constexpr const char* kNewLine = "\n";

} // namespace wdl::vbs
