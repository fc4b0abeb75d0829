#include "records/QZBook.h"

#include "config/IniManager.h"
#include "utils/FolderHelper.h"
#include "utils/Tools.h"

QString CQZPDFBook::MakeFileKey(const QString& url)
{
    const int slash = url.lastIndexOf('/');
    if (slash > 0 && url.size() - slash - 1 > 4) {
        return Tools::GetStringMd5Value(url.mid(slash + 1));
    }
    return Tools::GetStringMd5Value(url);
}

QString CQZPDFBook::BuildPath(const QString& folder, const QString& key)
{
    QString productFolder;
    IniManager::GetCommonConfigPath(productFolder);
    if (productFolder.isEmpty()) {
        return QString();
    }
    const QString path = QStringLiteral("%1/%2/%3.pdf").arg(productFolder, folder, key);
    FolderHelper::MakeDirExist(path, true);
    return path;
}

QString CQZPDFBook::GetLocalPath()
{
    if (m_useCourse1) {
        // Rebuilt on every call while the Course1 folder is in use.
        m_localPath.clear();
    }
    if (m_localPath.isEmpty()) {
        if (m_fileKey.isEmpty()) {
            m_fileKey = MakeFileKey(GetBookUrl());
        }
        m_localPath =
            BuildPath(m_useCourse1 ? QStringLiteral("Course1") : QStringLiteral("Course"), m_fileKey);
    }
    return m_localPath;
}

QString CQZPDFBook::GetCourse1Path()
{
    m_localPath.clear();
    if (m_fileKey.isEmpty()) {
        m_fileKey = MakeFileKey(GetBookUrl());
    }
    m_localPath = BuildPath(QStringLiteral("Course1"), m_fileKey);
    return m_localPath;
}

QString CQZPDFBook::GetStudentLocalPath()
{
    if (m_studentLocalPath.isEmpty()) {
        if (m_studentFileKey.isEmpty()) {
            m_studentFileKey = MakeFileKey(GetStudentBookUrl());
        }
        m_studentLocalPath = BuildPath(QStringLiteral("Course"), m_studentFileKey);
    }
    return m_studentLocalPath;
}

void CQZH5Book::SetBookInfo(quint64 id, QString name, QString sourceUrl, QString pageCount,
                            QString controllerUrl, bool infoSet)
{
    m_bookId = id;
    m_name = std::move(name);
    m_sourceUrl = std::move(sourceUrl);
    m_pageCount = std::move(pageCount);
    m_controllerUrl = std::move(controllerUrl);
    m_infoSet = infoSet;
}

bool CQZPDFBookCreator::CreateBook(QSharedPointer<IQZBook>& out)
{
    QSharedPointer<CQZPDFBook> book(new CQZPDFBook);
    book->m_bookId = m_bookId;
    book->m_name = m_name;
    book->m_url = m_url;
    book->m_fileKey = m_fileKey;
    out = book;
    return true;
}

bool CQZPDFBookCreator::SetFileKey(QString key, QString /*extra*/)
{
    if (key.isEmpty()) {
        return false;
    }
    m_fileKey = std::move(key);
    return true;
}

bool CQZH5BookCreator::CreateBook(QSharedPointer<IQZBook>& out)
{
    QSharedPointer<CQZH5Book> book(new CQZH5Book);
    book->m_url = m_url;
    book->SetBookInfo(m_bookId, m_name, m_sourceUrl, m_pageCount, m_controllerUrl, true);
    out = book;
    return true;
}

bool CQZH5BookCreator::SetH5Info(QString sourceUrl, QString controllerUrl, QString pageCount)
{
    if (sourceUrl.isEmpty() || controllerUrl.isEmpty() || pageCount.isEmpty()) {
        return false;
    }
    m_sourceUrl = std::move(sourceUrl);
    m_controllerUrl = std::move(controllerUrl);
    m_pageCount = std::move(pageCount);
    return true;
}

CQZCourseBookManager::~CQZCourseBookManager()
{
    for (Kind& kind : m_kinds) {
        kind.books.clear();
        kind.secondBooks.clear();
        kind.selectedBook.reset();
        kind.defaultBook.reset();
    }
}

bool CQZCourseBookManager::GetDefaultBook(int kind, IQZBook** out) const
{
    if (!IsKind(kind) || out == nullptr || m_kinds[kind].defaultBook.isNull()) {
        return false;
    }
    *out = m_kinds[kind].defaultBook.data();
    return true;
}

bool CQZCourseBookManager::SelectBook(int kind, quint64 id)
{
    if (!IsKind(kind)) {
        return false;
    }
    // Any id that is no listed book, 0 too, clears the selection: a
    // default book without an id can be made current again.
    Kind& k = m_kinds[kind];
    k.selectedBook.reset();
    if (id == 0) {
        return false;
    }
    for (const QSharedPointer<IQZBook>& book : k.books) {
        if (book->GetBookId() == id) {
            k.selectedBook = book;
            return true;
        }
    }
    return false;
}

IQZBook* CQZCourseBookManager::GetCurrentBook(int kind) const
{
    if (!IsKind(kind)) {
        return nullptr;
    }
    const Kind& k = m_kinds[kind];
    if (!k.selectedBook.isNull()) {
        return k.selectedBook.data();
    }
    return k.defaultBook.data();
}

bool CQZCourseBookManager::FindBook(int kind, quint64 id, IQZBook** out) const
{
    if (!IsKind(kind) || id == 0 || out == nullptr) {
        return false;
    }
    for (const QSharedPointer<IQZBook>& book : m_kinds[kind].books) {
        if (book->GetBookId() == id) {
            *out = book.data();
            return true;
        }
    }
    return false;
}

bool CQZCourseBookManager::GetBookList(int kind, QList<QSharedPointer<IQZBook>>& out) const
{
    if (!IsKind(kind)) {
        return false;
    }
    out = m_kinds[kind].books;
    return true;
}

bool CQZCourseBookManager::FindSecondBook(int kind, quint64 id, IQZBook** out) const
{
    if (!IsKind(kind) || id == 0 || out == nullptr) {
        return false;
    }
    for (const QSharedPointer<IQZBook>& book : m_kinds[kind].secondBooks) {
        if (!book.isNull() && book->GetBookId() == id) {
            *out = book.data();
            return true;
        }
    }
    return false;
}

bool CQZCourseBookManager::CreateBookCreator(int kind, QSharedPointer<IQZBookCreator>& out)
{
    if (kind == QZ_BOOK_PDF) {
        out = QSharedPointer<CQZPDFBookCreator>(new CQZPDFBookCreator);
    } else if (kind == QZ_BOOK_H5) {
        out = QSharedPointer<CQZH5BookCreator>(new CQZH5BookCreator);
    }
    return !out.isNull();
}

bool CQZCourseBookManager::AddBook(int kind, QSharedPointer<IQZBook> book, QSharedPointer<IQZBook> second)
{
    if (!IsKind(kind) || book.isNull()) {
        return false;
    }
    m_kinds[kind].books.append(book);
    m_kinds[kind].secondBooks.append(second);
    return true;
}

bool CQZCourseBookManager::SetDefaultBook(int kind, QSharedPointer<IQZBook> book)
{
    if (!IsKind(kind) || book.isNull()) {
        return false;
    }
    m_kinds[kind].defaultBook = book;
    return true;
}
