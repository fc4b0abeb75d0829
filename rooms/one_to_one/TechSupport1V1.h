#pragma once

#include "room_ui/TechSupport.h"
#include "widgets/ScaledImageWidget.h"

#include <QPointer>

class ImageColorButton;
class QLabel;

// The class help window: reconnect the class (after a confirmation page
// laid over the whole room window) or ask for help. It only signals; the
// room's view logs and acts.
//
// Threads: GUI thread.
class TechSupportWnd : public ScaledImageWidget
{
    Q_OBJECT
public:
    TechSupportWnd(bool isTeacher, QWidget* parent);
    ~TechSupportWnd() override;

    void ShowReconnectPage();
    QWidget* ReconnectPage() const { return m_page; }

signals:
    void signalReboot();
    void signalShowCustomeSeviceWnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildPage();
    void FollowParent();

    ImageColorButton* m_closeButton = nullptr;
    ImageColorButton* m_rebootButton = nullptr;
    ImageColorButton* m_helpButton = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_watched;
};

// The student's class help in the one-to-one room.
class ModelTechSupport1V1 : public ModelTechSupportBase
{
    Q_OBJECT
public:
    using ModelTechSupportBase::ModelTechSupportBase;
};

// Opens the class help window under the caption's centre, keeps it there
// while the room moves, and writes a course log record for each step
// (shown 1, reconnect confirmed 2, help asked 3).
//
// Threads: GUI thread.
class ViewTechSupport1V1 : public ViewTechSupportBase
{
    Q_OBJECT
public:
    using ViewTechSupportBase::ViewTechSupportBase;
    ~ViewTechSupport1V1() override;

    void DestroyAllWnd() override;
    void OnMove() override;
    void ShowTechSupportWindow() override;

    TechSupportWnd* Window() const { return tech_support_wnd_; }
    // The record's text: the interface language and the user's country.
    static QString RecordText();

public slots:
    void slotReboot();
    void slotShowCustomServiceWnd();

private:
    void Place();
    void Record(int action);

    QPointer<TechSupportWnd> tech_support_wnd_;
};
