#pragma once

// The picture-book data: arrays by key from "setNativeData", kept in
// memory and each saved at once (an atomic replace) to "<key>.txt" of the
// picture-book folder, all again when the bridge goes; "getNativeData"
// answers from memory, else from the file.
//
// Threads: GUI thread.

#include <QMap>
#include <QString>
#include <QStringList>

class AudioCommutationBridge;

class BridgeBookData
{
public:
    explicit BridgeBookData(AudioCommutationBridge& bridge);

    void SavePictureBookDataToLocal(const QString& parameter, int callbackId);
    void GetPictureBookDataFromLocal(const QString& parameter, int callbackId);
    void WritePictureBookDataFiles();

private:
    void LoadPictureBookFileNames();
    // False for a key that would leave the folder, or a failed write.
    bool WritePictureBookFile(const QString& key, const QString& value);

    AudioCommutationBridge& m_bridge;
    QMap<QString, QString> picture_book_data_;
    QStringList cached_book_files_;
};
