#pragma once

#include "IOutClassWidget.h"
#include "bus/LoginStates.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The out-of-class page until the student and teacher pages exist: the
// signed-in user's name and lessons from the back-end, each lesson with an
// Enter button. In the student client Enter fetches the lesson's details
// and hands the course over; otherwise the class manager looks the class
// up by id and style.
//
// Threads: GUI thread; replies arrive queued on it.
class OutClassPage : public QWidget, public IOutClassWidget
{
    Q_OBJECT
public:
    static constexpr unsigned long kUserInfoRequestId = 31;
    static constexpr unsigned long kLessonListRequestId = 32;
    static constexpr int kTimeoutMs = 10000;

    explicit OutClassPage(QWidget* parent = nullptr);
    ~OutClassPage() override;

    void RefreshRequest(ERefreshRequestType type) override;
    void LoadTimeTable() override { RefreshRequest(eNormalRefresh); }
    QWidget* GetWidget() override { return this; }
    void Enter(int lessonIndex);
    QString UserName() const { return m_userName; }
    QJsonArray Lessons() const { return m_lessons; }
    // The lesson's name in the user's language, else in the other one.
    static QString LessonName(const QJsonObject& lesson);

signals:
    void LessonsChanged();

public slots:
    // Loads the page once the user has signed in.
    void OnLoginStateChanged(QZLoginState eState, QString qs_notice);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    void ConnectBroadcastSignals(bool connectSignals);
    void ShowLessons();
    void HandClassListOver();

    QLabel* m_name = nullptr;
    QVBoxLayout* m_list = nullptr;
    QString m_userName;
    QJsonArray m_lessons;
};
