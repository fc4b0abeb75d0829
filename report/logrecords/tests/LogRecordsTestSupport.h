/*
 * Lets the probes and the log channel run without the real machine or a network connection. One
 * type puts a temporary directory and harmless hooks in place as the probe environment for as long
 * as it lives. The other runs a real channel whose sender keeps each envelope as parsed JSON,
 * filled from the channel's worker and read by the test under one lock. A small builder makes
 * monitor data for the tree. Fill and apply the tree before building the objects that probe it.
 */
#pragma once

#include "logrecords/DeviceProbes.h"
#include "report/RealLogModel.h"
#include "testsupport/TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>
#include <utility>
#include <vector>

namespace logrecords_test {

// A fixture tree that the probes read as their root.
class FixtureTree
{
public:
    FixtureTree() { Apply(); }
    // The default environment goes back in while the directory still exists, since members are
    // destroyed after this body.
    ~FixtureTree() { ns_qz_assistant::SetProbeEnv({}); }

    // The path must begin with a slash, because it is joined to the root without a separator.
    // Truncate makes a second write replace the contents.
    void Write(const QString& path, const QByteArray& data)
    {
        const QString full = m_dir.path() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(data);
    }
    void Link(const QString& path, const QString& target)
    {
        const QString full = m_dir.path() + path;
        QDir().mkpath(QFileInfo(full).path());
        // The target is used as given, without the root in front.
        QFile::link(target, full);
    }
    void Remove(const QString& path)
    {
        const QString full = m_dir.path() + path;
        if (QFileInfo(full).isDir()) {
            QDir(full).removeRecursively();
        } else {
            QFile::remove(full);
        }
    }
    void Mkdir(const QString& path) { QDir().mkpath(m_dir.path() + path); }

    ns_qz_assistant::ProbeEnv env;
    // Fills only the hooks still empty, so one set by the test stays. Call it again after changing
    // env.
    void Apply()
    {
        env.root = m_dir.path();
        if (!env.interfaceAddresses) {
            env.interfaceAddresses = [] { return QMap<QString, QStringList>(); };
        }
        if (!env.defaultAudioDevice) {
            env.defaultAudioDevice = [](int) { return QString(); };
        }
        if (!env.audioDevices) {
            env.audioDevices = [](int) { return QStringList(); };
        }
        if (!env.freeSpaceBytes) {
            env.freeSpaceBytes = [](const QString&) { return quint64(0); };
        }
        if (!env.primaryScreenSize) {
            env.primaryScreenSize = [] { return QSize(); };
        }
        ns_qz_assistant::SetProbeEnv(env);
    }

private:
    QTemporaryDir m_dir;
};

// The channel with a sender that records what it would send.
class RecordingChannel
{
public:
    RecordingChannel()
    {
        model.Init();
        model.SetTextLogSender([this](int logType, const QString& envelope) {
            // The sender runs on the channel's worker while the test reads the list.
            std::lock_guard guard(m_lock);
            m_records.emplace_back(logType, QJsonDocument::fromJson(envelope.toUtf8()).object());
        });
    }
    // UnInit comes before the list and the lock go, as the sender uses both through this.
    ~RecordingChannel() { model.UnInit(); }

    size_t Count()
    {
        std::lock_guard guard(m_lock);
        return m_records.size();
    }
    bool WaitFor(size_t count)
    {
        return QTest::qWaitFor([&] { return Count() >= count; }, testsupport::Patience(5000));
    }
    QJsonObject At(size_t i)
    {
        std::lock_guard guard(m_lock);
        return m_records.at(i).second;
    }
    int TypeAt(size_t i)
    {
        std::lock_guard guard(m_lock);
        return m_records.at(i).first;
    }
    // Everything queued so far has been handed over: a marker record comes
    // back last.
    size_t Settle()
    {
        const size_t before = Count();
        model.SendTextLog("marker", "k", "{}", false);
        WaitFor(before + 1);
        std::lock_guard guard(m_lock);
        m_records.pop_back();
        return m_records.size();
    }

    RealLogModel model;

private:
    std::mutex m_lock;
    std::vector<std::pair<int, QJsonObject>> m_records;
};

// With an offset of 54 the tag lands at byte 57 and the name starts at 59; an offset of 0 leaves
// the name out. The name has to fit in the 128 bytes.
inline QByteArray Edid(const QByteArray& name, int nameOffset, quint8 widthCm, quint8 heightCm)
{
    QByteArray edid(128, '\0');
    const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    edid.replace(0, 8, header);
    // "DEL" and product 0x4099.
    edid[8] = char(0x10);
    // 0x10AC holds three five-bit letters counted from A as 1: 4, 5 and 12 give D, E and L.
    edid[9] = char(0xAC);
    edid[10] = char(0x99);
    edid[11] = char(0x40);
    edid[21] = char(widthCm);
    edid[22] = char(heightCm);
    if (nameOffset > 0) {
        edid[nameOffset + 3] = char(0xFC);
        edid.replace(nameOffset + 5, name.size(), name);
    }
    return edid;
}

} // namespace logrecords_test
