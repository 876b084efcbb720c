/*
 * Reads a systemd journal entry by entry and turns each entry into an event-log record. Narrow
 * finds the spellings of host and source that occur in the journal and adds them as sd-journal
 * matches, or sets the Handle's nothing flag, which makes every later Next return false. Next
 * collects the wanted fields of one entry into RawFields and hands them to Convert, the conversion
 * ToEvent also exposes, with a per-reader cache of user names.
 */
#include "platform/journal_reader.h"

#include <systemd/sd-journal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <pwd.h>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace wdl::journal {

namespace {

const char* const kFacilities[] = {
    "kern",   "user",   "mail",     "daemon", "auth",   "syslog",   "lpr",     "news",
    "uucp",   "cron",   "authpriv", "ftp",    "ntp",    "security", "console", "solaris-cron",
    "local0", "local1", "local2",   "local3", "local4", "local5",   "local6",  "local7"};

// A whole decimal number, or nothing.
std::optional<unsigned long long> Decimal(const std::string& text) {
    // Signs, spaces and empty text are refused before strtoull sees them; over 20 digits cannot
    // fit in 64 bits, and a 20-digit value above the maximum is caught by ERANGE.
    if (text.empty() || text.size() > 20) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

std::string UserName(const std::string& uidText) {
    auto uid = Decimal(uidText);
    if (!uid) return uidText;
    // sysconf returns -1 when it has no bound, hence the 16384-byte fallback.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? size_t(size) : 16384, '\0');
    struct passwd pw {};
    struct passwd* found = nullptr;
    // An unknown uid or a failed lookup leaves the number as given, so "1234" stays "1234".
    if (getpwuid_r(uid_t(*uid), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    return uidText;
}

} // namespace

std::optional<std::string> FacilityName(const std::string& facility) {
    auto n = Decimal(facility);
    // Indexes the 24 names: "3" gives "daemon", "23" gives "local7", and "24" or "x" give nothing.
    if (!n || *n >= std::size(kFacilities)) return std::nullopt;
    return std::string(kFacilities[*n]);
}

namespace {

JournalEvent Convert(const RawFields& raw,
                     const std::function<std::string(const std::string&)>& user) {
    JournalEvent e;
    if (raw.syslogIdentifier)
        e.source = *raw.syslogIdentifier;
    else if (raw.comm)
        e.source = *raw.comm;
    if (raw.eventId)
        if (auto id = Decimal(*raw.eventId)) e.eventId = uint32_t(*id & kEventIdMask);
    e.eventType = kTypeInformation;
    if (raw.priority) {
        if (auto p = Decimal(*raw.priority)) {
            // Priorities 0 to 3 are error and 4 is warning; 5 and above, or an unreadable value,
            // stay information.
            if (*p <= 3)
                e.eventType = kTypeError;
            else if (*p == 4)
                e.eventType = kTypeWarning;
        }
    }
    // An audit record's outcome overrides the priority's type; success is looked for first, and
    // with neither marker the priority's type stands.
    if (raw.transport && *raw.transport == "audit" && raw.message) {
        if (raw.message->find("res=success") != std::string::npos)
            e.eventType = kTypeAuditSuccess;
        else if (raw.message->find("res=failed") != std::string::npos)
            e.eventType = kTypeAuditFailure;
    }
    if (raw.facility) e.category = FacilityName(*raw.facility);
    e.description = raw.message;
    // The callback decides caching: ToEvent looks the name up every time, while Next goes through
    // the reader's cache.
    if (raw.uid) e.user = user(*raw.uid);
    if (raw.hostname) e.computer = *raw.hostname;
    return e;
}

struct Field {
    std::string_view name;
    std::optional<std::string> RawFields::*member;
};
const Field kFields[] = {
    {"SYSLOG_IDENTIFIER", &RawFields::syslogIdentifier},
    {"_COMM", &RawFields::comm},
    {"EVENT_ID", &RawFields::eventId},
    {"PRIORITY", &RawFields::priority},
    {"_TRANSPORT", &RawFields::transport},
    {"SYSLOG_FACILITY", &RawFields::facility},
    {"MESSAGE", &RawFields::message},
    {"_UID", &RawFields::uid},
    {"_HOSTNAME", &RawFields::hostname},
};

} // namespace

JournalEvent ToEvent(const RawFields& raw) {
    return Convert(raw, UserName);
}

struct JournalReader::Handle {
    sd_journal* j = nullptr;
    // The narrowing left no record that could match.
    bool nothing = false;
    // Account names by _UID: a journal names few users many times over.
    std::unordered_map<std::string, std::string> users;
    ~Handle() { sd_journal_close(j); }
};

JournalReader::JournalReader(std::unique_ptr<Handle> handle) : h_(std::move(handle)) {}
JournalReader::~JournalReader() = default;

std::unique_ptr<JournalReader> JournalReader::OpenLocal(int* error) {
    auto h = std::make_unique<Handle>();
    int rc = sd_journal_open(&h->j, SD_JOURNAL_LOCAL_ONLY);
    // sd_journal functions return negative errno values; callers get the positive number, or 0 on
    // success.
    if (error) *error = rc < 0 ? -rc : 0;
    if (rc < 0) return nullptr;
    return std::unique_ptr<JournalReader>(new JournalReader(std::move(h)));
}

std::unique_ptr<JournalReader> JournalReader::OpenPath(const std::string& path, int* error) {
    auto h = std::make_unique<Handle>();
    struct stat st {};
    int rc;
    if (stat(path.c_str(), &st) != 0) {
        // Negated so that a stat failure reports like a failed journal open.
        rc = -errno;
    } else if (S_ISDIR(st.st_mode)) {
        rc = sd_journal_open_directory(&h->j, path.c_str(), 0);
    } else {
        const char* files[] = {path.c_str(), nullptr};
        rc = sd_journal_open_files(&h->j, files, 0);
    }
    if (error) *error = rc < 0 ? -rc : 0;
    if (rc < 0) return nullptr;
    return std::unique_ptr<JournalReader>(new JournalReader(std::move(h)));
}

uint64_t JournalReader::Usage() const {
    uint64_t bytes = 0;
    if (sd_journal_get_usage(h_->j, &bytes) < 0) return 0;
    return bytes;
}

std::vector<std::string> JournalReader::Spellings(const char* field, const std::string& value) {
    std::vector<std::string> found;
    if (sd_journal_query_unique(h_->j, field) < 0) return found;
    const void* data;
    size_t length;
    // Each unique value comes as "FIELD=value"; skipping the name and the '=' leaves the value.
    const size_t prefix = std::strlen(field) + 1;
    SD_JOURNAL_FOREACH_UNIQUE(h_->j, data, length) {
        if (length < prefix) continue;
        std::string v(static_cast<const char*>(data) + prefix, length - prefix);
        // Equal length first, then a case-blind compare: for "web1" both "WEB1" and "web1" are
        // kept, "web10" is not.
        if (v.size() == value.size() && strcasecmp(v.c_str(), value.c_str()) == 0)
            found.push_back(std::move(v));
    }
    return found;
}

bool JournalReader::Narrow(const std::string& host, const std::string& source) {
    std::vector<std::string> hosts;
    if (!host.empty()) {
        hosts = Spellings("_HOSTNAME", host);
        // No entry carries the host in any case, so no record can match.
        if (hosts.empty()) return false;
    }
    // With neither filter no match is added and every record is read.
    if (hosts.empty() && source.empty()) return true;
    auto addAll = [&](const char* field, const std::vector<std::string>& values) {
        for (const auto& v : values) {
            std::string match = std::string(field) + "=" + v;
            sd_journal_add_match(h_->j, match.data(), match.size());
        }
    };
    if (source.empty()) {
        addAll("_HOSTNAME", hosts);
        return true;
    }
    // (host) AND (identifier OR command): one term for each source field.
    const char* fields[] = {"SYSLOG_IDENTIFIER", "_COMM"};
    bool any = false;
    for (const char* field : fields) {
        auto names = Spellings(field, source);
        if (names.empty()) continue;
        // sd-journal ORs values of one field and ANDs different fields within a group, and a
        // disjunction starts a new group ORed with the last, so each group repeats the host terms.
        if (any) sd_journal_add_disjunction(h_->j);
        addAll("_HOSTNAME", hosts);
        addAll(field, names);
        any = true;
    }
    // Without a source match the journal would yield every record of the host, so the flag makes
    // Next stop at once instead.
    if (!any) h_->nothing = true;
    return true;
}

bool JournalReader::Next(JournalEvent& event) {
    if (h_->nothing) return false;
    // 0 means past the last entry and a negative value a read error; both end the reading.
    if (sd_journal_next(h_->j) <= 0) return false;
    RawFields raw;
    // One pass over the entry's fields; the first of a name counts.
    const void* data;
    size_t length;
    sd_journal_restart_data(h_->j);
    while (sd_journal_enumerate_data(h_->j, &data, &length) > 0) {
        std::string_view item(static_cast<const char*>(data), length);
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        for (const auto& f : kFields) {
            if (f.name != item.substr(0, eq)) continue;
            // Only the first occurrence of a repeated field is kept.
            if (!(raw.*f.member)) raw.*f.member = std::string(item.substr(eq + 1));
            break;
        }
    }
    event = Convert(raw, [this](const std::string& uid) {
        // try_emplace adds an empty name only for a new uid, so each uid is looked up once per
        // reader, failed lookups included.
        auto [it, added] = h_->users.try_emplace(uid);
        if (added) it->second = UserName(uid);
        return it->second;
    });
    return true;
}

} // namespace wdl::journal
