#pragma once

#include "update/ServiceUpdate.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>

// The update check: asks the back-end for a newer client (automatically
// after each sign-in, or from the system menu), prompts, and hands the
// installation to the updater QZUpdate beside the main program, with the
// package's address, SHA-256 and signature as an argument vector (no shell).
// The updater cannot install yet (it downloads and verifies only): the main
// window stays open while it runs, and when it ends after "Update now" the
// user is told why nothing was installed.
//
// Threads: GUI thread only.
class CServiceUpdateManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPromptDelayMs = 2000;
    static constexpr int kCloseDelayMs = 50;
    static constexpr int kUpdateEvent = 9005;
    static constexpr int kConfirmAnswer = 2;
    // The updater's end when the package verified but no installer exists.
    static constexpr int kUpdaterInstallerMissing = 5;

    // The outside effects, which tests replace.
    struct Seams
    {
        // The modal prompt; answers 2 for the second button.
        std::function<int(const QString& cancel, const QString& confirm, const QString& title,
                          const QString& text)>
            ask;
        // The already-latest notice (modal, answer unused).
        std::function<void(const QString& title, const QString& text)> notice;
        // Starts program with the argument vector as a child without
        // waiting on it; started tells whether it runs, then ended gets its
        // exit code (-1 when it crashed) when it ends.
        std::function<void(const QString& program, const QStringList& arguments,
                           std::function<void(bool started)> started,
                           std::function<void(int exitCode)> ended)>
            launch;
        // The class event 9005 with an action, by the signed-in user.
        std::function<void(int action, quint64 operatorUid)> eventLog;
        std::function<void()> closeMainWindow;
        // The folder QZUpdate is looked for in; empty: the program's own.
        QString programFolder;

        static Seams Defaults();
    };

    CServiceUpdateManager(CServiceUpdate* info, Seams seams, QObject* parent = nullptr);
    static CServiceUpdateManager* GetInstance();
    static void CheckUpdate(bool autoCheck);

    void Check(bool autoCheck);
    // True when the updater's start was asked (its package checked); the
    // start itself is told later (the event, or the user).
    bool RunUpdate();
    // The updater's arguments for the current kind of check.
    QStringList UpdaterArguments() const;
    bool IsAutoCheck() const { return m_autoCheck; }
    bool IsPromptPending() const { return m_promptTimer.isActive(); }
    bool IsClosePending() const { return m_closeTimer.isActive(); }

signals:
    void updateRes(bool isShow);

public slots:
    void OnTaskUpdate(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void ShowUpdate();

private:
    void ShowLatestNotice(const QString& current);
    void OnUpdaterStarted(bool started, bool tellUser);
    void OnUpdaterEnded(int exitCode, bool tellUser);
    void RecordEvent(int action);
    QString Text(const char* key) const;

    CServiceUpdate* m_info = nullptr;
    Seams m_seams;
    bool m_autoCheck = false;
    // Set while the user's "Update now" starts the updater.
    bool m_tellWhenEnded = false;
    QTimer m_promptTimer;
    QTimer m_closeTimer;
};
