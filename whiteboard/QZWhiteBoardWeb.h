#pragma once

// The one implementation behind the two web boards, the one-to-one board
// (QZWhiteBoard1V1H5) and the base of the many-student boards
// (QZWhiteBoardH5): the courseware page's calls turned into class records
// and bus signals, the class's notifications turned into page messages,
// the load-end start-up sequence, member changes and the appointment list.
// Where the two differ the board's kind says which way; log texts name the
// board's own class.
//
// A page reload (ours or the page's own) or a render-process death stops the
// page taking messages: what comes in meanwhile waits for the next load
// end, which runs the whole start-up sequence again.
//
// Threads: the GUI thread: the browser's signals, the class sink callbacks
// and the bus slots all arrive there.

#include "QZWhiteBoardBase.h"
#include "imora/ClassBoardRecords.h"
#include "imora/IClassMgr.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>

class QZWhiteBoardWeb : public QZWhiteBoardBase, public IClassSink
{
    Q_OBJECT
public:
    enum class Kind : int
    {
        OneToOne = 1,
        ManyStudent = 2,
    };
    // Late stars: the one-to-one page's stars count only after this.
    static constexpr quint32 kStarQuietMs = 15000;

    QZWhiteBoardWeb(Kind kind, QWidget* parent);
    ~QZWhiteBoardWeb() override;

    Kind BoardKind() const { return m_kind; }
    bool IsOneToOne() const { return m_kind == Kind::OneToOne; }
    // "QZWhiteBoard1V1H5" or "QZWhiteBoardH5": the class named in log texts.
    QString ClassName() const;

    // IWhiteBoard
    bool IsSupport1V1H5() override { return true; }
    bool MemberChange(const QString& state, const QString& type, const QString& list) override;

    // The page's call, after the browser slot.
    virtual void OnJSCallCPlus(QString strUrl, QString strId, QString strContent);
    // Main-frame load end of a page that loaded (any status).
    virtual void OnLoadEnd(QString strUrl, bool bMain, int status);
    // A main-frame load that ended with an HTTP error status.
    static bool IsErrorAnswer(bool bMain, int status);

    // Members, appointment list, instructions.
    virtual void UpdateAppointMemberList() {}
    virtual void SendAppointMemberList(const QString&) {}
    QString AppointMemberList() const { return m_strAppointMemberList; }
    bool PageLoadOk() const { return m_bPageLoadOk; }
    void SetInstructionData(const QByteArray& data) override;
    void RegisterInstructionCallback(std::function<void(QString)> callback) override;
    void RegisterInstructionVisibleCallback(std::function<void()> callback) override;

    // One-to-one commands of the control.
    void ClearStoreSkia() override;
    void ShowSwitchH5List() override;
    void RestorePageState();
    // The one-to-one board's WebGL status check (first load end with 200).
    virtual void CheckCefWebGLStatus() {}

    // IClassSink
    int OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C* data) override;
    int OnSetBookScrollbarPosNotify(const SetBookScrollbarPosNotify_S2C* data) override;
    int OnWhiteboardDataNotify(const WhiteboardDataNotify_S2C* data) override;
    int OnAddInfoWriteOnBoard(const AddInfoWriteOnBoard_S2C* data) override;
    int OnClassDataNotify(const ClassDataNotify_S2C* data) override;
    int OnAddClassData(const AddClassData_S2C* data) override;
    int OnGeneralNotice(const GeneralNotice_S2C* data) override;
    int OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* data) override;
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* data) override;

public slots:
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> member) override;
    void OnSpeechGradingResult(int nType, QString strMessage) override;
    void OnPlayAudioFileResult(int nType, QString strMessage) override;
    void slotBrowserCreated(QString strFlag);
    void slotJSCallCPlus(QString strUrl, QString strId, QString strContent);
    void slotLoadingState(bool isLoading, bool canGoBack, bool canGoForward);

protected:
    // A final grading result of a student's board: its recording goes up
    // (the uploader's part).
    virtual void UploadGradedRecording(const QString& wavFile, const QString& result);
    // Makes the browser's page; tests watch it here.
    virtual void CreatePage(const QString& url, const QString& tag);
    // Milliseconds since the board was made (wraps like a tick count).
    virtual quint32 TicksSinceCreate() const;

    void SendAtOnce(const QString& type, const QString& text);
    // The start-up messages of a load end, in their order, after the first
    // appointment list; the table collects what was sent for the report.
    void SendStartupMessages(QMap<QString, QString>& table);
    void StoreBookData();

    // Page calls.
    void H5GSetData(QString content);
    void H5PageData(QString content);
    void H5ScrollData(QString content);
    void H5NotifyData(QString content);
    void H5NewStarData(QString content);
    void H5AutoVideo(QString content);
    void H5WhiteboardAddData(QString content);
    void H5WhiteboardDelData(QString content);
    void H5WhiteboardEditData(QString content);
    void H5WhiteboardClearData(QString content);
    void H5WhiteboardReqData(QString content);
    void H5ClassAddData(QString content);
    void H5ClassDelData(QString content);
    void H5ClassEditData(QString content);
    void H5ClassClearData(QString content);
    void H5ClassReqData(QString content);
    void CourseAreaData(const QString& strId, const QString& content);
    void ShowErrorPageCall(const QString& strUrl, const QString& content);
    void RestartClassroom(const QString& strId, const QString& content);
    void InstructionOper(const QString& content);
    void InstructionWinToggle();

    // The common frame of the board-data handlers: the log line, the
    // parse, the page error report on a parse failure.
    bool ParseCall(const QString& handler, const QString& logText, const QString& content, QJsonObject& out);
    QString Fn(const char* method) const;
    int ForwardEntries(const QString& type, const char* callback, quint64 classId, int bookId, int bookType,
                       int page, int operate, const std::vector<ServerGraphicInfo>& items);
    int ForwardBack(const QString& type, const char* callback, int result, quint64 classId, int bookId,
                    int bookType, int page, const std::vector<ServerGraphicInfoEx>& items);

    const Kind m_kind;
    bool m_bMemberListSent = false;
    QString m_strAppointMemberList;
    QElapsedTimer m_created;
    // One-to-one only: a crash reload waits for its load end; the first load
    // end with status 200; the instruction text waiting for it; the page's
    // instruction callbacks.
    bool m_bCrashReload = false;
    // A reload of a page that was showing the class (the refresh): its load
    // end brings the class's page and drawings back as a retry's does.
    bool m_bRefreshReload = false;
    bool m_bPageLoadOk = false;
    QString m_strInstructionData;
    std::function<void(QString)> m_instructionCallback;
    std::function<void()> m_instructionVisibleCallback;
};
