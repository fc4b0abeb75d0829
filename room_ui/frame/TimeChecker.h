#pragma once

#include <QElapsedTimer>
#include <string>

// A scope timer: its end logs how long the scope took, in whole
// milliseconds of the monotonic clock.
//
// Threads: any; one scope.
class TimeChecker
{
public:
    explicit TimeChecker(std::string name);
    ~TimeChecker();
    TimeChecker(const TimeChecker&) = delete;
    TimeChecker& operator=(const TimeChecker&) = delete;

private:
    std::string m_name;
    QElapsedTimer m_timer;
};
