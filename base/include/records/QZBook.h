/*
 * Holds the PDF and H5 books of a course, builds them from checked input and keeps track of which
 * one is in use. A creator takes id, name and address through Init and then hands out a finished
 * book through CreateBook as a shared pointer. The manager files books by kind, with a default, a
 * selected one and two lists for each kind. Books and creators each get their common fields from a
 * template over their interface, so the PDF and H5 classes add just what differs.
 */
#pragma once

#include "common/QZExport.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

// The common fields of every book; the virtual destructor comes after the
// interface's operations.
template <typename Interface> class CQZBookImpl : public Interface
{
public:
    quint64 GetBookId() const override { return m_bookId; }
    int GetBookKind() const override { return m_kind; }
    QString GetBookUrl() const override { return m_url; }
    QString GetBookName() const override { return m_name; }
    quint64 GetStudentBookId() const override { return m_studentBookId; }
    QString GetStudentBookUrl() const override { return m_studentUrl; }
    QString GetStudentBookName() const override { return m_studentName; }
    virtual ~CQZBookImpl() = default;

    // Written directly by the course parses.
    quint64 m_bookId = 0;
    // The constructor argument replaces this 0, which would otherwise read as the PDF kind.
    int m_kind = 0;
    QString m_url;
    QString m_name;
    quint64 m_studentBookId = 0;
    QString m_studentUrl;
    QString m_studentName;

protected:
    // With no default constructor, a derived book has to name its kind, so a book cannot exist
    // with the kind left open.
    explicit CQZBookImpl(int kind) : m_kind(kind) {}
};

class QZ_API CQZPDFBook final : public CQZBookImpl<IQZBookPDF>
{
public:
    CQZPDFBook() : CQZBookImpl<IQZBookPDF>(QZ_BOOK_PDF) {}

    QString GetLocalPath() override;
    QString GetCourse1Path() override;
    QString GetFileKey() const override { return m_fileKey; }
    void SetUseCourse1(const bool& use) override { m_useCourse1 = use; }
    QString GetStudentLocalPath() override;
    QString GetStudentFileKey() const override { return m_studentFileKey; }

    // The key of an address: MD5 of the part after the last "/" when that
    // slash is not the first character and more than 4 characters follow,
    // else MD5 of the whole address.
    static QString MakeFileKey(const QString& url);

    QString m_localPath;
    QString m_fileKey;
    QString m_studentLocalPath;
    QString m_studentFileKey;
    bool m_useCourse1 = false;

private:
    // "<product folder>/<folder>/<key>.pdf" with its folder made; empty
    // without a product folder.
    static QString BuildPath(const QString& folder, const QString& key);
};

class QZ_API CQZH5Book final : public CQZBookImpl<IQZBookH5>
{
public:
    CQZH5Book() : CQZBookImpl<IQZBookH5>(QZ_BOOK_H5) {}

    QString GetSourceUrl() const override { return m_sourceUrl; }
    QString GetControllerUrl() const override { return m_controllerUrl; }
    // Text, not a number: a caller that calculates with it must convert it and handle the empty
    // text of a book whose info was not set.
    QString GetPageCount() const override { return m_pageCount; }
    bool IsInfoSet() const override { return m_infoSet; }

    // The H5 fields are private, so they are filled here in one call together with the base's id
    // and name. The infoSet flag comes from the caller, and IsInfoSet returns the stored flag
    // without looking at whether the texts are filled.
    void SetBookInfo(quint64 id, QString name, QString sourceUrl, QString pageCount, QString controllerUrl,
                     bool infoSet);

private:
    QString m_sourceUrl;
    QString m_controllerUrl;
    QString m_pageCount;
    bool m_infoSet = false;
};

template <typename Interface> class CQZBookCreatorImpl : public Interface
{
public:
    bool Init(quint64 id, QString name, QString url) override
    {
        // Checked before anything is stored, so a refused call leaves the earlier values whole. Id
        // 7 with a name but an empty address returns false and changes nothing; a later valid call
        // overwrites all three.
        if (id == 0 || name.isEmpty() || url.isEmpty()) {
            return false;
        }
        m_bookId = id;
        m_name = name;
        m_url = url;
        return true;
    }
    virtual ~CQZBookCreatorImpl() = default;

protected:
    // Init refuses 0, so 0 here means that no Init has succeeded yet.
    quint64 m_bookId = 0;
    QString m_url;
    QString m_name;
};

class QZ_API CQZPDFBookCreator final : public CQZBookCreatorImpl<IQZBookPDFCreator>
{
public:
    bool CreateBook(QSharedPointer<IQZBook>& out) override;
    bool SetFileKey(QString key, QString extra) override;

private:
    QString m_fileKey;
};

class QZ_API CQZH5BookCreator final : public CQZBookCreatorImpl<IQZBookH5Creator>
{
public:
    bool CreateBook(QSharedPointer<IQZBook>& out) override;
    bool SetH5Info(QString sourceUrl, QString controllerUrl, QString pageCount) override;

private:
    QString m_sourceUrl;
    QString m_controllerUrl;
    QString m_pageCount;
};

// The books of one course, one record per kind (0 PDF, 1 H5). Any other kind
// is refused. Raw pointers it hands out stay valid while it or another
// holder keeps the book.
class QZ_API CQZCourseBookManager final : public IQZCourseBookManager
{
public:
    CQZCourseBookManager() = default;
    ~CQZCourseBookManager();
    // A copy would share the same book objects while keeping its own selection, so the two could
    // disagree about the current book.
    CQZCourseBookManager(const CQZCourseBookManager&) = delete;
    CQZCourseBookManager& operator=(const CQZCourseBookManager&) = delete;

    bool GetDefaultBook(int kind, IQZBook** out) const override;
    bool SelectBook(int kind, quint64 id) override;
    IQZBook* GetCurrentBook(int kind) const override;
    bool FindBook(int kind, quint64 id, IQZBook** out) const override;
    bool GetBookList(int kind, QList<QSharedPointer<IQZBook>>& out) const override;
    bool FindSecondBook(int kind, quint64 id, IQZBook** out) const override;
    bool CreateBookCreator(int kind, QSharedPointer<IQZBookCreator>& out) override;
    bool AddBook(int kind, QSharedPointer<IQZBook> book, QSharedPointer<IQZBook> second) override;
    // The reserved operations answer with a constant and touch no book, so calling them has no
    // effect.
    bool ReservedSlot8(int, quint64, void*) override { return false; }
    int ReservedSlot9() override { return 0; }
    bool ReservedSlot10() override { return false; }
    bool ReservedSlot11() override { return false; }

    // Not an override, so it is reached through this class and not through the manager interface.
    bool SetDefaultBook(int kind, QSharedPointer<IQZBook> book);

private:
    struct Kind
    {
        // Each slot and list entry is a shared pointer of its own, so a book stays alive while any
        // one of them still holds it.
        QSharedPointer<IQZBook> defaultBook;
        QSharedPointer<IQZBook> selectedBook;
        QList<QSharedPointer<IQZBook>> books;
        QList<QSharedPointer<IQZBook>> secondBooks;
    };
    static bool IsKind(int kind) { return kind == QZ_BOOK_PDF || kind == QZ_BOOK_H5; }

    // Two entries match kinds 0 and 1 used as indexes. A kind of 2 or -1 would fall outside the
    // array, so IsKind must pass before a caller's kind is used here.
    Kind m_kinds[2];
};
