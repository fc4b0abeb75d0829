#pragma once

#include "common/QZExport.h"

#include <functional>

class IStatisMgr;
class RealLogModel;

// The report program's way out for the statistics channel: each envelope
// becomes a text-log statistics record through the signalling library's
// statistics manager, which itself drops records while no connection
// exists. The manager is asked for on the channel's worker at each send, so
// the signalling library starts on that thread.
//
// Threads: install from any thread; the sender runs on the channel's worker.
namespace ns_qz_assistant {

// statis: where the manager comes from; empty: CTransactSvc::GetStatisMgr.
QZ_API void InstallStatisticsSender(RealLogModel& channel, std::function<IStatisMgr*()> statis = {});

} // namespace ns_qz_assistant
