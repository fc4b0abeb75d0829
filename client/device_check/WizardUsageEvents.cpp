/*
 * Maps moments of the wizard to numeric check events and passes them to the device setting
 * manager's InsertCheckEvent. The class holds no state, so callers pass in whatever decides a
 * code, such as a page index or whether the net check failed. Public methods choose the code and
 * go through the private Write and WriteField overloads, which all end in the two-argument Write.
 * An index without an event of its own writes nothing.
 */
#include "device_check/WizardUsageEvents.h"

#include "device_check/DeviceCheckManager.h"
#include "device_check/WizardPages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

using namespace wizard_page;

void WizardUsageEvents::Write(int code, const QString& text)
{
    MergeDeviceSettingManager::GetInstance()->InsertCheckEvent(code, text);
}

void WizardUsageEvents::Write(int code)
{
    // An event without a text of its own still carries what EventText() gives for no fields.
    Write(code, MergeDeviceSettingManager::EventText());
}

void WizardUsageEvents::WriteField(int code, const char* field, const QString& value)
{
    Write(code, MergeDeviceSettingManager::EventText({{QLatin1String(field), value}}));
}

// Pass a QString to reach the text overload: a bare string literal converts to bool ahead of
// QString and would land here.
void WizardUsageEvents::WriteField(int code, const char* field, bool value)
{
    Write(code, MergeDeviceSettingManager::EventText({{QLatin1String(field), value}}));
}

void WizardUsageEvents::Opened(bool loopbackRequired) const
{
    const QJsonObject loopback{{QStringLiteral("IsNeedLoopBack"), loopbackRequired}};
    // Built here as compact JSON rather than by EventText: true gives {"IsNeedLoopBack":true}.
    Write(51, QString::fromUtf8(QJsonDocument(loopback).toJson(QJsonDocument::Compact)));
}

void WizardUsageEvents::PageShown(int index) const
{
    // kPerf and kResult share code 35. kStart and kGpu are absent, as StartEntered and GpuEntered
    // write theirs.
    static const QMap<int, int> kShown{{kNet, 2},     {kSpeaker, 8}, {kMicrophone, 14},
                                       {kCamera, 19}, {kPerf, 35},   {kResult, 35}};
    if (kShown.contains(index)) {
        Write(kShown.value(index));
    }
}

void WizardUsageEvents::StartEntered() const
{
    Write(0);
}

void WizardUsageEvents::GpuEntered() const
{
    Write(26);
}

void WizardUsageEvents::LeftPage(int index, bool netFailed) const
{
    // netFailed matters for kNet alone: leaving it writes 7 after a failure and 4 otherwise.
    if (index == kStart) {
        Write(1);
    } else if (index == kNet) {
        Write(netFailed ? 7 : 4);
    } else if (index == kPerf) {
        Write(38);
    }
}

void WizardUsageEvents::NetFailed() const
{
    Write(5);
}

void WizardUsageEvents::NetRetest() const
{
    Write(6);
}

void WizardUsageEvents::GpuCheckStarted() const
{
    WriteField(27, "bTnTxt", QStringLiteral("start test"));
}

void WizardUsageEvents::GpuRetest() const
{
    Write(34);
}

void WizardUsageEvents::Answered(int index, bool available, bool streamSeen) const
{
    // streamSeen goes into the event just for a "no" on the microphone or camera page, where it
    // tells a silent device from one whose stream did arrive.
    switch (index) {
    case kSpeaker:
        Write(available ? 12 : 13);
        break;
    case kMicrophone:
        if (available) {
            Write(17);
        } else {
            WriteField(18, "Audio_stream", streamSeen);
        }
        break;
    case kCamera:
        if (available) {
            Write(24);
        } else {
            WriteField(25, "Video_stream", streamSeen);
        }
        break;
    case kGpu:
        if (available) {
            WriteField(32, "btnTxt", QStringLiteral("yes i can"));
        } else {
            WriteField(33, "btnTxt", QStringLiteral("yes i no can"));
        }
        break;
    default:
        break;
    }
}

void WizardUsageEvents::ResultRetest(bool afterError) const
{
    Write(afterError ? 47 : 41);
}

void WizardUsageEvents::ResultRetrieved() const
{
    Write(48);
}

void WizardUsageEvents::ClosedByCloseButton(bool reportSucceeded) const
{
    Write(reportSucceeded ? 44 : 42);
}

void WizardUsageEvents::ClosedAt(const QString& step) const
{
    WriteField(45, "step", step);
}

void WizardUsageEvents::PerfStarted() const
{
    Write(36);
}

void WizardUsageEvents::PerfUploaded(const QString& upload) const
{
    Write(55, upload);
}

void WizardUsageEvents::PerfFinished() const
{
    Write(37);
}

void WizardUsageEvents::PerfTimedOut() const
{
    Write(50);
}

void WizardUsageEvents::PerfFailed(int processError) const
{
    // The text is the bare decimal number, not a field made by EventText.
    Write(56, QString::number(processError));
}

void WizardUsageEvents::PerfOutputWithoutJson() const
{
    Write(57, QStringLiteral("jsonStart < 0"));
}
