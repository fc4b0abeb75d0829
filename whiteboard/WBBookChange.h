#pragma once

// The courseware book change of the whiteboard area. The teacher's side
// asks the class, sets the new book on the board (fetching its PDF when it
// is not here) and waits 15 s for a student's confirm; a student's side
// sets the same book, loads or fetches its PDF and confirms. The web board's
// change goes by user data the same way. The class and the room hear of a
// finished change once. It is the class sink for the change's messages.
//
// Threads: the GUI thread only (the class sink is called there too).

#include "WBRoles.h"
#include "imora/IClassMgr.h"
#include "whiteboard/WBTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

class IQZBook;
class IQZCourse;
class IQZUser;
class QTimer;
class QWidget;
class QZWhiteBoardBase;

class WBBookChange : public QObject, public IClassSink
{
    Q_OBJECT
public:
    // frame: where the no-confirm notice is shown.
    explicit WBBookChange(QWidget* frame);
    ~WBBookChange() override;

    void SetClassInfo(bool teacher, IQZCourse* course, IQZUser* user, QZWhiteBoardBase* board);

    bool ChangePDFCourse(const LISTITMDATA* item);
    bool ResetDefaultPDFCourse();
    bool TeacherChangePDFCourse(const LISTITMDATA* item);

    // IClassSink
    int OnChangeBookRequest(const ChangeBookRequest_S2C* data) override;
    int OnChangeBookConfirm(const ChangeBookConfirm_S2C* data) override;

public slots:
    // From the board: user data of the change from senderUid, acted on only
    // from the roles that send each key; the web board's change; the PDF
    // fetched for a change; the student's PDF fetched.
    void OnSyncMediaData(unsigned long long senderUid, unsigned short type);
    void OnH5ChangeBook(ListItmData itemData);
    void OnChangeBookDownloaded(bool ok);
    void OnStuPdfDownloaded(bool ok);
    // No confirm came in time: the teacher is told.
    void OnWaitConfirmTimeout();

public:
    // The wait for the student's confirm of a change, for tests; null until
    // the first change.
    QTimer* WaitConfirmTimer() const { return m_pWaitConfirmTimer; }
    QString BookId() const { return m_strBookId; }
    bool IsChangingBook() const { return m_bChangingBook; }
    QString StuPdfPath() const { return m_strStuPdfPath; }

private:
    void SendChangeBookRequest(const LISTITMDATA& item);
    void BeginChangeBookTeacher(const LISTITMDATA& item);
    void BeginChangeBookStudent(const LISTITMDATA& item);
    void ChangeBookTea();
    void BeginChangeH5Book(const LISTITMDATA& item);
    void CheckH5BookChanged();
    void SendBookChanged(const QString& side);
    void ReportChangeBook(const QString& id);
    void OnStuPdfDownloadComplete();
    // A PDF book made by the course's creator and added to its books; null
    // when the course cannot make one.
    IQZBook* CreatePdfBook(quint64 id, const QString& name, const QString& url, const QString& md5);
    // The wait timer, made on first use, started over.
    void RestartWaitConfirm();
    void StopWaitConfirm();
    bool SendUserData(quint8 key, const QString& text);
    int OwnCourseRole() const;

    QWidget* m_frame = nullptr;
    QString m_strBookId;
    bool m_bChangingBook = false;
    bool m_bTeacher = false;
    QString m_strH5BookId;
    QTimer* m_pWaitConfirmTimer = nullptr;
    IQZCourse* m_spCourse = nullptr;
    IQZUser* m_pUser = nullptr;
    WBRoles::WBClassMembers m_classMembers{&m_spCourse, &m_pUser};
    QPointer<QZWhiteBoardBase> m_spWhiteBoard;
    QString m_strStuPdfPath;
};
