/*
 * Finds the course's PDF book and its paths on disk, moves files into place and reads or swaps the
 * host in an address. The two path getters share CheckedName and then test the book's file key a
 * second time, because asking the book for a path can itself create the key.
 */
#include "WBBookFiles.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace WBBookFiles {

IQZBookPDF* CurrentPdfBook(IQZCourse* course)
{
    if (course == nullptr) {
        return nullptr;
    }
    // The kind is tested again on the returned book, as the static_cast below does no check of its
    // own.
    IQZBook* book = course->GetCurrentBook(QZ_BOOK_PDF);
    if (book == nullptr || book->GetBookKind() != QZ_BOOK_PDF) {
        return nullptr;
    }
    return static_cast<IQZBookPDF*>(book);
}

bool IsMd5Name(const QString& name)
{
    static const QRegularExpression kMd5(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return kMd5.match(name).hasMatch();
}

namespace {
bool CheckedName(IQZBookPDF* book)
{
    if (book == nullptr) {
        return false;
    }
    // The key is made on first use of a path when the course gave none.
    if (book->GetFileKey().isEmpty()) {
        return true;
    }
    if (!IsMd5Name(book->GetFileKey())) {
        QZ_LOG_FN("WBBookFiles::LocalPath", LogLevel::Error,
                  QStringLiteral("book md5 name \"%1\" is not 32 hex digits, no local file")
                      .arg(book->GetFileKey()));
        return false;
    }
    return true;
}
} // namespace

QString LocalPath(IQZBookPDF* book)
{
    if (!CheckedName(book)) {
        return QString();
    }
    // CheckedName lets an empty key pass, so the key made by this call is tested afterwards; a key
    // that is still empty or malformed gives an empty path.
    const QString path = book->GetLocalPath();
    return IsMd5Name(book->GetFileKey()) ? path : QString();
}

QString Course1Path(IQZBookPDF* book)
{
    if (!CheckedName(book)) {
        return QString();
    }
    const QString path = book->GetCourse1Path();
    return IsMd5Name(book->GetFileKey()) ? path : QString();
}

bool IsInsideCourseFolders(const QString& path)
{
    QString product;
    IniManager::GetCommonConfigPath(product);
    if (product.isEmpty() || path.isEmpty()) {
        return false;
    }
    // Only the direct parent folder counts: Course/a.pdf passes, Course/x/a.pdf does not, and
    // Course/../a.pdf is cleaned to the root and refused.
    const QString folder = QFileInfo(path).absoluteDir().absolutePath();
    const QString root = QDir(product).absolutePath();
    return QDir::cleanPath(folder) == QDir::cleanPath(root + QStringLiteral("/Course")) ||
           QDir::cleanPath(folder) == QDir::cleanPath(root + QStringLiteral("/Course1"));
}

bool MoveReplacing(const QString& from, const QString& to)
{
    // QFile::rename does not overwrite, so an existing target has to go first.
    if (QFile::exists(to)) {
        QFile::remove(to);
    }
    if (QFile::rename(from, to)) {
        return true;
    }
    if (!QFile::copy(from, to)) {
        return false;
    }
    // The source goes only after a complete copy. Its removal is not checked: true means that the
    // file is at the target.
    QFile::remove(from);
    return true;
}

QString HostOf(const QString& url)
{
    const QUrl parsed(url);
    // QUrl gives port -1 when the address names none.
    return parsed.port() >= 0 ? QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port()) : parsed.host();
}

QString WithHost(const QString& url, const QString& entry)
{
    QUrl parsed(url);
    if (!parsed.isValid() || entry.isEmpty()) {
        return url;
    }
    const int colon = entry.lastIndexOf(':');
    bool numeric = false;
    // For "h:8080" both host and port are replaced; for "h" the address keeps its own port. An
    // address that comes out invalid is dropped for the one passed in.
    const int port = colon > 0 ? entry.mid(colon + 1).toInt(&numeric) : -1;
    if (numeric && port > 0 && port < 65536) {
        parsed.setHost(entry.left(colon));
        parsed.setPort(port);
    } else {
        parsed.setHost(entry);
    }
    return parsed.isValid() ? parsed.toString() : url;
}

} // namespace WBBookFiles
