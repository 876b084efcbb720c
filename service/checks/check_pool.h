// The pools of check threads: what each kind is called and which monitor
// types it accepts, and how the dispatcher picks a thread for an item. The
// service creates the threads (in the order and numbers of kCheckPools) from
// the factories registered in check_pool.cpp, and keeps them in one table
// in that order. The dispatcher scans the table from its first slot, so
// within a kind the lowest free index gets the request.
#pragma once

#include "service/checks/thread_check.h"
#include "service/thread_registry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace wdl {

struct CheckKindRow {
    CheckPool kind;
    const char* namePattern;          // filled with the index within the kind
    std::span<const int32_t> accepts; // MonitorType codes
};

inline constexpr size_t kCheckThreadCount = 27;

// The kinds in creation order.
std::span<const CheckKindRow> CheckKindTable();
const CheckKindRow& CheckKindInfo(CheckPool kind);
// The accept test of a kind.
bool KindAccepts(CheckPool kind, int32_t type);
// "CThreadCheckIpIcmp002" and so on.
std::string CheckThreadName(CheckPool kind, int index);

// Builds the thread object of a kind. Kinds whose checks are not built yet
// get the plain check thread, which answers every accepted type with the
// "cannot be handled" outcome.
std::unique_ptr<CThreadCheck> MakeCheckThread(CheckPool kind, int index, CThreadBase* owner);

// The dispatcher's choice for an item: the first check thread of the table
// that is initialised, accepts `type` and could be reserved (it is then
// reserved). nullptr when every candidate is busy or none is initialised.
// Slots that hold no check thread are passed over.
CThreadCheck* ReserveCheckThread(const CheckTable& table, int32_t type);

} // namespace wdl
