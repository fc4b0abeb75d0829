#pragma once

#include "common/QZExport.h"

#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

// Courseware books of a course: kind 0 is a PDF document downloaded to a
// local file, kind 1 a web (H5) courseware loaded from a source address with
// a controller address.
//
// Books and creators are always held by QSharedPointer made from the
// concrete type, which destroys them through the implementation's virtual
// destructor; the interfaces themselves are never deleted.
//
// Threads: no locks; used on the thread of the user interface.

enum EQZBookKind : int
{
    QZ_BOOK_PDF = 0,
    QZ_BOOK_H5 = 1,
};

class QZ_API IQZBook
{
public:
    virtual quint64 GetBookId() const = 0;
    virtual int GetBookKind() const = 0;
    virtual QString GetBookUrl() const = 0;
    virtual QString GetBookName() const = 0;
    // The student's copy of the same courseware (teacher side, PDF only).
    virtual quint64 GetStudentBookId() const = 0;
    virtual QString GetStudentBookUrl() const = 0;
    virtual QString GetStudentBookName() const = 0;

protected:
    ~IQZBook() = default;
};

class QZ_API IQZBookPDF : public IQZBook
{
public:
    // The local file the book downloads to; empty without a product folder.
    virtual QString GetLocalPath() = 0;
    // The same file under the Course1 folder; replaces the cached path.
    virtual QString GetCourse1Path() = 0;
    // MD5 (lower-case hex) of the address's file name, or of the whole
    // address when it has none; made on first use of a path.
    virtual QString GetFileKey() const = 0;
    virtual void SetUseCourse1(const bool& use) = 0;
    virtual QString GetStudentLocalPath() = 0;
    virtual QString GetStudentFileKey() const = 0;

protected:
    ~IQZBookPDF() = default;
};

class QZ_API IQZBookH5 : public IQZBook
{
public:
    virtual QString GetSourceUrl() const = 0;
    virtual QString GetControllerUrl() const = 0;
    // Decimal text.
    virtual QString GetPageCount() const = 0;
    virtual bool IsInfoSet() const = 0;

protected:
    ~IQZBookH5() = default;
};

class QZ_API IQZBookCreator
{
public:
    // False (nothing stored) for id 0 or an empty text.
    virtual bool Init(quint64 id, QString name, QString url) = 0;
    // A new book of the creator's kind from the stored values.
    virtual bool CreateBook(QSharedPointer<IQZBook>& out) = 0;

protected:
    ~IQZBookCreator() = default;
};

class QZ_API IQZBookPDFCreator : public IQZBookCreator
{
public:
    // False for an empty key; extra is not used.
    virtual bool SetFileKey(QString key, QString extra) = 0;

protected:
    ~IQZBookPDFCreator() = default;
};

class QZ_API IQZBookH5Creator : public IQZBookCreator
{
public:
    virtual bool SetH5Info(QString sourceUrl, QString controllerUrl, QString pageCount)
    {
        Q_UNUSED(sourceUrl)
        Q_UNUSED(controllerUrl)
        Q_UNUSED(pageCount)
        return true;
    }

protected:
    ~IQZBookH5Creator() = default;
};
