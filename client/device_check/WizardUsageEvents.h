#pragma once

// The device check wizard's usage events: each step, answer and button of
// the wizard and its performance step as the check event it is written as
// (code and text). The pages write their own.
//
// Threads: GUI thread.

#include <QString>

class WizardUsageEvents
{
public:
    void Opened(bool loopbackRequired) const;
    // A page of the stack came up (those that have an event).
    void PageShown(int index) const;
    // The wizard moved onto the start or the graphics page.
    void StartEntered() const;
    void GpuEntered() const;
    // The user moved on from the page at index.
    void LeftPage(int index, bool netFailed) const;
    void NetFailed() const;
    void NetRetest() const;
    void GpuCheckStarted() const;
    void GpuRetest() const;
    // A device page's "yes" or "no"; streamSeen: the "yes" could be given.
    void Answered(int index, bool available, bool streamSeen) const;
    void ResultRetest(bool afterError) const;
    void ResultRetrieved() const;
    void ClosedByCloseButton(bool reportSucceeded) const;
    // Any other way out, at the step named.
    void ClosedAt(const QString& step) const;

    void PerfStarted() const;
    void PerfUploaded(const QString& upload) const;
    void PerfFinished() const;
    void PerfTimedOut() const;
    void PerfFailed(int processError) const;
    void PerfOutputWithoutJson() const;

private:
    static void Write(int code, const QString& text);
    static void Write(int code);
    static void WriteField(int code, const char* field, const QString& value);
    static void WriteField(int code, const char* field, bool value);
};
