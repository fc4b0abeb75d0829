#include "BookNetTasks.h"

#include "http/NetworkManager.h"

int ChangeBookNetTask::Send(const QString& url, unsigned long taskId)
{
    NetworkManager::GetInstance()->Get(url, taskId, this, nullptr, kTimeoutMs, QVariant());
    return static_cast<int>(taskId);
}

int ChangeBookNetTask::QueryClassInfo(const QString& url)
{
    return Send(url, kQueryClassInfo);
}

int ChangeBookNetTask::QueryNewPdfList(const QString& url)
{
    return Send(url, kQueryNewPdfList);
}

int ChangeBookNetTask::QueryNewCocosList(const QString& url)
{
    return Send(url, kQueryNewCocosList);
}

int ChangeBookNetTask::ReportChangeBook(const QString& url)
{
    return Send(url, kReportChangeBook);
}

int ChangeBookNetTask::ReportForceChangePdf(const QString& url)
{
    return Send(url, kReportForceChangePdf);
}

void ChangeBookNetTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                          QVariant /*var_task_data*/)
{
    emit signalNetTaskComplete(ul_task_id, res_code, data);
}

int UpdateCCMaterialListNetTask::QueryMaterialList(const QString& url)
{
    NetworkManager::GetInstance()->Get(url, kQueryMaterialList, this, nullptr, ChangeBookNetTask::kTimeoutMs,
                                       QVariant());
    return static_cast<int>(kQueryMaterialList);
}

void UpdateCCMaterialListNetTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                                    QVariant /*var_task_data*/)
{
    emit signalNetTaskComplete(ul_task_id, res_code, data);
}
