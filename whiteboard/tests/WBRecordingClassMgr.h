#pragma once

// The façade tests' recording class manager, which also keeps the book
// change's requests and confirms.

#include "helpers/SvcRecordingManagers.h"
#include "svc/SVCManager.h"

#include <mutex>
#include <vector>

namespace wbtest {

class RecordingClassMgr : public svcfacadetest::RecordingClassMgr
{
public:
    int ChangeBookRequest(const ChangeBookRequest_C2S* data) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ChangeBookRequestSeen.push_back(*data);
        return 1;
    }
    int ChangeBookConfirm(const ChangeBookConfirm_C2S* data) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ChangeBookConfirmSeen.push_back(*data);
        return 1;
    }

    std::vector<ChangeBookRequest_C2S> ChangeBookRequestSeen;
    std::vector<ChangeBookConfirm_C2S> ChangeBookConfirmSeen;
};

// The manager this test binary installed, through the façade (which starts
// the library with its dispatcher).
inline RecordingClassMgr* RecordingClass()
{
    return dynamic_cast<RecordingClassMgr*>(SVCManager::GetInstance()->GetClassMgr());
}

} // namespace wbtest
