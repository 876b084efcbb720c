#include "service/checks/thread_check.h"

#include "config/monitor_types.h"
#include "service/checks/check_pool.h"

namespace wdl {

CThreadCheck::CThreadCheck(CThreadBase* owner, CheckPool kind, int index)
    : CThreadBase(CheckThreadName(kind, index), kThreadInterval), owner_(owner), kind_(kind),
      index_(index), store_(OpenStore(StoreUser::Service)) {}

CThreadCheck::~CThreadCheck() {
    // The handlers use the store and the owner: the worker must be gone (or
    // abandoned, with the object parked) before they are.
    EndThread();
    CloseStore(std::move(store_));
}

bool CThreadCheck::Accepts(int32_t type) const {
    return KindAccepts(kind_, type);
}

int CThreadCheck::PostWork(std::unique_ptr<ConfigNode> item) {
    // Without a store the thread could not hand anything back; refusing the
    // post lets the dispatcher release the item and the reservation.
    if (!store_) return -1;
    return CThreadBase::PostWork(std::move(item));
}

void CThreadCheck::SetOutcome(ConfigNode& record, int32_t code, const std::string& text) {
    record.run.outcomeCode = code;
    record.run.outcomeText = text.substr(0, kTextWidth);
}

int CThreadCheck::OnWork(std::unique_ptr<ConfigNode> record) {
    if (!IsInitialised()) {
        if (record) SetOutcome(*record, StatusUnknown, kCheckNotInitialisedText);
    } else if (!record || !Accepts(record->Type)) {
        // Not ours to judge: back untouched.
    } else if (record->OnHold != 0) {
        SetOutcome(*record, StatusOnHold, kCheckOnHoldText);
    } else if (const char* missing = MissingResource()) {
        SetOutcome(*record, StatusUnknown, missing);
    } else {
        try {
            if (!RunCheck(*record)) SetOutcome(*record, StatusUnknown, kCheckNotHandledText);
        } catch (...) {
            // A check that throws still hands its record back (as it stands)
            // and frees the thread for the next request.
        }
    }
    HandBack(std::move(record));
    return 1;
}

bool CThreadCheck::RunCheck(ConfigNode&) {
    return false;
}

void CThreadCheck::HandBack(std::unique_ptr<ConfigNode> record) {
    // Once this thread has been told to stop, the owner has been told
    // before it and takes no more outcomes; it may even be gone by the time
    // a long check ends, so the record is dropped here.
    if (record && owner_ && !IsHalted()) owner_->PostWork(std::move(record));
    ClearReserved();
}

} // namespace wdl
