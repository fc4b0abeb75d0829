#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

// The one-to-one room's courseware requests: each operation sends one GET of
// a URL the caller built and returns its fixed task id at once; the reply
// comes back as signalNetTaskComplete with that id, on the owner's thread.
// A task keeps no state, so several requests may be in flight through one
// task; it parses nothing and retries nothing.
//
// Threads: GUI thread (the replies are posted to the task's thread).
class ChangeBookNetTask : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kQueryClassInfo = 201;
    static constexpr unsigned long kQueryNewPdfList = 202;
    static constexpr unsigned long kReportChangeBook = 203;
    static constexpr unsigned long kReportForceChangePdf = 204;
    static constexpr unsigned long kQueryNewCocosList = 913;
    static constexpr int kTimeoutMs = 30000;

    explicit ChangeBookNetTask(QObject* parent = nullptr) : QObject(parent) {}

    int QueryClassInfo(const QString& url);
    int QueryNewPdfList(const QString& url);
    int QueryNewCocosList(const QString& url);
    int ReportChangeBook(const QString& url);
    int ReportForceChangePdf(const QString& url);

signals:
    void signalNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    int Send(const QString& url, unsigned long taskId);
};

// The course consultants' material list request.
class UpdateCCMaterialListNetTask : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kQueryMaterialList = 205;

    explicit UpdateCCMaterialListNetTask(QObject* parent = nullptr) : QObject(parent) {}

    int QueryMaterialList(const QString& url);

signals:
    void signalNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
};
