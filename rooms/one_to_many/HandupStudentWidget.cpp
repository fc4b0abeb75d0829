/*
 * Cuts one frame at a time out of a wide sprite picture and shows it in a label inside a small
 * frameless window. A Qt object timer, started when the window is shown and killed when it closes,
 * drives the steps. A timer id of 0 means that no timer is running.
 */
#include "HandupStudentWidget.h"

#include "config/IniManager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>

HandupStudentWidget1VMv::HandupStudentWidget1VMv(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("handup_student_widget"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kFrameWidth, kFrameHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("LoadingLabelPic"));
    m_label->setFixedSize(kFrameWidth, kFrameHeight);
    row->addWidget(m_label);
    m_sprite = std::make_unique<QPixmap>(IniManager::GetImageResFolderPath() +
                                         QStringLiteral("/room/1VMv/handup_frame.png"));
    if (!m_sprite->isNull()) {
        m_label->setPixmap(m_sprite->copy(0, 0, kFrameWidth, kFrameHeight));
    }
}

HandupStudentWidget1VMv::~HandupStudentWidget1VMv() = default;

void HandupStudentWidget1VMv::showEvent(QShowEvent* event)
{
    // A window can be hidden and shown again without being closed. Without this check a second
    // timer would start and the id of the first, needed to kill it, would be lost.
    if (m_timerId == 0) {
        m_timerId = startTimer(kTickMs, Qt::CoarseTimer);
    }
    QWidget::showEvent(event);
}

void HandupStudentWidget1VMv::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId) {
        SlotPlayPng();
        return;
    }
    QWidget::timerEvent(event);
}

void HandupStudentWidget1VMv::SlotPlayPng()
{
    // The counter runs 1 to 15 and then back to 1, because the reset to 0 is followed by the
    // increment. Frame 0 comes only from the constructor, and counter 15 reads from x = 540, so
    // the picture needs 16 frames (576 pixels).
    if (m_counter >= kFrames) {
        m_counter = 0;
    }
    ++m_counter;
    auto* label = findChild<QLabel*>(QStringLiteral("LoadingLabelPic"));
    if (label == nullptr || !m_sprite || m_sprite->isNull()) {
        return;
    }
    label->setPixmap(m_sprite->copy(m_counter * kFrameWidth, 0, kFrameWidth, kFrameHeight));
}

void HandupStudentWidget1VMv::SlotClosePlayPng()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    emit SignalCloseWidget();
    close();
}

void HandupStudentWidget1VMv::closeEvent(QCloseEvent* event)
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    QWidget::closeEvent(event);
}
