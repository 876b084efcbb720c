// Availability of items over a time window, from the service's monthly
// history files: the report item list, the state of each item at the start of
// the window and the periods it then spent in each state.
//
// Every month file is read from disk once for all items; the periods are the
// same as reading the files again for every item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wdl {
struct ConfigNode;
}

namespace wdl::report {

inline constexpr size_t kMaxReportItems = 4095;
inline constexpr size_t kReportNameWidth = 260;

struct ReportItem {
    int32_t id = 0;
    std::string name;
};

struct Period {
    int64_t start = 0;
    int64_t end = 0;
    int32_t status = 0;
    bool operator==(const Period&) const = default;
};

// One history record as the reports need it (the text is not kept).
struct HistoryEntry {
    int64_t time = 0;
    int32_t id = 0;
    int32_t status = 0;
};

// The history files, by local year and month. Tests replace it.
class HistorySource {
  public:
    virtual ~HistorySource() = default;
    // Calls `line` for every well-formed record of the month's file, in file
    // order, until it returns false. False when the month has no readable
    // file (missing, unreadable, a directory or a FIFO).
    virtual bool ReadMonth(int year, int month,
                           const std::function<bool(const HistoryEntry&)>& line) const = 0;
    // The oldest month that has a file, as year * 12 + month - 1; -1 when
    // there is none.
    virtual int OldestMonth() const = 0;
};

// The month files of a history directory ("YYYYMM.dat").
class HistoryDirectory : public HistorySource {
  public:
    explicit HistoryDirectory(std::string dir) : dir_(std::move(dir)) {}
    bool ReadMonth(int year, int month,
                   const std::function<bool(const HistoryEntry&)>& line) const override;
    int OldestMonth() const override;

  private:
    std::string dir_;
};

// Every node whose type is not a folder, walking each node, then its children,
// then its next siblings; sorted by name ignoring case, equal names in walk
// order. At most kMaxReportItems; names cut at kReportNameWidth.
std::vector<ReportItem> BuildItemList(const ConfigNode& root);

// The periods of every item over [start, end], index for index with `items`.
// `now` decides where known history ends and the unknown future begins.
std::vector<std::vector<Period>> ComputePeriods(const HistorySource& history,
                                                const std::vector<ReportItem>& items,
                                                int64_t start, int64_t end, int64_t now);

// Local midnight of a date, and the last second of a date.
int64_t DayStart(int year, int month, int day);
int64_t DayEnd(int year, int month, int day);

} // namespace wdl::report
