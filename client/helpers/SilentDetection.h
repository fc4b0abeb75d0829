#pragma once

#include "signin/SilentDetectionConfig.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class IQZUser;

// Silent detection of a teacher's computer: the server's configuration
// (request state, attempts, refresh) and the cycle that samples the
// processor load, waits for a quiet spell far enough from the next class
// and the last detection, and hands over to the performance tester.
//
// The main window owns one and forwards its slots to it; everything the
// cycle needs from outside comes through Env, so tests run it on a fake
// clock and processor.
//
// Threads: the thread that made it (the GUI thread). Reply callbacks come
// there; OnClassList / StartSilentDetection calls from elsewhere are
// re-posted there before they touch any state.
class SilentDetection : public QObject
{
    Q_OBJECT
public:
    using TextCallback = std::function<void(const QString&)>;
    struct Env
    {
        std::function<qint64()> now;
        // Processor usage in percent; negative when it cannot be read.
        std::function<int()> cpuUsage;
        std::function<const IQZUser*()> user;
        // GET whose callbacks come on context's thread, and never once
        // context is gone.
        std::function<void(QObject* context, const QString& url, TextCallback ok, TextCallback fail,
                           int timeoutMs)>
            httpGet;
        // "https://host" of the teacher configuration path.
        std::function<QString()> gatewayBase;
        // Starts the performance tester; true when a run began (its end
        // comes through DataUploadFinish), false when there is no tester.
        std::function<bool(const QString& downloadUrl)> startTester;
        std::function<void(int averagePercent)> setAverageCpuUsage;
        // After each applied reply: the access rule and the courseware rule.
        std::function<void(const QJsonObject& accessRule, const QJsonObject& cocosRule)> rules;
        // A refresh reply asks for the device score.
        std::function<void()> requestDeviceScore;
        std::function<QString()> readLastDetection;
        std::function<void(const QString&)> writeLastDetection;
        // A tester run that has not reported after this long counts as
        // ended, so detection is not blocked for the window's life.
        int testerTimeoutMs = 30 * 60 * 1000;
    };

    enum ConfigState
    {
        kNotRequested = 0,
        kInFlight = 1,
        kApplied = 2,
        kFailed = 3,
    };
    static constexpr int kMaxAttempts = 3;
    static constexpr int kRequestTimeoutMs = 30000;
    static constexpr int kMinIntervalMs = 1000;

    explicit SilentDetection(Env env, QObject* parent = nullptr);
    ~SilentDetection() override;

    // --- configuration ---
    void FetchSilentDetectionConfig(bool startAfterFetch);
    void SelectConfigTimeout();
    void OnSilentDetectionConfig(silent_detection::SilentDetectionDataConf config);
    void OnConfigReply(const QString& body, const QString& url, bool startAfterFetch);
    void OnConfigFailure(const QString& error, const QString& url);
    int ConfigStateValue() const { return m_configState; }
    int ConfigAttempts() const { return m_configAttempts; }
    const silent_detection::SilentDetectionDataConf* Config() const { return m_silentConfig.get(); }
    QJsonObject AccessRule() const { return m_accessRule; }
    QJsonObject CocosRule() const { return m_cocosRule; }

    // --- cycle ---
    void OnClassList(const QString& classList);
    void ParseClassList(const QString& classList);
    void TryStartSilentDetection();
    void StopSilentDetection();
    bool CheckDetectionConditions();
    void ExecuteDetectionProcess();
    void StartOmniPerfTester(bool silent);

    bool IsEnabled() const { return m_isEnabled; }
    bool IsTesting() const { return m_isTesting; }
    int SilentRounds() const { return m_silentRounds; }
    int AverageCpuUsage() const { return m_avgCpuUsage; }
    qint64 FirstClassTime() const { return m_firstClassTime; }
    qint64 LastDetectionTime() const { return m_lastDetectionTime; }
    QList<int> Samples() const { return m_cpuUsageQueue; }
    QTimer* DetectionTimer() const { return m_detectionTimer; }
    // The address with the token values left out, as logs show it.
    static QString LoggedAddress(const QString& url);

public slots:
    void StartSilentDetection();
    void SilentDetectionTimeout();
    void DataUploadFinish();

private:
    void OnTesterTimeout();

    Env m_env;
    int m_configState = kNotRequested;
    int m_configAttempts = 0;
    std::unique_ptr<silent_detection::SilentDetectionDataConf> m_silentConfig;
    QJsonObject m_accessRule;
    QJsonObject m_cocosRule;

    qint64 m_firstClassTime = 0;
    QPointer<QTimer> m_detectionTimer;
    bool m_isEnabled = false;
    QList<int> m_cpuUsageQueue;
    int m_silentRounds = 0;
    qint64 m_lastSilentTime = 0;
    qint64 m_lastDetectionTime = 0;
    bool m_isTesting = false;
    int m_avgCpuUsage = 0;
    QTimer* m_testerGuard = nullptr;
};
