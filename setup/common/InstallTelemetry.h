#pragma once

// Install telemetry, two channels that never change how an install goes:
//  - statistics: one signed POST per install to the message-queue endpoint
//    (topic "va-vevu-vedureziv"), over verified HTTPS because the body
//    names the install path; sent on the calling thread;
//  - error reports: one JSON record per failed step, POSTed to the error
//    log endpoint on a thread of its own; cancelled through an atomic flag
//    and joined at exit, so no report outlives the program.
//
// Threads: SendInstallStatBody on any thread (it blocks for one request of
// at most 5 s); ReportInstallError and CancelReportInstallError from the
// program's threads, in any order.

#include "common/SetupSettings.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace setup {

// "&Table_id=10&Client_id=..&OS=..&Version=..&Version_build=..&path='..'&C_ul=&Setup_type=..&Rtl_code=.."
QString BuildInstallStatBody(const QString& clientId, const QString& osName, const QString& installPath,
                             int setupType, int result);

// Posts one statistics message to the message queue through the sender the
// report program uses too, over verified HTTPS only; true when the queue
// accepted it (only logged by the caller, never retried).
bool SendInstallStatBody(const QString& body, const SetupSettings& settings = SetupSettings::Load());

// Device id (fresh), OS name and the message, then SendInstallStatBody.
bool SendInstallStat(int setupType, int result, const QString& installPath);

// The step name of a code ("begin", "extract", ...).
QString InstallStepName(int code);
// The record as compact JSON, members in byte order of their names, ending
// with a line feed.
QByteArray BuildInstallErrorRecord(int code, const QString& message, int64_t nowSeconds);

void ReportInstallError(int code, const QString& message);
// Aborts a running report and joins its thread (at most 3 s).
void CancelReportInstallError();
// Waits up to timeoutMs for the running report to end by itself, then joins
// it; false when it is still running (it is cancelled then).
bool FinishReportInstallError(int timeoutMs);
// True while a report thread is known (tests).
bool InstallErrorReportRunning();

} // namespace setup
