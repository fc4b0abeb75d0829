#pragma once

#include "common/QZExport.h"
#include "widgets/ScaledImageWidget.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;
class QPropertyAnimation;

// A dark rounded pill with white text: fades in over 1 s, stays, fades out
// over 1 s and deletes itself. The close variants stay until their close
// button is clicked. A notice lies inside the window it belongs to (its
// parent's, else the program's active window) within the free area of its
// screen (the desktop's panels left out), wrapped to its width when the
// text is longer, a top notice under the window's own top bars, and below
// the notices already up rather than over them, so its close button is
// always in reach.
//
// Threads: GUI thread.
class QZ_API Toast : public QWidget
{
    Q_OBJECT
public:
    explicit Toast(QWidget* parent = nullptr);

    static void showTip(const QString& text, int timeMs, QWidget* parent = nullptr);
    static void showTopTip(const QString& text, int timeMs, QWidget* parent = nullptr);
    static void showCloseTip(const QString& text, QWidget* parent = nullptr);
    static void showCloseTopTip(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    void showAnimation(int timeMs);
    void showCloseAnimation();

    QString Text() const;
    // Its size for its text: one line, or wrapped to the free area's width.
    void Fit();

protected:
    void paintEvent(QPaintEvent* event) override;

protected slots:
    void OnTimer();
    void OnFinishedAnimation();

private:
    void OnClickClose();

    QLabel* m_label = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer* m_timer = nullptr;
    QPropertyAnimation* m_animation = nullptr;
};

// A speech bubble whose tip points at a point of the parent (global when
// there is none); closes and deletes itself after the given time.
class QZ_API NoticeTipWidget : public ScaledImageWidget
{
public:
    static void ShowNoticeTip(QPoint point, QString text, int timeMs, QWidget* parent = nullptr);

    QString Text() const { return m_text; }

protected:
    explicit NoticeTipWidget(QWidget* parent);
    void SetText(const QString& text);
    void MoveNoticeTip(const QPoint& point);
    void StartTimeOut(int timeMs);
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimeOutSlot();

    QString m_text;
    QTimer* m_timer = nullptr;
};
