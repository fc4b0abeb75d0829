/*
 * Stores JSON arrays for the page under a key, as compact text in memory and as one .txt file per
 * key in the picture-book folder. Saving fills the memory table and queues the file at once;
 * reading tries memory first, then the files whose names were listed at construction.
 * WritePictureBookDataFiles queues everything held in memory once more.
 */
#include "bridge/BridgeBookData.h"

#include "bridge/BridgeCommon.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "student/AudioCommutationBridge.h"
#include "utils/DiskQueue.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

BridgeBookData::BridgeBookData(AudioCommutationBridge& bridge) : m_bridge(bridge)
{
    LoadPictureBookFileNames();
}

// Bad input is answered too, with code 1 and a message for each case. A negative callbackId saves
// without answering.
void BridgeBookData::SavePictureBookDataToLocal(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("SavePictureBookDataToLocal");
    QJsonObject answer;
    const QJsonDocument doc = jsontext::Parse(parameter.toUtf8());
    const QJsonObject params = doc.object();
    if (!doc.isObject()) {
        QZ_LOG(LogLevel::Plain, "SavePictureBookDataToLocal json error");
        answer = AudioCommutationBridge::CodeAnswer(1, "error json.");
    } else if (!params.value("key").isString() || !params.contains("value")) {
        QZ_LOG(LogLevel::Plain, "SavePictureBookDataToLocal json key or value error");
        answer = AudioCommutationBridge::CodeAnswer(1, "no value or key");
    } else if (!params.value("value").isArray()) {
        QZ_LOG(LogLevel::Plain, "SavePictureBookDataToLocal  value is not a array!");
        answer = AudioCommutationBridge::CodeAnswer(1, "value in nost array");
    } else {
        const QString key = params.value("key").toString();
        // For {"key":"b1","value":[1, 2]} the text "[1,2]" is kept under b1 and goes to b1.txt. It
        // replaces an earlier value whole; nothing is merged.
        const QString value =
            QString::fromUtf8(QJsonDocument(params.value("value").toArray()).toJson(QJsonDocument::Compact));
        picture_book_data_[key] = value;
        // Saved at once too, so that a crash does not lose it.
        WritePictureBookFile(key, value);
        answer = AudioCommutationBridge::CodeAnswer(0, "success");
    }
    if (callbackId >= 0) {
        m_bridge.AnswerPage(callbackId, answer, op);
    }
}

// Without a readable key there is no answer at all, because each answer repeats the key.
void BridgeBookData::GetPictureBookDataFromLocal(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("GetPictureBookDataFromLocal");
    const QJsonDocument doc = jsontext::Parse(parameter.toUtf8());
    if (!doc.isObject()) {
        QZ_LOG(LogLevel::Plain, "GetPictureBookDataFromLocal json error");
        return;
    }
    if (!doc.object().value("key").isString()) {
        QZ_LOG(LogLevel::Plain, "GetPictureBookDataFromLocal json bookId error");
        return;
    }
    const QString key = doc.object().value("key").toString();
    auto answer = [&](const QJsonArray& value, int code, const QString& msg) {
        m_bridge.AnswerPage(callbackId,
                            QJsonObject{{"key", key}, {"value", value}, {"code", code}, {"msg", msg}}, op);
    };
    // Tells an empty array from unusable text: "[]" returns true and is a valid result, while an
    // object or broken JSON returns false.
    auto asArray = [](const QString& text, QJsonArray& out) {
        const QJsonDocument stored = jsontext::Parse(text.toUtf8());
        out = stored.array();
        return stored.isArray();
    };
    QJsonArray value;
    if (picture_book_data_.contains(key) && asArray(picture_book_data_.value(key), value)) {
        answer(value, 0, "success");
        return;
    }
    // The list is not extended by saving; keys saved since are served from memory above. It holds
    // bare file names, so a key containing '/' matches nothing here.
    if (cached_book_files_.contains(key + ".txt")) {
        // A write still queued counts as written.
        QByteArray bytes;
        if (!diskqueue::Read(AudioCommutationBridge::PictureBookFolder() + "/" + key + ".txt", &bytes)) {
            answer({}, 1, "no local book info");
            return;
        }
        const QString text = QString::fromUtf8(bytes);
        if (!asArray(text, value)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("%1.txt holds no array").arg(key));
            answer({}, 1, "no local book info");
            return;
        }
        // Later reads of this key need no disk access, and WritePictureBookDataFiles will include
        // it.
        picture_book_data_[key] = text;
        answer(value, 0, "success");
        return;
    }
    answer({}, 1, "failed");
}

// Names keep their ".txt", which is why the lookup appends it to the key. A folder that does not
// exist yet gives an empty list.
void BridgeBookData::LoadPictureBookFileNames()
{
    cached_book_files_ = QDir(AudioCommutationBridge::PictureBookFolder())
                             .entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable, QDir::Name);
}

void BridgeBookData::WritePictureBookDataFiles()
{
    for (auto it = picture_book_data_.constBegin(); it != picture_book_data_.constEnd(); ++it) {
        // One failing file does not keep the others from the disk.
        WritePictureBookFile(it.key(), it.value());
    }
}

// True means the write was handed to the disk queue, not that it has reached the disk.
bool BridgeBookData::WritePictureBookFile(const QString& key, const QString& value)
{
    // The key becomes a file name, so characters that could lead out of the folder, name a drive
    // or cut the name short are refused: "book12" gives book12.txt, "a/b" gives no file.
    if (key.contains('\\') || key.contains('/') || key.contains(':') || key.contains(QChar(0))) {
        return false;
    }
    // mkpath also succeeds when the folder is already there, so this can run before each write.
    if (!QDir().mkpath(AudioCommutationBridge::PictureBookFolder())) {
        QZ_LOG(LogLevel::Plain, "cannot make " + AudioCommutationBridge::PictureBookFolder());
        return false;
    }
    // Replaced whole or not at all, by the disk writer (which logs a
    // failure): an interrupted write leaves the old file.
    diskqueue::Replace(AudioCommutationBridge::PictureBookFolder() + "/" + key + ".txt", value.toUtf8());
    return true;
}
