#pragma once

#include "common/QZExport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Where the product keeps its small settings files and its per-user folders,
// and one-key-per-call access to them. Keys are "/Section/Key" ("Section/Key"
// and "Section\Key" name the same entry); every value is text. A missing file
// or key reads as the default. The test-mode file is only ever read.
//
// Threads: each call opens its own settings object, so any thread may call;
// two writers of one file can still overwrite each other's change.
class QZ_API IniManager
{
public:
    static IniManager* GetInstance();

    // --- file paths ---
    void GetTestmodeIniPath(QString& out) const;
    void GetConfigIniPath(QString& out) const;
    void GetSubConfigIniPath(QString& out) const;
    // Creates the older product's folder and an empty file when missing.
    void GetOldProductSubConfigIniPath(QString& out) const;
    void GetCommonConfigIniPath(QString& out) const;
    void GetB2SConfigIniPath(QString& out) const;
    void GetH5ConfigIniPath(QString& out) const;
    bool GetPackConfigIniPath(QString& out) const;

    // --- readers and writers, one per file ---
    static void GetTestmodeIniValue(const QString& key, const QString& defaultValue, QString& out);
    static void SetTestmodeIniValue(const QString& key, const QString& value);
    static void GetConfigIniValue(const QString& key, const QString& defaultValue, QString& out);
    static void SetConfigIniValue(const QString& key, const QString& value);
    // Keys that belong together, written and read as one change.
    static void SetConfigIniValues(const QList<QPair<QString, QString>>& values);
    static QStringList GetConfigIniValues(const QStringList& keys, const QString& defaultValue);
    static void GetSubConfigIniValue(const QString& key, const QString& defaultValue, QString& out);
    static void SetSubConfigIniValue(const QString& key, const QString& value);
    static void GetCommonConfigIniValue(const QString& key, const QString& defaultValue, QString& out);
    static void SetCommonConfigIniValue(const QString& key, const QString& value);
    static void GetB2SConfigIniValue(const QString& key, const QString& defaultValue, QString& out);
    static void SetB2SConfigIniValue(const QString& key, const QString& value);
    static void GetH5ConfigIniValue(const QString& key, const QString& defaultValue, QString& out);
    static void SetH5ConfigIniValue(const QString& key, const QString& value);
    // Without a package file, out keeps what the caller put there.
    static void GetPackConfigIniValue(const QString& key, const QString& defaultValue, QString& out);

    // The settings file's value as a decimal integer; text that is not a
    // number gives 0 (and is logged).
    static int GetSubConfigIniIntValue(const QString& key, int defaultValue);

    // The older product's file (created first when missing).
    static void SetQZPConfigIniValue(const QString& section, const QString& key, const QString& value);
    static void SetOldorvaneConfigIniValue(const QString& section, const QString& key, const QString& value);

    // --- folders ---
    static void GetAppDataPath(QString& out);
    // The per-user product folder.
    static void GetCommonConfigPath(QString& out);
    static void GetQZPCommonPath(QString& out);
    static void GetQZPDownloadFilePath(QString& out);
    // The process's current folder; false (out unchanged) when unreadable.
    static bool GetCurExeDir(QString& out);
    // These create the folder.
    static void GetImageSaveFolder(quint64 userId, QString& out);
    static void GetSaveAiTrainingVideoDir(QString& inOut);
    static void GetRollBackHtmlResPath(QString& out);
    static void GetRollBackInstallPackPath(QString& out);
    static void GetSaveCourseImageDir(QString& inOut);
    // These do not.
    static QString GetVideoDecorateSaveFolder();
    static QString GetSTRUNA2SavePath();
    static QString GetProcessFolderPath();
    static QString GetImageResFolderPath();
    static QString GetlogFolderPath();

    // Empties the dated course-image folders more than 15 days old.
    static void ClearSaveCourseImages();
    // Removes everything inside the folder (the folder stays); false when it
    // is empty or missing.
    static bool DeleteFolder(const QString& path);

private:
    IniManager() = default;
};
