// What the list pane shows, without widgets: the rows below a folder with
// their folder paths, the text of every column, the state picture and the
// sort order.
#pragma once

#include "config/config_node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wdl::console {

inline constexpr int kColumnCount = 7;
enum Column { ColName, ColFolder, ColType, ColUpdate, ColResult, ColResponse, ColComments };

// Headings and widths of the seven columns.
const char* ColumnHeading(int column);
int ColumnWidth(int column);

struct ListRow {
    ConfigNode* node = nullptr;
    std::string folder; // "." for items directly in the listed folder
};

// Every item below `folder`, at any depth, in tree order.
std::vector<ListRow> FillList(ConfigNode* folder);

// "hh:mm:ss AM" on the 12-hour clock, local time.
std::string TimeOfDay12(int64_t t);
std::string ColumnText(const ListRow& row, int column);
// Index of the row's picture (see pictures): hold, then status, busy dots.
int StateImage(const ConfigNode& node);

struct SortState {
    int column = 0;
    bool reverse = false;
};
// Negative, 0 or positive as `a` sorts before, with or after `b`.
int CompareRows(const ListRow& a, const ListRow& b, const SortState& sort);
// Stable sort by the state; true when the order changed.
bool SortRows(std::vector<ListRow>& rows, const SortState& sort);

} // namespace wdl::console
