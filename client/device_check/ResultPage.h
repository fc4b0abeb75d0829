#pragma once

// The wizard's last page: the verdict with its picture, title and
// explanation, eleven result cards, the link to the equipment requirements,
// an error face and an "Evaluating..." spinner. It judges nothing itself.
//
// Threads: GUI thread.

#include "device_check/DeviceCheckWidgets.h"

#include <QHash>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

class MergeDeviceSettingResultLoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingResultLoadingWidget(QWidget* parent = nullptr);
    void start();
    void stop();
    int angle() const { return m_angle; }
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
    QLabel* m_caption = nullptr;
};

class MergeDeviceSettingResultPage : public QWidget, public MergeDeviceSettingPage
{
    Q_OBJECT
public:
    struct ResultItem
    {
        QWidget* card = nullptr;
        QLabel* value = nullptr;
        QLabel* badge = nullptr;
    };

    explicit MergeDeviceSettingResultPage(QWidget* parent = nullptr);
    void setPassed(bool passed);
    void setItemValue(const QString& name, const QString& text);
    // A failed verdict's explanation then names the items that failed, and
    // only blames the processor or memory load when one of those failed.
    void setItemStatus(const QString& name, bool ok);
    void showEvaluating();
    void showResult();
    void showError();
    bool isShowingError() const;
    void stopDetection() override {}

    bool passed() const { return m_passed; }
    ResultItem item(const QString& name) const { return m_items.value(name); }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* requirementsLink() const { return m_link; }
    MergeDeviceSettingResultLoadingWidget* loading() const { return m_loading; }
    QStackedWidget* faces() const { return m_faces; }
    // The item names in grid order.
    static QStringList ItemNames();

private:
    void ExplainFailure();
    void OpenRequirements();

    bool m_passed = false;
    QStackedWidget* m_faces = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QPushButton* m_link = nullptr;
    MergeDeviceSettingTestingView* m_error = nullptr;
    MergeDeviceSettingResultLoadingWidget* m_loading = nullptr;
    QHash<QString, ResultItem> m_items;
};
