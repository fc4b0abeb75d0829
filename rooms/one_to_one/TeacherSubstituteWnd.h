#pragma once

#include "TeacherSubstituteStateWidget.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

class IQZCourse;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class RoomContext;

// The substitution window over the whole one-to-one room: the choice to let
// another teacher take the class (and whether substitutes may be chosen
// automatically from now on), the wait for the outcome, the result with the
// booked and the new teacher, the refund. Names and texts from the server
// are plain text; head pictures come over https only.
//
// Threads: GUI thread.
class TeacherSubstituteWnd : public QWidget
{
    Q_OBJECT
public:
    enum Page : int
    {
        PageResult = 0,
        PageFailure,
        PageChoice,
        PageAgreed,
        PageRefund,
        PageLoading,
        PageError,
        PageCount,
    };
    static constexpr unsigned long kOriginHeadTask = 210;
    static constexpr unsigned long kNowHeadTask = 211;
    static constexpr unsigned long kReportTask = 212;
    static constexpr unsigned long kAutoTask = 213;
    static constexpr int kDefaultWaitSeconds = 61;

    struct TeaInfo
    {
        QString originName;
        QString nowName;
        qint64 originId = 0;
        qint64 nowId = 0;
        QString originUrl;
        QString nowUrl;
    };

    TeacherSubstituteWnd(const RoomContext* context, QWidget* parent = nullptr);
    ~TeacherSubstituteWnd() override;

    void SetSubstituteType(int type, bool firstCheck, bool newTeacherInPlace);
    void SetTeaInfo(const TeaInfo& info);
    void SetCostInfo(QString costType, int costNum);
    void SetAutoSwitch(bool on);
    void ShowSubstitute();
    void ReportTeaSubstitute(int isNeedSubstitute);
    void OnReponseSetAutoSubstitute(QString reply);

    // The page shown, -1 for none (tests).
    int CurrentPage() const;
    QFrame* PageFrame(int page) const { return page >= 0 && page < PageCount ? m_pages[page] : nullptr; }
    QString OriginName() const { return m_originName; }
    QString NowName() const { return m_nowName; }
    QString OriginHeadPath() const { return m_originPath; }
    int WaitSeconds() const { return m_waitSeconds; }
    // The wait after a choice (the strategy node's, else 61 s) replaced.
    void SetWaitSeconds(int seconds) { m_waitSeconds = seconds; }
    // The picture file of a head address: "<folder>/<id>_.<suffix>", the
    // suffix 1 to 5 letters or digits, else "jpg".
    static QString HeadPath(const QString& folder, qint64 id, const QString& url);
    // The cost line and the return line of a cost type.
    static QString CostText(const QString& costType);
    static QString ReturnText(const QString& costType);

    IQZCourse* course = nullptr;

signals:
    void signalTeaSubstituteRestart();

public slots:
    void slotChooseAgree();
    void slotChooseDisagree();
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);
    void OnDownloadProgress(unsigned long, QString, QVariant) {}
    void OnDownloadStart(unsigned long, QVariant) {}

protected:
    void timerEvent(QTimerEvent* event) override;
    // The class event log of a choice; a test replaces it.
    virtual void LogChoice(int action);

private:
    QFrame* MakePage(int page, int stripKind);
    QLabel* Line(QFrame* page, const QRect& at, int px = 16,
                 const QString& colour = QStringLiteral("rgb(51, 51, 51)"));
    QPushButton* CloseButton(QFrame* page);
    void HideAllPages();
    void ShowPage(int page, int height = 280);
    void ApplyHeads();
    void StartWaiting();
    void StopTimer(int& id);
    static QString Tr(const char* key);

    const RoomContext* m_context = nullptr;
    int m_type = 0;
    bool m_firstCheck = false;
    bool m_newInPlace = false;
    bool m_agreed = false;
    bool m_autoSwitch = false;
    QString m_originName;
    QString m_nowName;
    qint64 m_originId = 0;
    qint64 m_nowId = 0;
    QString m_originPath;
    QString m_nowPath;
    QString m_costType;
    int m_costNum = 0;
    int m_countdown = 0;
    int m_closeTimer = 0;
    int m_restartTimer = 0;
    int m_waitTimer = 0;
    int m_waitSeconds = kDefaultWaitSeconds;
    QFrame* m_content = nullptr;
    QFrame* m_pages[PageCount] = {};
    TeacherSubstituteStateWidget* m_resultStrip = nullptr;
    TeacherSubstituteStateWidget* m_agreedStrip = nullptr;
    QPushButton* m_resultClose = nullptr;
    QLabel* m_resultOrigin = nullptr;
    QLabel* m_resultNow = nullptr;
    QLabel* m_resultCountdown = nullptr;
    QLabel* m_failureFirst = nullptr;
    QLabel* m_failureCost = nullptr;
    QLabel* m_choiceOrigin = nullptr;
    QLabel* m_choiceReturn = nullptr;
    QCheckBox* m_choiceAuto = nullptr;
    QLabel* m_agreedNow = nullptr;
    QLabel* m_agreedCountdown = nullptr;
    QLabel* m_refundCost = nullptr;
    QLabel* m_loadingLine = nullptr;
    QLabel* m_countdownLine = nullptr;
};
