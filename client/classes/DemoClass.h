#pragma once

#include <QByteArray>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What a request observer tells the dialog that sent it.
class IUINotify
{
public:
    virtual ~IUINotify() = default;
    virtual void Notify(unsigned long /*requestId*/, bool /*success*/, const QString& /*message*/) {}
    virtual void Close() {}
};

// The mock-classroom dialog: the courseware type (PDF or H5/GC) and an
// optional material id; Enter hands both to the opener's callback, which
// asks the back-end for the lesson details. Each step is a statistics
// event (9013).
//
// Threads: GUI thread.
class DemoClassWidget : public QDialog, public IUINotify
{
    Q_OBJECT
public:
    using EnterCallback = std::function<void(const QString& materialId, bool h5)>;
    using TickSource = std::function<quint32()>;
    static constexpr const char* kFixedMaterial = "863021";

    explicit DemoClassWidget(QWidget* parent = nullptr);

    void SetEnterCallback(EnterCallback callback) { m_enterCallback = std::move(callback); }
    // Milliseconds since the system started (tests fix it).
    void SetTickSource(TickSource source) { m_tick = std::move(source); }
    QString Title() const { return tr("Create a Mock Classroom"); }

    void Notify(unsigned long requestId, bool success, const QString& message) override;
    void Close() override;

    QRadioButton* RadioPdf() const { return m_pRadioPdf; }
    QRadioButton* RadioH5() const { return m_pRadioH5; }
    QLineEdit* LineEditMaterialID() const { return m_pLineEditMaterialID; }
    QLabel* LabelErrorTip() const { return m_pLabelErrorTip; }
    QPushButton* BtnEnter() const { return m_pBtnEnter; }
    QStringList CourseIds() const { return m_courseIds; }

public slots:
    void onBtnEnterClicked();

private:
    void OnTypeClicked(int id);
    void SendEvent(int action);

    QRadioButton* m_pRadioPdf = nullptr;
    QRadioButton* m_pRadioH5 = nullptr;
    QButtonGroup* m_group = nullptr;
    QLineEdit* m_pLineEditMaterialID = nullptr;
    QLabel* m_pLabelErrorTip = nullptr;
    QPushButton* m_pBtnEnter = nullptr;
    QStringList m_courseIds;
    EnterCallback m_enterCallback;
    TickSource m_tick;
    bool m_useFixedMaterial = false;
};

// Turns one lesson-detail reply (request 907) into a demo-class enter
// request on the main/common bridge, or shows the reply's reminder in the
// dialog. One per request; it deletes itself after a reply it acted on.
//
// Threads: GUI thread; the reply arrives queued on it.
class DemoClassRequestObserver : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kRequestId = 907;

    DemoClassRequestObserver(unsigned long taskId, IUINotify* notify, DemoClassWidget* widget);

    // The id of a demo course: the time in ms shifted left by 20 bits over
    // the low 20 bits of the relId. Needs all 64 bits.
    static qint64 MakeDemoId(qint64 nowMs, quint64 relId);

public slots:
    void OnNetworkResponse(unsigned long task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    unsigned long m_taskId = 0;
    IUINotify* m_notify = nullptr;
    QPointer<DemoClassWidget> m_widget;
};

namespace democlass {

// The lesson-detail request of the Enter callback: a form POST to
// "LessonDetail" answered to a new observer.
void RequestLessonDetail(DemoClassWidget* widget, const QString& materialId, bool h5);
// Opens the dialog modally over the main window (the system menu's entry).
void OpenDemoClassDialog();

} // namespace democlass
