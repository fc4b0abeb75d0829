#pragma once

// What the classic device check's road tests share: a script of steps that
// a timer runs while the dialog's own loop runs, the program's dialog log
// for a failure's message, and the stand-in's records.

#include "config/IniManager.h"
#include "device_setting/classic/DeviceSetting.h"
#include "testsupport/BackendProcess.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace roadtest {

constexpr int kWaitMs = 30000;

inline QQuickItem* Item(QQuickWidget* view, const char* name)
{
    auto* item = view->rootObject()->findChild<QQuickItem*>(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
}

inline void Click(QQuickWidget* view, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

inline DeviceSetting* OpenDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<DeviceSetting*>(w)) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
    }
    return nullptr;
}

// Steps run by a timer while the dialog's own loop runs: each step waits
// for its condition, then acts, as a user would.
class Script : public QObject
{
public:
    struct Step
    {
        const char* name;
        std::function<bool(DeviceSetting*)> ready;
        std::function<void(DeviceSetting*)> act;
    };
    explicit Script(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(50);
        m_stepClock.start();
    }
    bool Done() const { return m_next >= m_steps.size() || !m_failed.isEmpty(); }
    QString Failed() const { return m_failed; }

private:
    void Tick()
    {
        if (Done()) {
            return;
        }
        DeviceSetting* dialog = OpenDialog();
        const Step& step = m_steps[m_next];
        if (step.ready(dialog)) {
            std::fprintf(stderr, "classic check road: %s after %lld ms\n", step.name,
                         static_cast<long long>(m_stepClock.elapsed()));
            ++m_next;
            m_stepClock.restart();
            if (step.act) {
                step.act(dialog);
            }
        } else if (m_stepClock.elapsed() > kStepMs) {
            // A step that never comes: end the dialog's loop so the test
            // can report it instead of waiting forever.
            m_failed = QString::fromLatin1(step.name);
            if (dialog != nullptr) {
                dialog->hide();
            }
        }
    }
    static constexpr qint64 kStepMs = 30000;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_stepClock;
    QString m_failed;
};

// The dialog's and the test room's lines of the program's log (for a
// failure's message).
inline std::string DialogLog()
{
    std::string out;
    QDirIterator it(IniManager::GetlogFolderPath(), {QStringLiteral("QZClient_*.log")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.contains("DeviceSetting") || line.contains("MediaManagerTest")) {
                out += line.left(300).toStdString() + "\n";
            }
        }
    }
    return out.size() > 20000 ? out.substr(out.size() - 20000) : out;
}

inline void Press(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

inline QJsonArray Records(const testsupport::BackendProcess& backend, const QString& path, const char* key)
{
    QByteArray body;
    if (backend.Get(path, &body) != 200) {
        return QJsonArray();
    }
    return QJsonDocument::fromJson(body).object().value(QLatin1String(key)).toArray();
}

} // namespace roadtest
