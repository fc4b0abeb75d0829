#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>
#include <functional>

// The program's course and browser caches inside the per-user product
// folder: their size as the settings page shows it, and the worker thread
// that empties the course folders.
namespace cache {

// The per-user product folder the caches live in.
QString ProductFolder();
// "/Course" and "/Cache": the folders whose size is shown.
QStringList CountedFolders();
// "/Course" and "/Course1": the folders the worker empties.
QStringList ClearedFolders();

// The size text: over 1048576 bytes in MB, over 1024 in KB (two decimals
// each), else the plain number followed by byteWord. Both limits are strict.
QString SizeText(quint64 totalBytes, const QString& byteWord);
// The size text of the counted folders of the product folder.
QString CurrentSizeText(const QString& byteWord);
using SizeTextFunction = std::function<QString(const QString& byteWord)>;
// Walks the folders on a pool thread (a large cache takes long) and hands
// the text to done on the GUI thread, unless receiver is gone by then.
// sizer defaults to CurrentSizeText.
void SizeTextLater(QObject* receiver, const QString& byteWord, std::function<void(const QString&)> done,
                   SizeTextFunction sizer = {});

// True when folder resolves (symbolic links followed) to a folder strictly
// inside productFolder.
bool IsInside(const QString& folder, const QString& productFolder);

// At the program's start: a new version empties "/Cache", "/Course" and
// "/Course1" once; a clean-up the settings asked for at the last run empties
// "/Cache"; the saved course pictures go.
void CleanAtStart();
// The speech-grading cache, when the program ends.
void DropAsrCache();

} // namespace cache

// Empties the course folders. A folder that does not resolve to a place
// inside the product folder (a link pointing elsewhere, a path outside) is
// refused and logged: the worker only ever deletes the product's own files.
//
// Threads: run() on the worker; the rest on the creating thread, and
// Refused() only after the thread has finished.
class ClearCacheThread : public QThread
{
    Q_OBJECT
public:
    explicit ClearCacheThread(QObject* parent = nullptr);
    // folders are appended to productFolder as they stand ("/Course").
    ClearCacheThread(const QString& productFolder, const QStringList& folders, QObject* parent = nullptr);

    QStringList Refused() const { return m_refused; }

signals:
    // Declared for listeners of the original interface; completion is the
    // thread's finished().
    void ClearCacheComplete();

protected:
    void run() override;

private:
    QString m_productFolder;
    QStringList m_folders;
    QStringList m_refused;
};
