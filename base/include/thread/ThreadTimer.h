#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ThreadTask;
class QTimer;

// A named worker thread that calls a function every interval.
class QZ_API ThreadTimer : public QObject
{
    Q_OBJECT
public:
    explicit ThreadTimer(const QString& name, QObject* parent = nullptr);
    ~ThreadTimer() override;

    // Stops a running timer, then calls func every intervalMs on the worker.
    void StartTimer(std::function<void()> func, int intervalMs);
    void StopTimer();
    bool IsActive() const;

private:
    std::unique_ptr<ThreadTask> m_thread;
    QTimer* m_timer = nullptr; // created and used on the worker thread
};
