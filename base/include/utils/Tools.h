#pragma once

#include "common/QZExport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <string>

class QObject;

// Small file, text and process helpers shared by every program.
//
// Threads: every static here may be called from any thread, except
// PlayWave, which needs a thread with an event loop (the GUI thread).
class QZ_API Tools
{
public:
    // --- ini files (QSettings, ini format, text codec "GBK") ---
    // A character GBK cannot hold is written as QSettings' "\x" escape, so
    // every value reads back as it was written.
    // "/Section/Key", "Section/Key" and "Section\Key" name the same entry.
    // A missing file or key gives the default.
    static void ReadIni(const QString& path, const QString& key, const QString& defaultValue, QString& out);
    // 0 no error, 1 access error, 2 format error. Every reader sees the
    // value at once; one writer thread puts it on disk. On the GUI thread
    // while its event loop turns, the call waits not for the disk: it
    // reports what it can tell at once (a file or folder that cannot be
    // written), and a failure met later is logged and the value dropped.
    // Elsewhere it returns once the file is written, with its status.
    static int WriteIni(const QString& path, const QString& key, const QString& value);
    // Takes the key out of the file, as WriteIni writes.
    static int RemoveIni(const QString& path, const QString& key);
    // Keys that belong together (an account's uid and role) go to disk in
    // one change, and are read from one state of the file: another program
    // never meets half of them.
    static int WriteIniValues(const QString& path, const QList<QPair<QString, QString>>& values);
    static QStringList ReadIniValues(const QString& path, const QStringList& keys,
                                     const QString& defaultValue);
    // The keys of the group itself (not of its subgroups), sorted, as reads
    // see them: written ones not yet on disk are there, removed ones not.
    static QStringList ReadIniKeys(const QString& path, const QString& group);
    // Waits until the writes made so far to the file (to every file when
    // the path is empty) are on disk; the status of the file's last write.
    // Done at exit too.
    static int FlushIni(const QString& path = QString());
    // The form QSettings is given ("Section/Key").
    static QString NormalizeIniKey(const QString& key);

    // --- files and folders ---
    static bool IsExist(const QString& path);
    // True when the folder exists afterwards (made with its parents).
    static bool CreateDir(const QString& folder);
    // False when the file did not exist or could not be removed.
    static bool RemoveFile(const QString& path);
    // Equal paths (or the same existing file) give true with nothing done;
    // a missing source gives true; otherwise the target is replaced.
    static bool Rename(const QString& from, const QString& to);
    // Fails when the target exists.
    static bool CopyFileByPath(const QString& from, const QString& to);
    // Clears out, then reads the whole text file (resource paths too).
    static void ReadFile(const QString& path, QString& out);
    // Absolute path of the folder that holds the path.
    static QString GetFileFolderPath(const QString& path);
    // Folder of the running program, "/" separators, no trailing separator.
    static QString GetCurrentPath();
    static void GetFileName(const QString& path, QString& out);
    static QString GetFileName(const QString& path);
    // The file name without its last suffix / the last suffix without the dot.
    static void GetBaseFileName(const QString& path, QString& out);
    static void GetBaseFileSuffix(const QString& path, QString& out);

    // --- digests and Base64 ---
    // 32 lower-case hexadecimal digits of the UTF-8 bytes.
    static QString GetStringMd5Value(const QString& text);
    // Of the file's bytes; empty when the file cannot be opened.
    static QString GetFileMd5Value(const QString& path);
    // Standard alphabet with "=" padding.
    static std::string Encode(const unsigned char* data, int length);
    static std::string Encode(const QByteArray& data);
    // Empty result and outLength 0 for input that is not Base64.
    static std::string Decode(const char* data, int length, int& outLength);
    static std::string Decode(const std::string& text);

    // --- processes ---
    // Starts the program and waits up to timeoutMs (-1: no limit) for it to
    // start and again for it to end. False when it did not start, or did
    // not end in time (it is then killed and exitCode gets -1).
    static bool RunProcessCmd(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
                              int timeoutMs = -1);
    // Starts the program detached from the launcher thread
    // (utils/ProgramRun.h), without waiting; done (on context's thread)
    // tells whether it started, and a failure is logged.
    static void RunProcessCmdNoWait(const QString& program, const QStringList& arguments,
                                    QObject* context = nullptr, std::function<void(bool started)> done = {});
    // Up to 30 rounds: terminate the first process of this user whose
    // executable's file name begins with name (letter case ignored) and wait
    // up to 5000 ms for it to end. Never this process itself.
    static void KillProcess(const QString& name);
    // Processes of this user whose executable's file name begins with name.
    static int GetProcessCount(const QString& name);
    // Pids matched as above, this process excluded.
    static QList<qint64> FindProcesses(const QString& name);

    // --- misc ---
    // -1, 0 or 1; numeric parts from the left, trailing zero parts ignored.
    static int CompareVersion(const QString& a, const QString& b);
    // Plays "sound/alert_time.wav" of the program folder without waiting.
    static void PlayWave();
    // True on a 64-bit operating system.
    static bool Is64BitOS();

private:
    struct IniChange
    {
        QString key;
        QString value;
        bool removed;
    };
    static int PutIni(const QString& path, const QList<IniChange>& changes);
};
