#pragma once

// The wizard's opening page, and the dialog that lists the equipment
// requirements the back end sent.
//
// Threads: GUI thread.

#include "device_check/DeviceCheckWidgets.h"

#include <QDialog>

class MergeDeviceSettingStartPage : public QWidget, public MergeDeviceSettingPage
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingStartPage(QWidget* parent = nullptr);
    void stopDetection() override {}
};

class MergeDeviceSettingRequirementsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingRequirementsDialog(QWidget* parent = nullptr);
    void fitToScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
