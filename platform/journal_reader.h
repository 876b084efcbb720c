// Reading the systemd journal as an event log, one record at a time from the
// oldest. A reader is made per Event Log check and freed at its end.
//
// What a record gives, in the terms of an event log:
//   source      SYSLOG_IDENTIFIER, else _COMM
//   event id    a decimal EVENT_ID masked to 24 bits, else 0 (MESSAGE_ID is
//               a 128-bit id no decimal number names)
//   type        PRIORITY 0-3 error (1), 4 warning (2), else information (4);
//               audit records (_TRANSPORT=audit) are audit success (8) with
//               "res=success" and audit failure (16) with "res=failed"
//   category    the syslog name of SYSLOG_FACILITY (kern ... local7)
//   description MESSAGE
//   user        the account name of _UID, else the number; empty without one
//   computer    _HOSTNAME
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wdl::journal {

inline constexpr uint32_t kEventIdMask = 0xFFFFFF;
inline constexpr int kTypeError = 1;
inline constexpr int kTypeWarning = 2;
inline constexpr int kTypeInformation = 4;
inline constexpr int kTypeAuditSuccess = 8;
inline constexpr int kTypeAuditFailure = 16;

struct JournalEvent {
    uint32_t eventId = 0;
    int eventType = kTypeInformation;
    std::string source;
    std::string computer;
    std::optional<std::string> category;
    std::optional<std::string> description;
    std::string user;
};

// The fields of one record as the journal holds them (name -> value); the
// conversion is a pure function so that tests can feed it directly.
struct RawFields {
    std::optional<std::string> syslogIdentifier, comm, eventId, priority, transport, facility,
        message, uid, hostname;
};
JournalEvent ToEvent(const RawFields& raw);
// "kern" ... "local7"; nothing for a number without a name.
std::optional<std::string> FacilityName(const std::string& facility);

class JournalReader {
  public:
    // This computer's own journal.
    static std::unique_ptr<JournalReader> OpenLocal(int* error);
    // A journal file, or a directory of journal files.
    static std::unique_ptr<JournalReader> OpenPath(const std::string& path, int* error);
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    // Bytes the opened journal files take; 0 when none could be read.
    uint64_t Usage() const;

    // Narrows the read to records of `host` (its _HOSTNAME, any case) whose
    // source may be `source` (any case; empty: any source). Only spellings
    // that occur in the journal are matched, so no record that could pass
    // the check is left out. False when no record names the host.
    bool Narrow(const std::string& host, const std::string& source);

    // The next record, oldest first; false at the end or on a read error.
    bool Next(JournalEvent& event);

  private:
    struct Handle;
    explicit JournalReader(std::unique_ptr<Handle> handle);
    std::vector<std::string> Spellings(const char* field, const std::string& value);
    std::unique_ptr<Handle> h_;
};

} // namespace wdl::journal
