#pragma once

#include "widgets/ScaledImageWidget.h"

#include <QString>
#include <QWidget>

class ImageAutoZoomButton;
class ImageColorButton;
class QPropertyAnimation;
class QTimer;

// A vertical wheel of integers: the current value in the middle with its
// neighbours above and below, smaller and fainter away from it. Dragged or
// turned with the mouse wheel; released, it settles on a value in 300 ms.
// Year, month and day differ in range, unit and signals (the subclasses).
//
// Threads: GUI thread.
class RollingNumberBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int deviation READ readDeviation WRITE setDeviation)
public:
    void setRange(int min, int max);
    // Puts a value in the middle (kept within the range), as a roll would.
    void setValue(int value);
    int currentValue() const { return m_currentValue; }
    int minimum() const { return m_minValue; }
    int maximum() const { return m_maxValue; }
    int readDeviation() const { return m_deviation; }
    void setDeviation(int deviation);
    bool isDragging() const { return m_isDragging; }
    QPropertyAnimation* settleAnimation() const { return m_homingAni; }
    // The font pixel size and pen alpha a number gets at an offset.
    int numberPixelSize(int offset) const;
    int numberAlpha(int offset) const;
    // The y of the two selection lines.
    int upperLineY() const;
    int lowerLineY() const;

signals:
    void currentValueChanged(int value);
    void deviationChange(float deviation);

protected:
    RollingNumberBox(int min, int max, int start, const QString& unit, bool emits, int stepLow, int stepHigh,
                     QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void homing();
    void paintNum(QPainter& painter, int num, int deviation);

    int m_minValue = 0;
    int m_maxValue = 0;
    int m_currentValue = 0;
    bool m_isDragging = false;
    int m_deviation = 0;
    int m_mouseSrcPos = 0;
    int m_numSize = 8;
    QPropertyAnimation* m_homingAni = nullptr;
    QString m_unit;
    bool m_emits = false;
    // Fixed stepping bounds of the month wheel (0: minimum + 1 / maximum - 1).
    int m_stepLow = 0;
    int m_stepHigh = 0;
};

class RollingBoxY : public RollingNumberBox
{
    Q_OBJECT
public:
    explicit RollingBoxY(QWidget* parent = nullptr);
public slots:
    int readValue() { return currentValue(); }
};

class RollingBoxM : public RollingNumberBox
{
    Q_OBJECT
public:
    explicit RollingBoxM(QWidget* parent = nullptr);
public slots:
    int readValue() { return currentValue(); }
};

class RollingBoxD : public RollingNumberBox
{
    Q_OBJECT
public:
    explicit RollingBoxD(QWidget* parent = nullptr);
};

// The birthday dialog over a dimmed window: year, month and day wheels,
// the day's range following the month every 33 ms; answers with
// "yyyy-MM-dd". Deletes itself when closed.
//
// Threads: GUI thread.
class RollingBox : public ScaledImageWidget
{
    Q_OBJECT
public:
    explicit RollingBox(QWidget* parent = nullptr);

    int DaysOfMonth();
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    RollingBoxY* YearBox() const { return m_yearBox; }
    RollingBoxM* MonthBox() const { return m_monthBox; }
    RollingBoxD* DayBox() const { return m_dayBox; }
    ImageAutoZoomButton* CertainButton() const { return m_certain; }
    ImageColorButton* CloseButton() const { return m_close; }
    QTimer* TickTimer() const { return m_timer; }
    // The answer for a date, as the certain button sends it.
    static QString DateText(int year, int month, int day);

signals:
    void SignalCurDate(QString date);

public slots:
    void receiveValue();
    void SlotCloseBtnClicked();
    void SlotCertainBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    QTimer* m_timer = nullptr;
    RollingBoxY* m_yearBox = nullptr;
    RollingBoxM* m_monthBox = nullptr;
    RollingBoxD* m_dayBox = nullptr;
    ScaledImageWidget* m_panel = nullptr;
    ImageAutoZoomButton* m_certain = nullptr;
    ImageColorButton* m_close = nullptr;
    int m_daysOfMonth = 31;
};
