// The readers of the service's record files on hostile contents: the input
// becomes a month history file, the result file and the activity ring, each
// is read, and one record is then appended to or written into each.
// Properties: a read record formats and parses back to itself, a record
// appended after whatever the file held reads back whole, and the ring
// writer's entry is found where it was written.
#include "config/activity_ring.h"
#include "config/config_store.h"
#include "config/history.h"
#include "ini/profile.h"
#include "config/results_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

using wdl::fuzz::Require;

namespace {

// A record time in the middle of a month in every time zone.
constexpr int64_t kRecordTime = 1700000000; // 14 November 2023

bool SameRecord(const wdl::HistoryRecord& a, const wdl::HistoryRecord& b) {
    return a.time == b.time && a.id == b.id && a.status == b.status && a.text == b.text;
}

void CheckHistory(wdl::ConfigStore& store, std::string_view bytes) {
    const std::string file = wdl::BuildPath(store.historyDir, wdl::HistoryFileName(kRecordTime));
    wdl::fuzz::WriteWholeFile(file, bytes);
    time_t t = kRecordTime;
    std::tm tm{};
    localtime_r(&t, &tm);
    const int year = tm.tm_year + 1900, month = tm.tm_mon + 1;

    for (const wdl::HistoryRecord& r : wdl::ReadHistoryMonth(store, year, month)) {
        std::string line = wdl::FormatHistoryLine(r);
        wdl::HistoryRecord back;
        Require(wdl::ParseHistoryLine(std::string_view(line).substr(0, line.size() - 2), back),
                "a formatted record parses");
        // The writer keeps a record on one line: line breaks and NULs (only a
        // damaged file holds them) become blanks.
        wdl::HistoryRecord expected = r;
        for (char& c : expected.text)
            if (c == '\r' || c == '\n' || c == '\0') c = ' ';
        Require(SameRecord(back, expected), "a record read formats and parses back to itself");
    }

    wdl::HistoryRecord added{kRecordTime, 4242, 2, "Timed out"};
    Require(wdl::AppendHistory(store, added) == 1, "the append succeeds");
    auto after = wdl::ReadHistoryMonth(store, year, month);
    Require(!after.empty() && SameRecord(after.back(), added),
            "a record appended after any contents reads back whole");
}

void CheckResults(wdl::ConfigStore& store, std::string_view bytes) {
    wdl::fuzz::WriteWholeFile(store.resultFile, bytes);
    wdl::ini::ClearCache();
    for (const auto& [id, rec] : wdl::ReadResults(store)) {
        (void)id;
        Require(rec.explanation.size() <= 384 && rec.resultText.size() <= 384,
                "result fields are cut at 384");
    }
    wdl::SplitResultValue(bytes);
    for (int k = 0; k < 6; ++k)
        Require(wdl::ResultField(bytes, k).size() <= 384, "a field is cut at 384");
}

void CheckRing(wdl::ConfigStore& store, std::string_view bytes) {
    wdl::fuzz::WriteWholeFile(store.activityLog, bytes);
    wdl::ini::ClearCache();
    wdl::RingSnapshot snapshot;
    snapshot.Read(store);
    std::string text;
    for (int32_t slot = 0; slot < 40; ++slot) {
        snapshot.Entry(slot, text);
        Require(text.size() <= wdl::kRingReadWidth, "a ring entry is seen up to 255 characters");
    }
    wdl::ParseRingValue(bytes, &text);

    wdl::ActivityRing ring;
    ring.Open(store);
    const int32_t slot = ring.position();
    Require(slot >= 0 && slot < ring.size(), "the write position is a slot of the ring");
    Require(ring.Write(store, "fuzz entry") == 1, "the ring entry is written");
    wdl::ini::ClearCache();
    snapshot.Read(store);
    Require(snapshot.Entry(slot, text) != 0 && text == "fuzz entry",
            "the entry is found where it was written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static wdl::test::MockClock clock(kRecordTime + 3600);
    static wdl::test::ScopedClock useClock(clock);
    static wdl::test::TempDir root("wdlfuzz");
    static std::unique_ptr<wdl::ConfigStore> store = [] {
        for (const char* dir : {"server/cfg", "server/res", "server/db"})
            wdl::fuzz::MakeDirs(root / dir);
        wdl::fuzz::WriteWholeFile(wdl::BuildPath(root.path(), wdl::kTreeFileRel),
                                  "[GuiLog]\r\nMaxEntries=20\r\n");
        return wdl::OpenStoreAt(root.path());
    }();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckHistory(*store, bytes);
    CheckResults(*store, bytes);
    CheckRing(*store, bytes);
    return 0;
}
