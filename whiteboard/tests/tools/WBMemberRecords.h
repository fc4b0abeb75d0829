#pragma once

// What the two one-member programs (wb-probe, the stroke-road bench's
// wb-road-member) both hand the room service and print: the one-to-one
// class's course as their command lines give it, the room descriptor's
// features, and their JSON lines on stdout.
//
// Threads: the GUI thread only.

#include "records/QZBook.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <memory>

namespace wbmember {

// One JSON line on stdout, flushed: the driving test reads it at once.
inline void Print(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// The one-to-one class as the command line gives it: the H5 page options,
// and a PDF book where the program places one.
class Course final : public QZCourse
{
public:
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return classId; }
    quint64 GetId() const override { return classId; }
    qint64 GetCourseId() const override { return static_cast<qint64>(classId); }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(0); }
    bool IsH5ClassRoom() const override { return h5; }
    int GetIntValue(unsigned key) const override { return key == 10003 ? role : 0; }
    quint64 GetInt64Value(unsigned key) const override
    {
        return key == 30001 ? student : key == 30002 ? teacher : 0;
    }
    QString GetStringValue(unsigned key) const override
    {
        return key == 23 ? page : key == 24 ? source : key == 25 ? pages : QString();
    }
    // The placed PDF book, else the course's own current book.
    IQZBook* GetCurrentBook(int kind) const override
    {
        return kind == QZ_BOOK_PDF && book != nullptr ? book.get() : QZCourse::GetCurrentBook(kind);
    }

    bool h5 = true;
    quint64 classId = 0;
    int role = -1;
    quint64 student = 0;
    quint64 teacher = 0;
    QString page;
    QString source;
    QString pages;
    std::unique_ptr<CQZPDFBook> book;
};

class Room final : public IQZRoom
{
public:
    bool GetFeatures(QString& out) override
    {
        out = QStringLiteral("1v1h5book");
        return true;
    }
};

} // namespace wbmember
