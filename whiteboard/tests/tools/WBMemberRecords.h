#pragma once

// What the two one-member programs (wb-probe, the stroke-road bench's
// wb-road-member) share: the one-to-one class's course as their command
// lines give it, the room descriptor's features, the sign-in at the
// back-end stand-in, their JSON lines on stdout and their commands on
// stdin.
//
// Threads: the GUI thread only.

#include "config/IniManager.h"
#include "records/IQZUser.h"
#include "records/QZBook.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"
#include "svc/SVCManager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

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

// The stand-in's signalling port as the client's LBS, with no fallbacks.
inline void UseStandIn(const QString& port)
{
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", port);
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");
}

// Starts the façade's sign-in as the seed account, proven by its sign-in
// token from TAVLO_PROBE_TOKEN (off the command line); false when it did
// not start.
inline bool SignIn(quint64 uid, const QString& nick, int roleStyle)
{
    const QJsonObject user{{"nickName", nick},
                           {"userImg", ""},
                           {"type", roleStyle == 1 ? "tea" : "stu"},
                           {"chatToken", qEnvironmentVariable("TAVLO_PROBE_TOKEN")},
                           {"relId", qint64(uid)},
                           {"roleStyle", roleStyle}};
    SVCManager* facade = SVCManager::GetInstance();
    return facade->GetEditableQZUser()->ParseUserInfo(user) && facade->LoginQZServer(false);
}

// The driving test's commands, one JSON object a line on stdin, each handed
// to run; the end of stdin ends the program.
class Commands : public QObject
{
public:
    explicit Commands(std::function<void(const QJsonObject&)> run)
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read), m_run(std::move(run))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
    }

private:
    void Read()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_buffer.append(chunk, int(n));
        int end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject command = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            m_run(command);
        }
    }

    QSocketNotifier m_notifier;
    std::function<void(const QJsonObject&)> m_run;
    QByteArray m_buffer;
};

} // namespace wbmember
