/*
 * Exposes one news article to the automation layer as an object with properties and methods,
 * registered under its class and program ids when the module loads. Setters fill a NewsArticle
 * held beside an NntpConnection; Send checks the article, opens the connection, transmits, closes
 * it and keeps any error in lastError_. Clear replaces both objects, so it resets every setting
 * including the port.
 */
#include "mail/nntp_news.h"

#include "automation/class_registry.h"
#include "mail/dispatch_args.h"
#include "mail/smtp_mail.h"

#include <sys/stat.h>

namespace wdl::mail {

using namespace automation;

namespace {

const ClassRegistration registration({NntpNews::kClsid, NntpNews::kProgId,
                                      NntpNews::kIndependentProgId, "NntpNews Class",
                                      [] { return std::make_shared<NntpNews>(); }});

} // namespace

NntpNews::NntpNews() : DispatchObject("NntpNews") {
    // Clear must run first so that conn_ and art_ exist before any member is reached.
    Clear();
    registerMembers();
}

void NntpNews::Clear() {
    host_.clear();
    // A fresh connection brings back port 119, so a HostPort set earlier is lost here.
    conn_ = std::make_unique<NntpConnection>();
    art_ = std::make_unique<NewsArticle>();
    lastError_ = 0;
}

void NntpNews::SetHostName(std::string v) {
    host_ = CutToLimit(std::move(v));
}
void NntpNews::SetFromAddress(std::string v) {
    art_->from.address = CutToLimit(std::move(v));
}
void NntpNews::SetFromName(std::string v) {
    art_->from.name = CutToLimit(std::move(v));
}
void NntpNews::SetReplyAddress(std::string v) {
    art_->replyAddress = CutToLimit(std::move(v));
}
void NntpNews::SetSubject(std::string v) {
    art_->subject = CutToLimit(std::move(v));
}

// With no body set the getter reports " ", the same text Send would post.
std::string NntpNews::Body() const {
    return art_->bodies.empty() ? " " : art_->bodies.front().data;
}

HRESULT NntpNews::SetBody(const std::string& text) {
    // Only the first body counts: later calls leave it unchanged and return S_FALSE, which the
    // Body property setter passes on to the caller.
    if (!art_->bodies.empty()) return S_FALSE;
    MessagePart part;
    part.contentType = "text/plain";
    // An empty body is stored as a single space.
    part.data = text.empty() ? " " : text;
    art_->bodies.push_back(std::move(part));
    return S_OK;
}

void NntpNews::AddTo(std::string newsgroup) {
    art_->newsgroups.push_back(CutToLimit(std::move(newsgroup)));
}

void NntpNews::AddAttachment(std::string path) {
    MessagePart part;
    part.data = CutToLimit(std::move(path));
    art_->attachments.push_back(std::move(part));
}

void NntpNews::Send() {
    // After any failure Send does nothing more until Clear resets lastError_.
    if (lastError_ != 0) return;
    if (art_->newsgroups.empty()) {
        lastError_ = kErrNoRecipient;
        return;
    }
    for (const MessagePart& a : art_->attachments) {
        struct stat st {};
        // Every attachment must name an existing regular file before the server is contacted.
        if (stat(a.data.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            lastError_ = kErrAttachmentMissing;
            return;
        }
    }
    if (art_->bodies.empty()) SetBody(" ");
    // With no display name the host name is used as the sender's name.
    if (art_->from.name.empty()) art_->from.name = host_;
    if (!conn_->Open(host_)) {
        lastError_ = conn_->errorCode();
        return;
    }
    int rc = conn_->Transmit(*art_);
    // The connection is closed after every transmit, and each Send opens a new one.
    conn_->Close();
    // Transmit returns 0 or the failing code, and the connection records that code, so errorCode
    // gives the same value here.
    if (rc != 0) lastError_ = conn_->errorCode();
}

void NntpNews::registerMembers() {
    // Builds a read-write string property from a getter and setter pair; a null value leaves the
    // field unchanged but still returns the conversion result.
    auto str = [this](DISPID id, const char* name, std::string (NntpNews::*get)() const,
                      void (NntpNews::*set)(std::string)) {
        AddProperty(
            id, name,
            [this, get](Variant& r) {
                r = Variant((this->*get)());
                return S_OK;
            },
            [this, set](const Variant& v) {
                std::string s;
                bool isNull = false;
                HRESULT hr = StringArg(v, s, isNull);
                if (SUCCEEDED(hr) && !isNull) (this->*set)(std::move(s));
                return hr;
            });
    };
    str(0x1, "HostName", &NntpNews::HostName, &NntpNews::SetHostName);
    AddProperty(
        0x2, "HostPort",
        [this](Variant& r) {
            r = Variant(int32_t(HostPort()));
            return S_OK;
        },
        [this](const Variant& v) {
            int32_t n = 0;
            HRESULT hr = ToLong(v, n);
            if (SUCCEEDED(hr)) SetHostPort(n);
            return hr;
        });
    str(0x3, "FromAddress", &NntpNews::FromAddress, &NntpNews::SetFromAddress);
    str(0x4, "FromName", &NntpNews::FromName, &NntpNews::SetFromName);
    str(0x5, "ReplyAddress", &NntpNews::ReplyAddress, &NntpNews::SetReplyAddress);
    str(0x6, "Subject", &NntpNews::Subject, &NntpNews::SetSubject);
    // Version and LastError are registered with a getter only, so they are read-only.
    AddProperty(0x7, "Version", [](Variant& r) {
        r = Variant(Version());
        return S_OK;
    });
    AddProperty(0x9, "LastError", [this](Variant& r) {
        r = Variant(int32_t(LastError()));
        return S_OK;
    });
    AddMethod(0xa, "AddTo", [this](Args& args, Variant&) {
        std::string group;
        HRESULT hr = StringArgOrEmpty(args, 0, group);
        if (SUCCEEDED(hr)) AddTo(std::move(group));
        return hr;
    });
    AddMethod(0xb, "Clear", [this](Args&, Variant&) {
        Clear();
        return S_OK;
    });
    AddMethod(0xc, "Send", [this](Args&, Variant&) {
        Send();
        return S_OK;
    });
    AddProperty(
        0xd, "Body",
        [this](Variant& r) {
            r = Variant(Body());
            return S_OK;
        },
        [this](const Variant& v) {
            std::string s;
            bool isNull = false;
            HRESULT hr = StringArg(v, s, isNull);
            if (FAILED(hr) || isNull) return hr;
            return SetBody(s);
        });
    AddMethod(0xe, "AddAttachment", [this](Args& args, Variant&) {
        // Without an argument the call fails before anything is added.
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        std::string path;
        bool isNull = false;
        HRESULT hr = StringArg(args[0], path, isNull);
        if (SUCCEEDED(hr) && !isNull) AddAttachment(std::move(path));
        return hr;
    });
}

} // namespace wdl::mail
