#pragma once

// The device check wizard's page interface and its shared widgets: the
// painted step bar, the volume slider and the status view with a picture or
// animation, a badge, texts and a progress row.
//
// Threads: GUI thread.

#include <QColor>
#include <QPixmap>
#include <QSlider>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMovie;
class QProgressBar;

// Every page of the wizard; the wizard stops the page it leaves.
class MergeDeviceSettingPage
{
public:
    virtual ~MergeDeviceSettingPage() = default;
    virtual void stopDetection() = 0;
};

// Lengths of the device check dialogs, scaled (never below 1).
int DcScaled(int value);
// Pictures of the device check: ":/DeviceSetting/res/DeviceSetting/<name>".
QString DcPicture(const QString& name);
// A label's colour, pixel size and weight through its font and palette: a
// style sheet of its own would cost each label a sheet parse and polish.
void DcTextStyle(QWidget* widget, const QColor& color, int pixelSize, bool semiBold);

class MergeDeviceSettingStepBarWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingStepBarWidget(const QStringList& steps, QWidget* parent = nullptr);
    void setCurrentStep(int index);
    int currentStep() const { return m_current; }
    // The x of a step's circle centre (for tests and the painter).
    double stepX(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QStringList m_steps;
    int m_current = 0;
};

class MergeDeviceSettingSteppedSlider : public QSlider
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingSteppedSlider(QWidget* parent = nullptr);
    void setSteps(int count);
    int steps() const { return m_steps; }

signals:
    void volumeChanged(int value);

public slots:
    void snap(int value);

private:
    int m_steps = 5;
};

class MergeDeviceSettingTestingView : public QWidget, public MergeDeviceSettingPage
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingTestingView(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& text);
    void setHint(const QString& text);
    void setPicture(const QPixmap& picture);
    void useTestingAnimation();
    void setBadge(const QPixmap& picture);
    void setAnimating(bool on);
    void setPictureSize(const QSize& size);
    void setProgressVisible(bool visible);
    void setProgress(int value);
    void setProgressColor(const QString& colour);
    void stopDetection() override {}

    QLabel* pictureBox() const { return m_picture; }
    QLabel* badge() const { return m_badge; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QLabel* hintLabel() const { return m_hint; }
    QWidget* progressRow() const { return m_progressRow; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }
    QMovie* animation() const { return m_movie; }

private:
    QLabel* m_picture = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QMovie* m_movie = nullptr;
};
