#pragma once

#include "qzcef/QZCefQt.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/TokoAssist.h"

#include <QPointer>
#include <QString>

class IQZCourse;
class IQZUser;
class QCloseEvent;

// The teacher's assistant page in the room's information column. Once the
// page has loaded it is handed the course description and, only while it
// is on the assistant address's own https host, the user's tokens.
//
// Threads: GUI thread.
class TeacherAssistantWidget : public QZCefQt
{
    Q_OBJECT
public:
    TeacherAssistantWidget(const IQZCourse* course, const IQZUser* user, QWidget* parent);
    ~TeacherAssistantWidget() override;

    void LoadAssistantPage();
    QString PageUrl() const { return m_url; }
    // Whether a loaded page at url may have the tokens of the assistant
    // address assistantUrl.
    static bool MayHaveTokens(const QString& url, const QString& assistantUrl);

public slots:
    void slotLoadEnd(QString lpwsUrl, bool bMain, int httpStatusCode);
    void slotLoadError(QString lpwsUrl, bool bMain, int nError);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const IQZCourse* m_course = nullptr;
    const IQZUser* m_user = nullptr;
    QString m_url;
};

class ModelTeacherAssistant1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelTeacherAssistant1V1(const RoomContext* context) : RoomModelDelegate(context) {}
};

// Puts the assistant page into "room_middle_container_assistant", shown
// only to a teacher for whom the strategy node "TEAASSISTANT" is enabled
// (the page loads either way).
//
// Threads: GUI thread.
class ViewTeacherAssistant1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewTeacherAssistant1V1(const RoomContext* context) : RoomViewDelegate(context) {}
    ~ViewTeacherAssistant1V1() override;

    void InitView() override;
    void DestroyAllWnd() override;

    TeacherAssistantWidget* Widget() const { return assistant_widget_; }
    // The strategy node's "enable", else the test-mode key
    // "/TestMode/teaassistant_enable" (the stand-in has no strategy
    // service); a teacher only.
    bool AssistantEnabled() const;

private:
    QPointer<TeacherAssistantWidget> assistant_widget_;
};

// The one-to-one room's assist download: the course type it asks with is
// "<style>,<use_point>,<young class>".
class ModelTokoAssistFileDownload1V1 : public ModelTokoAssistFileDownload
{
    Q_OBJECT
public:
    using ModelTokoAssistFileDownload::ModelTokoAssistFileDownload;
    void GetDetailCourseType(QString& courseType) override;
};
