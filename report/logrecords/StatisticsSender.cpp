#include "logrecords/StatisticsSender.h"

#include "imora/TransactSvc.h"
#include "report/RealLogModel.h"
#include "svc/LateImora.h"
#include "svc/SvcEventLog.h"

namespace ns_qz_assistant {

void InstallStatisticsSender(RealLogModel& channel, std::function<IStatisMgr*()> statis)
{
    if (!statis) {
        statis = [] { return lateimora::Entry().GetStatisMgr(); };
    }
    channel.SetTextLogSender([statis](int logType, const QString& envelope) {
        svc::SendUserTextLog(statis(), logType, envelope);
    });
}

} // namespace ns_qz_assistant
