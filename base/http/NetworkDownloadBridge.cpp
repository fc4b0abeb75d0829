#include "http/NetworkDownloadBridge.h"

NetworkDownloadBridge::NetworkDownloadBridge()
{
    moveToThread(nullptr);
}

void NetworkDownloadBridge::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                              QVariant var_task_data)
{
    emit signalNetworkResponse(ul_task_id, res_code, data, var_task_data);
}

void NetworkDownloadBridge::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                               QVariant var_task_data)
{
    emit signalDownloadResponse(ul_task_id, res, qs_path, var_task_data);
}

void NetworkDownloadBridge::OnDownloadStart(unsigned long ul_task_id, QVariant var_task_data)
{
    emit signalDownloadStart(ul_task_id, var_task_data);
}

void NetworkDownloadBridge::OnDownloadProgress(unsigned long ul_task_id, QString qs_progress,
                                               QVariant var_task_data)
{
    emit signDownloadProgress(ul_task_id, qs_progress, var_task_data);
}
