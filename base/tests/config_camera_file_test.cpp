// camera.json's one writer: the camera's record is replaced, whatever else
// the file holds stays, and mirror flags (and the engine id) never pass from
// one camera to another.
#include "config/CameraFile.h"
#include "config/ConfigManager.h"
#include "utils/DiskQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CameraFile, EachWriteKeepsTheOtherMembersAndACamerasOwnFlags)
{
    const QString path = ConfigManager::GetInstance()->GetLocalDevicePath(MEDIA_DEV_CAMERA);
    const char* other = R"({"id":"7","hid":"50000007","onlyid":"usb-7","name":"Old","ver_mirror":1,)"
                        R"("hor_mirror":1,"capture_way":2})";
    const char* same = R"({"id":"42","hid":"50000003","onlyid":"usb-1","name":"Front","ver_mirror":1,)"
                       R"("hor_mirror":0,"capture_way":2})";
    struct Case
    {
        const char* name;
        const char* before; // nullptr: no file
        CameraFile::Known known;
        const char* hid;
        int ver;
        int hor;
    };
    const Case cases[] = {
        {"quick check, no file", nullptr, CameraFile::Known::DeviceOnly, "0", 0, 0},
        {"quick check over another camera", other, CameraFile::Known::DeviceOnly, "0", 0, 0},
        {"quick check over this camera", same, CameraFile::Known::DeviceOnly, "50000003", 1, 0},
        {"quick check over no JSON", "{ camera", CameraFile::Known::DeviceOnly, "0", 0, 0},
        {"dialog over another camera", other, CameraFile::Known::Everything, "50000001", 0, 1},
        {"dialog over this camera", same, CameraFile::Known::Everything, "50000001", 0, 1},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        if (c.before != nullptr) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.before);
        }
        SavedCamera camera;
        camera.id = 42;
        camera.hid = 50000001;
        camera.onlyid = "usb-1";
        camera.name = "Front \"HD\"";
        camera.horMirror = 1;
        ASSERT_TRUE(CameraFile::Write(camera, c.known)) << c.name;
        ASSERT_TRUE(diskqueue::Drain(20000));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(saved.value("id").toString(), "42") << c.name;
        EXPECT_EQ(saved.value("onlyid").toString(), "usb-1") << c.name;
        EXPECT_EQ(saved.value("name").toString(), "Front \"HD\"") << c.name;
        EXPECT_EQ(saved.value("hid").toString(), c.hid) << c.name;
        EXPECT_EQ(saved.value("ver_mirror").toInt(-1), c.ver) << c.name;
        EXPECT_EQ(saved.value("hor_mirror").toInt(-1), c.hor) << c.name;
        const bool object = c.before != nullptr && c.before[0] == '{' && c.before[1] == '"';
        EXPECT_EQ(saved.value("capture_way").toInt(), object ? 2 : 0) << c.name << ": other members stay";
        // Read back as every reader reads it.
        QMap<QString, QString> read;
        ASSERT_FALSE(ConfigManager::GetInstance()->ReadDeviceInfoFromLocal(MEDIA_DEV_CAMERA, read).isEmpty());
        EXPECT_EQ(read.value("devhid"), c.hid) << c.name;
        EXPECT_EQ(read.value("ver_mirror").toInt(), c.ver) << c.name;
    }
    SavedCamera none;
    EXPECT_FALSE(CameraFile::Write(none, CameraFile::Known::Everything));
}

// The record is written by the disk writer, off the window's thread; a
// write or read right after one still queued (the writer behind others'
// files on a busy disk) builds on it, never on the file it replaces.
TEST(CameraFile, AWriteOrReadAfterOneStillQueuedSeesIt)
{
    const QString path = ConfigManager::GetInstance()->GetLocalDevicePath(MEDIA_DEV_CAMERA);
    QFile::remove(path);
    // Ahead in the queue: the writer is busy with these for a while.
    QTemporaryDir other;
    for (int i = 0; i < 8; ++i) {
        diskqueue::Replace(other.filePath(QString::number(i)), QByteArray(4 << 20, 'x'));
    }
    SavedCamera camera;
    camera.id = 42;
    camera.hid = 50000001;
    camera.onlyid = "usb-1";
    camera.name = "Front";
    camera.verMirror = 1;
    ASSERT_TRUE(CameraFile::Write(camera, CameraFile::Known::Everything));
    // The quick check knows the device only: the engine id and mirror flags
    // of the same camera stay as the dialog saved them.
    camera.hid = 0;
    camera.verMirror = 0;
    ASSERT_TRUE(CameraFile::Write(camera, CameraFile::Known::DeviceOnly));
    QMap<QString, QString> read;
    ASSERT_FALSE(ConfigManager::GetInstance()->ReadDeviceInfoFromLocal(MEDIA_DEV_CAMERA, read).isEmpty());
    EXPECT_EQ(read.value("devhid"), "50000001");
    EXPECT_EQ(read.value("ver_mirror").toInt(), 1);
    ASSERT_TRUE(diskqueue::Drain(20000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value("hid").toString(), "50000001");
    EXPECT_EQ(saved.value("ver_mirror").toInt(-1), 1);
}

} // namespace
