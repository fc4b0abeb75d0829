#pragma once

#include "student/QZStudentExport.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QZCefQt;
class QWidget;

// The native end of the student pages' calls. A page widget owns one, asks
// it for the URL to load and hands it the page calls it does not handle
// itself: plain calls (an id and a JSON text) and calls that wait for an
// answer under a callback id. Every reply goes to the browser of the page
// that called last; once that browser is gone, replies are dropped with a
// log line.
//
// Replies are JSON built as objects; a dispatched message reaches the page
// as an escaped string literal, so no text of ours or of a server can end
// the script's string.
//
// Threads: the GUI thread only.
class QZSTUDENT_API AudioComutationBridge : public QObject
{
    Q_OBJECT
public:
    AudioComutationBridge();
    ~AudioComutationBridge() override;

    // The URL the page widget loads: a URL pointing at the auto-login
    // address becomes the signed auto-login URL of its "link" (the whole URL
    // when it holds no "link="); any other URL is kept.
    QString BuildPageUrl(const QString& url);
    // The same rewrite for the pages without a bridge.
    static QString RewriteAutoLoginUrl(const QString& url);
    // The network-error box; its result (2 asks the page to close).
    static int ShowNetworkErrorTip();

    void HandleJsToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page, QZCefQt* cef, const QString& id,
                                       const QString& parameter);
    void HandleJsCallbackToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page, QZCefQt* cef,
                                               const QString& id, const QString& parameter, int callbackId);

    // The three reply channels, to the page that called last; false when it
    // is gone.
    bool AnswerPage(int callbackId, const QJsonObject& answer, const QString& operation);
    bool NotifyPage(const QString& type, const QJsonObject& notice, const QString& operation);
    bool DispatchToPage(const QString& responseId, const QJsonObject& data, const QString& operation);

    // The script that hands a dispatched message to the page.
    static QString DispatchScript(const QString& responseId, const QJsonObject& data);
    // {"code": code, "msg": msg}
    static QJsonObject CodeAnswer(int code, const QString& msg);

    QZCefQt* CurrentPage() const;

    // The picture-book data: arrays by key, kept in memory, each also saved
    // at once (an atomic replace) to "<key>.txt" of this folder, and all
    // again when the bridge goes.
    static QString PictureBookFolder();

public slots:
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    // Operations whose native side is not in this library yet: plain calls
    // are logged, calls with a callback id are answered "failed" so that the
    // page does not wait.
    void NotAvailable(const QString& id, int callbackId);

    void SavePictureBookDataToLocal(const QString& parameter, int callbackId);
    void GetPictureBookDataFromLocal(const QString& parameter, int callbackId);
    void LoadPictureBookFileNames();
    void WritePictureBookDataFiles();
    // False for a key that would leave the folder, or a failed write.
    bool WritePictureBookFile(const QString& key, const QString& value);

    QMap<QString, QString> picture_book_data_;
    QPointer<QZCefQt> cur_page_cef_;
    QStringList cached_book_files_;
};
