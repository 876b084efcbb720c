/*
 * Turns the subtree below a folder into list rows and answers the list pane's questions about
 * them. FillList walks the tree into ListRow records holding a node pointer and its folder path;
 * ColumnText and StateImage read each row's node and run-time results. CompareRows orders two rows
 * by one column with the display name as tie-break, and SortRows applies it and reports whether
 * anything moved. Rows hold raw node pointers and own nothing.
 */
#include "console/core/list_rows.h"

#include "config/monitor_types.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <strings.h>

namespace wdl::console {

namespace {

struct ColumnSpec {
    const char* heading;
    int width;
};

// "Last Reponse" is the heading as users know it.
constexpr ColumnSpec kColumns[kColumnCount] = {
    {"Display Name", 210}, {"Folder", 105},       {"Type", 70},      {"Last update", 70},
    {"Result", 70},        {"Last Reponse", 210}, {"Comments", 600},
};

// Walks the children of one folder; iterative over siblings, recursive over
// depth only (folders nest a few levels, chains can be long).
void FillFrom(ConfigNode* first, const std::string& path, std::vector<ListRow>& rows) {
    // Folder nodes give no row but extend the path: items below "Sub" below "Deeper" get
    // ".\Sub\Deeper".
    for (ConfigNode* n = first; n; n = n->next.get()) {
        if (!n->isFolder()) rows.push_back({n, path});
        if (n->child) FillFrom(n->child.get(), path + "\\" + n->DisplayName, rows);
    }
}

int CompareNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str());
}

} // namespace

const char* ColumnHeading(int column) {
    return column >= 0 && column < kColumnCount ? kColumns[column].heading : "";
}

int ColumnWidth(int column) {
    return column >= 0 && column < kColumnCount ? kColumns[column].width : 0;
}

std::vector<ListRow> FillList(ConfigNode* folder) {
    std::vector<ListRow> rows;
    if (!folder) return rows;
    // When given an item rather than a folder, the item itself becomes the only top row, with
    // folder ".".
    if (!folder->isFolder()) rows.push_back({folder, "."});
    if (folder->child) FillFrom(folder->child.get(), ".", rows);
    return rows;
}

std::string TimeOfDay12(int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return "...";
    // Hour 0 shows as 12 AM and hour 13 as 01 PM; a failed conversion shows "...".
    int hour = tm.tm_hour % 12;
    if (hour == 0) hour = 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %s", hour, tm.tm_min, tm.tm_sec,
                  tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

std::string ColumnText(const ListRow& row, int column) {
    const ConfigNode* n = row.node;
    if (!n) return {};
    switch (column) {
    case ColName:
        return n->DisplayName;
    case ColFolder:
        return row.folder;
    case ColType:
        return MonitorTypeName(n->Type);
    case ColUpdate:
        // A result time of 0 means no result was read yet, so the columns show "..."; response and
        // comments show it only when their text is empty as well.
        return n->run.resultTime == 0 ? "..." : TimeOfDay12(n->run.resultTime);
    case ColResult:
        return DisplayStatusText(n->run.status, n->run.busy != 0);
    case ColResponse:
        return n->run.resultTime == 0 && n->run.resultText.empty() ? "..." : n->run.resultText;
    case ColComments:
        return n->run.resultTime == 0 && n->run.explanation.empty() ? "..." : n->run.explanation;
    default:
        return {};
    }
}

int StateImage(const ConfigNode& n) {
    const bool busy = n.run.busy != 0;
    // Hold wins over every status; within a status, busy picks the neighbouring picture.
    if (n.OnHold) return 14;
    switch (n.run.status) {
    case StatusSuccess:
        return busy ? 6 : 5;
    case StatusError:
        return busy ? 12 : 11;
    case StatusFailure:
        return busy ? 10 : 9;
    case StatusMaintenance:
        return 13;
    case StatusOnHold:
        return 14;
    default:
        return busy ? 8 : 7;
    }
}

int CompareRows(const ListRow& ra, const ListRow& rb, const SortState& sort) {
    const ListRow* a = &ra;
    const ListRow* b = &rb;
    // Swapping the operands reverses every comparison below, the name tie-break included.
    if (sort.reverse) std::swap(a, b);
    // A row without a node sorts after every other.
    if (!a->node || !b->node) return (a->node ? 0 : 1) - (b->node ? 0 : 1);
    int c = 0;
    switch (sort.column) {
    case ColUpdate: {
        // The later time sorts first: times 200 and 100 give d = -100, so the row with 200 comes
        // before.
        const int64_t d = b->node->run.resultTime - a->node->run.resultTime;
        c = d < 0 ? -1 : d > 0 ? 1 : 0;
        break;
    }
    case ColName:
        break;
    default:
        c = CompareNoCase(ColumnText(*a, sort.column), ColumnText(*b, sort.column));
    }
    if (c == 0) c = CompareNoCase(a->node->DisplayName, b->node->DisplayName);
    return c;
}

bool SortRows(std::vector<ListRow>& rows, const SortState& sort) {
    // The node order is saved before the stable sort so that rows with equal keys, which keep
    // their places, report no change.
    std::vector<ConfigNode*> before;
    before.reserve(rows.size());
    for (const ListRow& r : rows)
        before.push_back(r.node);
    std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
        return CompareRows(a, b, sort) < 0;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].node != before[i]) return true;
    return false;
}

} // namespace wdl::console
