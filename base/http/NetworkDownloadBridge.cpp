#include "http/NetworkDownloadBridge.h"

#include "thread/ThreadAffinity.h"

// Every receiver is on another thread (each request's, see the header): the
// pool thread's emit only queues the calls.
NetworkDownloadBridge::NetworkDownloadBridge()
{
    moveToThread(nullptr);
}

void NetworkDownloadBridge::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                              QVariant var_task_data)
{
    thread_affinity::QtQueuesTheSignal(
        [&] { emit signalNetworkResponse(ul_task_id, res_code, data, var_task_data); });
}

void NetworkDownloadBridge::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                               QVariant var_task_data)
{
    thread_affinity::QtQueuesTheSignal(
        [&] { emit signalDownloadResponse(ul_task_id, res, qs_path, var_task_data); });
}

void NetworkDownloadBridge::OnDownloadStart(unsigned long ul_task_id, QVariant var_task_data)
{
    thread_affinity::QtQueuesTheSignal([&] { emit signalDownloadStart(ul_task_id, var_task_data); });
}

void NetworkDownloadBridge::OnDownloadProgress(unsigned long ul_task_id, QString qs_progress,
                                               QVariant var_task_data)
{
    thread_affinity::QtQueuesTheSignal(
        [&] { emit signDownloadProgress(ul_task_id, qs_progress, var_task_data); });
}
