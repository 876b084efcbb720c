/*
 * Implements the SmtpMail automation object around one MailMessage and one SmtpConnection. String
 * setters cut their values and fill the message or the connection. Send and Queue first check the
 * message and add a placeholder body, then either run the connection through Open, Transmit and
 * Close or write a pickup file. Errors are kept in lastError_, and validate refuses while it is
 * nonzero, so after any failure Send and Queue do nothing until Clear. registerMembers binds each
 * property and method to a DISPID through lambdas that convert Variants and call the C++ members.
 */
#include "mail/smtp_mail.h"

#include "automation/class_registry.h"
#include "mail/dispatch_args.h"
#include "mail/error_text.h"
#include "mail/pickup_queue.h"

#include <sys/stat.h>

namespace wdl::mail {

using namespace automation;

namespace {

// Registers the class during static initialisation, so the automation layer can create SmtpMail
// objects by these identifiers; each creation makes a new shared object.
const ClassRegistration registration({SmtpMail::kClsid, SmtpMail::kProgId,
                                      SmtpMail::kIndependentProgId, "SmtpMail Class",
                                      [] { return std::make_shared<SmtpMail>(); }});

// Only an existing regular file counts. A directory, or a path that stat cannot reach, makes
// validate report the attachment as missing.
bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An address goes into a command line and a header line: a line break or
// NUL in it would start a command or a header of its own.
bool breaksLine(const std::string& a) {
    // The explicit length 3 is needed: built from the literal alone, the string would end at the
    // NUL and the search would never find one.
    return a.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// An empty sender is accepted. Any other sender needs an @, no blank and no line break, and must
// fit in kMaxCommandLine with 15 bytes to spare for the command around it.
bool validSender(const std::string& a) {
    if (a.empty()) return true;
    return a.find('@') != std::string::npos && a.find(' ') == std::string::npos &&
           a.size() + 15 <= kMaxCommandLine && !breaksLine(a);
}

// A recipient needs an @ and 13 bytes to spare. Unlike the sender, a blank is not refused here.
bool validRecipient(const std::string& a) {
    return a.find('@') != std::string::npos && a.size() + 13 <= kMaxCommandLine && !breaksLine(a);
}

// Binds a string property setter, ignoring null strings.
template <class Set> auto stringPutter(Set set) {
    // A null string leaves the property unchanged and still reports S_OK. A failed conversion is
    // returned and nothing is set.
    return [set](const Variant& v) {
        std::string s;
        bool isNull = false;
        HRESULT hr = StringArg(v, s, isNull);
        if (FAILED(hr)) return hr;
        if (!isNull) set(std::move(s));
        return S_OK;
    };
}
template <class Set> auto longPutter(Set set) {
    return [set](const Variant& v) {
        int32_t n = 0;
        HRESULT hr = ToLong(v, n);
        if (FAILED(hr)) return hr;
        set(n);
        return S_OK;
    };
}

} // namespace

std::string CutToLimit(std::string s) {
    if (s.size() <= kMaxStringProperty) return s;
    // Walks back over UTF-8 continuation bytes (10xxxxxx), starting from the first byte that would
    // be dropped. Example: a three-byte character at 4095..4097 makes s[4096] a continuation byte.
    // end stops at its lead byte, 4095, and the result keeps 4095 bytes, dropping the whole
    // character.
    size_t end = kMaxStringProperty;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    s.resize(end);
    return s;
}

SmtpMail::SmtpMail() : DispatchObject("SmtpMail") {
    Clear();
    registerMembers();
}

void SmtpMail::Clear() {
    host_.clear();
    // A new SmtpConnection also resets the port, the account and the TLS settings, with tlsMode
    // back to STARTTLS when offered. So Clear resets every property, not only the message.
    conn_ = std::make_unique<SmtpConnection>();
    msg_ = std::make_unique<MailMessage>();
    bodyType_ = 0;
    attachmentCounter_ = 1;
    lastError_ = 0;
    errorReply_.clear();
}

std::string SmtpMail::LastErrorText() const {
    return MailErrorText(lastError_, errorReply_, conn_->tlsReason());
}

bool SmtpMail::SetTlsMode(int v) {
    if (v < kTlsNone || v > kTlsImplicit) return false;
    conn_->tlsMode = v;
    return true;
}

std::string SmtpMail::bodyContentType() const {
    // Any nonzero BodyType means HTML, but only 1 also selects multipart/related. So 2 gives
    // text/html with the automatic subtype.
    return bodyType_ != 0 ? "text/html" : "text/plain";
}

void SmtpMail::SetBodyType(int v) {
    bodyType_ = v;
    // Only an existing body is retyped; without one, the type is applied when SetBody creates the
    // body.
    if (!msg_->bodies.empty()) {
        msg_->bodies.front().contentType = bodyContentType();
        msg_->multipartSubtype = v == 1 ? kMultipartRelated : kMultipartAuto;
    }
}

std::string SmtpMail::Body() const {
    return msg_->bodies.empty() ? " " : msg_->bodies.front().data;
}

HRESULT SmtpMail::SetBody(const std::string& text) {
    // The first body stays: a later SetBody is refused with S_FALSE, so a different text needs
    // Clear first.
    if (!msg_->bodies.empty()) return S_FALSE;
    MessagePart part;
    part.contentType = bodyContentType();
    part.data = text.empty() ? " " : text;
    msg_->bodies.push_back(std::move(part));
    msg_->multipartSubtype = bodyType_ == 1 ? kMultipartRelated : kMultipartAuto;
    return S_OK;
}

void SmtpMail::AddTo(std::string address, std::string name) {
    msg_->to.push_back({CutToLimit(std::move(name)), CutToLimit(std::move(address))});
}
void SmtpMail::AddCc(std::string address, std::string name) {
    msg_->cc.push_back({CutToLimit(std::move(name)), CutToLimit(std::move(address))});
}
void SmtpMail::AddBcc(std::string address, std::string name) {
    msg_->bcc.push_back({CutToLimit(std::move(name)), CutToLimit(std::move(address))});
}

void SmtpMail::AddAttachment(std::string path) {
    MessagePart part;
    part.data = CutToLimit(std::move(path));
    char id[24];
    // The ID is five zeros followed by at least two digits: the first attachment gets 0000001, the
    // twelfth 0000012, the hundredth 00000100.
    std::snprintf(id, sizeof id, "00000%02d", attachmentCounter_++);
    part.contentId = id;
    msg_->attachments.push_back(std::move(part));
}

bool SmtpMail::validate() {
    if (lastError_ != 0) return false;
    if (msg_->to.empty() && msg_->cc.empty()) {
        lastError_ = kErrNoRecipient;
        return false;
    }
    if (!validSender(msg_->from.address)) {
        lastError_ = kErrSenderInvalid;
        return false;
    }
    for (const auto* list : {&msg_->to, &msg_->cc}) {
        for (const Mailbox& mb : *list) {
            if (!validRecipient(mb.address)) {
                lastError_ = kErrRecipientInvalid;
                return false;
            }
        }
    }
    // Bcc addresses are checked only for line breaks, not for an @ or for length.
    for (const Mailbox& mb : msg_->bcc) {
        if (breaksLine(mb.address)) {
            lastError_ = kErrRecipientInvalid;
            return false;
        }
    }
    for (const MessagePart& a : msg_->attachments) {
        if (!fileExists(a.data)) {
            lastError_ = kErrAttachmentMissing;
            return false;
        }
    }
    return true;
}

void SmtpMail::ensureBody() {
    // This runs after validate, so a rejected message gets no placeholder body.
    if (msg_->bodies.empty()) SetBody(" ");
}

void SmtpMail::Send() {
    if (!validate()) return;
    ensureBody();
    if (!conn_->Open(host_)) {
        lastError_ = conn_->errorCode();
        errorReply_ = conn_->lastReply();
        return;
    }
    int rc = conn_->Transmit(*msg_);
    // The refusing reply, before QUIT's reply takes its place.
    if (rc != 0) errorReply_ = conn_->lastReply();
    conn_->Close();
    if (rc != 0) lastError_ = conn_->errorCode();
}

void SmtpMail::Queue() {
    if (!validate()) return;
    ensureBody();
    // The pickup file takes the host, port and account along with the message. WritePickupFile's
    // result becomes LastError as it is, so any nonzero result blocks later Send and Queue until
    // Clear.
    PickupSettings s{host_, conn_->port, conn_->accountName, conn_->accountPassword};
    lastError_ = WritePickupFile(PickupDirectory(), s, *msg_);
}

void SmtpMail::registerMembers() {
    // Builds a string property. The getter is always registered. A null setter makes the property
    // read-only; any other setter goes through stringPutter, so null Variants are ignored.
    auto str = [this](DISPID id, const char* name, auto get, auto set) {
        AddProperty(
            id, name,
            [this, get](Variant& r) {
                r = Variant((this->*get)());
                return S_OK;
            },
            set ? Putter(stringPutter([this, set](std::string v) { (this->*set)(std::move(v)); }))
                : Putter());
    };
    using G = std::string (SmtpMail::*)() const;
    using S = void (SmtpMail::*)(std::string);
    str(0x1, "HostName", G(&SmtpMail::HostName), S(&SmtpMail::SetHostName));
    AddProperty(
        0x2, "HostPort",
        [this](Variant& r) {
            r = Variant(int32_t(HostPort()));
            return S_OK;
        },
        longPutter([this](int v) { SetHostPort(v); }));
    str(0x3, "FromAddress", G(&SmtpMail::FromAddress), S(&SmtpMail::SetFromAddress));
    str(0x4, "ReplyAddress", G(&SmtpMail::ReplyAddress), S(&SmtpMail::SetReplyAddress));
    str(0x5, "Organization", G(&SmtpMail::Organization), S(&SmtpMail::SetOrganization));
    str(0x6, "Subject", G(&SmtpMail::Subject), S(&SmtpMail::SetSubject));
    AddProperty(
        0x7, "BodyType",
        [this](Variant& r) {
            r = Variant(int32_t(BodyType()));
            return S_OK;
        },
        longPutter([this](int v) { SetBodyType(v); }));
    AddProperty(
        0x8, "Body",
        [this](Variant& r) {
            r = Variant(Body());
            return S_OK;
        },
        [this](const Variant& v) {
            std::string s;
            bool isNull = false;
            HRESULT hr = StringArg(v, s, isNull);
            // A null Variant leaves the body untouched and returns the conversion's result.
            // Otherwise SetBody's S_FALSE tells the caller that a body already existed.
            if (FAILED(hr) || isNull) return hr;
            return SetBody(s);
        });
    str(0x9, "AccountName", G(&SmtpMail::AccountName), S(&SmtpMail::SetAccountName));
    str(0xa, "AccountPassword", G(&SmtpMail::AccountPassword), S(&SmtpMail::SetAccountPassword));
    AddProperty(0xb, "LastError", [this](Variant& r) {
        r = Variant(int32_t(LastError()));
        return S_OK;
    });
    AddProperty(0xc, "Version", [](Variant& r) {
        r = Variant(Version());
        return S_OK;
    });
    auto adder = [this](DISPID id, const char* name,
                        void (SmtpMail::*add)(std::string, std::string)) {
        AddMethod(id, name, [this, add](Args& args, Variant&) {
            std::string address, display;
            // Missing arguments become empty strings, so an address without a display name adds a
            // mailbox with an empty name. A wrong type returns before anything is added.
            HRESULT hr = StringArgOrEmpty(args, 0, address);
            if (SUCCEEDED(hr)) hr = StringArgOrEmpty(args, 1, display);
            if (FAILED(hr)) return hr;
            (this->*add)(std::move(address), std::move(display));
            return S_OK;
        });
    };
    adder(0xe, "AddTo", &SmtpMail::AddTo);
    adder(0xf, "AddCc", &SmtpMail::AddCc);
    adder(0x10, "AddBcc", &SmtpMail::AddBcc);
    AddMethod(0x11, "Send", [this](Args&, Variant&) {
        Send();
        return S_OK;
    });
    AddMethod(0x12, "Queue", [this](Args&, Variant&) {
        Queue();
        return S_OK;
    });
    AddMethod(0x13, "Clear", [this](Args&, Variant&) {
        Clear();
        return S_OK;
    });
    AddProperty(
        0x15, "Priority",
        [this](Variant& r) {
            r = Variant(int32_t(Priority()));
            return S_OK;
        },
        longPutter([this](int v) { SetPriority(v); }));
    str(0x16, "FromName", G(&SmtpMail::FromName), S(&SmtpMail::SetFromName));
    AddMethod(0x17, "AddAttachment", [this](Args& args, Variant&) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        std::string path;
        bool isNull = false;
        HRESULT hr = StringArg(args[0], path, isNull);
        if (FAILED(hr)) return hr;
        if (!isNull) AddAttachment(std::move(path));
        return S_OK;
    });
    AddProperty(0x19, "Build", [](Variant& r) {
        r = Variant(Build());
        return S_OK;
    });
    AddProperty(
        0x1a, "TlsMode",
        [this](Variant& r) {
            r = Variant(int32_t(TlsMode()));
            return S_OK;
        },
        [this](const Variant& v) {
            int32_t n = 0;
            HRESULT hr = ToLong(v, n);
            if (FAILED(hr)) return hr;
            // An out-of-range mode is refused with E_INVALIDARG and leaves the setting as it was.
            return SetTlsMode(n) ? S_OK : E_INVALIDARG;
        });
    AddProperty(
        0x1b, "TlsVerify",
        [this](Variant& r) {
            r = Variant(TlsVerify());
            return S_OK;
        },
        [this](const Variant& v) {
            bool b = false;
            HRESULT hr = ToBool(v, b);
            if (FAILED(hr)) return hr;
            SetTlsVerify(b);
            return S_OK;
        });
    str(0x1c, "TlsCaFile", G(&SmtpMail::TlsCaFile), S(&SmtpMail::SetTlsCaFile));
}

} // namespace wdl::mail
