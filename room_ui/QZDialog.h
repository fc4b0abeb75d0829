#pragma once

#include "room_ui/TemplateQZDialog.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The plain frame dialog: a title bar (hidden for an empty title) over the
// content, and a close button in the top right corner. The content is
// detached, not deleted, when the frame goes.
//
// Threads: GUI thread.
class QZDialog : public QWidget, public IQZDialog
{
    Q_OBJECT
public:
    QZDialog(bool translucent, QWidget* parent);
    ~QZDialog() override;

    void SetDialogTitle(QString title) override;
    void SetCenterWidget(QWidget* widget) override;
    QWidget* GetDialogWidget() override { return this; }
    void HideCloseButton() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCloseClicked();

    QFrame* m_titleFrame = nullptr;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_centerLayout = nullptr;
    QPushButton* m_close = nullptr;
    QPointer<QWidget> m_center;
};

// The frame dialog for browser pages: a close button above the content and
// two buttons below it.
class QZDialogCef : public QWidget, public IQZDialog
{
    Q_OBJECT
public:
    explicit QZDialogCef(QWidget* parent);
    ~QZDialogCef() override;

    void SetDialogTitle(QString title) override;
    void SetCenterWidget(QWidget* widget) override;
    QWidget* GetDialogWidget() override { return this; }
    void HideCloseButton() override {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void OnCloseClicked();
    void OnRightClicked();
    void OnLeftClicked();

private:
    QFrame* m_titleFrame = nullptr;
    QString m_titleText;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_centerLayout = nullptr;
    QPointer<QWidget> m_center;
};
