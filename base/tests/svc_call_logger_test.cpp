// The signalling call logger: while a logger exists, each call through the
// sub-class manager's proxy reaches the real manager unchanged and writes
// one line to the signalling log with its arguments, as the library dumps
// the record, secrets masked; without one the proxy forwards in silence.
#include "imora/SubClassRecords.h"
#include "log/LogManager.h"
#include "svc/LateImora.h"
#include "svc/SVCClassMgrLCLogger.h"
#include "svc/SVCLoggerManager.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RealManager final : public IClassMgrLC
{
public:
    QStringList calls;
    std::wstring chatText;
    int AddSink(IClassSinkLC*) override { return Note("AddSink", 0); }
    int RemoveSink(IClassSinkLC*) override { return Note("RemoveSink", 0); }
    int EnterSubClass(const SubClassEnter_C2S& data) override
    {
        return Note("EnterSubClass " + QString::number(data.classKey), 1);
    }
    int EnterSubClassComplete(const SubClassEnterComplete&) override
    {
        return Note("EnterSubClassComplete", 1);
    }
    int LeaveSubClass(const SubClassLeave_C2S&) override { return Note("LeaveSubClass", 1); }
    int SendSubClassChatMsg(const SubClassChatMsg& data) override
    {
        chatText = data.text;
        return Note("SendSubClassChatMsg", -1);
    }
    int SubClassGetCommSet(const SubClassGetCommSet_C2S&) override { return Note("SubClassGetCommSet", 1); }
    int SubClassSetCommSet(const SubClassSetCommSet_C2S&) override { return Note("SubClassSetCommSet", 1); }
    int SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S&) override
    {
        return Note("SubClassGetOnlineUserCount", 1);
    }

private:
    int Note(const QString& call, int result)
    {
        calls << call;
        return result;
    }
};

QStringList LoggerLines()
{
    LogManager::Flush();
    QFile file(LogManager::LogFilePath(LogManager::LOG_SVC));
    QStringList lines;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            if (line.contains(QLatin1String("SVCClassMgrLCLogger::"))) {
                lines << line;
            }
        }
    }
    return lines;
}

class CallLogger : public ::testing::Test
{
protected:
    void SetUp() override { LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_SVC}); }
    RealManager real;
    SVCClassMgrLCLogger proxy{&real, lateimora::Entry().ClassRequestText};
};

} // namespace

TEST_F(CallLogger, EachCallIsForwardedAndLoggedWithItsArgumentsSecretsMasked)
{
    const int before = LoggerLines().size();
    {
        SVCLoggerManager logger;
        ASSERT_TRUE(SVCLoggerManager::Installed());
        SubClassEnter_C2S enter;
        enter.context = 77;
        enter.classKey = 4400123;
        enter.subClassKeys = {5501, 5502};
        enter.nickName = L"Mia";
        enter.extraText = LR"({"token":"tk-93f1c2","seat":3})";
        EXPECT_EQ(proxy.EnterSubClass(enter), 1);
        SubClassChatMsg chat;
        chat.classKey = 4400123;
        chat.text = L"hello password=hunter2x";
        EXPECT_EQ(proxy.SendSubClassChatMsg(chat), -1);
        EXPECT_EQ(proxy.AddSink(nullptr), 0);
    }
    EXPECT_FALSE(SVCLoggerManager::Installed());
    // Forwarded unchanged: the secret reaches the server, not the log.
    EXPECT_EQ(real.calls, QStringList({"EnterSubClass 4400123", "SendSubClassChatMsg", "AddSink"}));
    EXPECT_EQ(real.chatText, L"hello password=hunter2x");

    const QStringList lines = LoggerLines().mid(before);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("SVCClassMgrLCLogger::EnterSubClass")) << lines[0].toStdString();
    for (const char* argument : {"context=77", "4400123", "5501", "5502", "Mia", "seat", "-> 1"}) {
        EXPECT_TRUE(lines[0].contains(QLatin1String(argument))) << argument << ": " << lines[0].toStdString();
    }
    EXPECT_TRUE(lines[1].contains("SVCClassMgrLCLogger::SendSubClassChatMsg")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("hello password=***")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("-> -1")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("SVCClassMgrLCLogger::AddSink")) << lines[2].toStdString();
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("tk-93f1c2") || line.contains("hunter2x")) << line.toStdString();
    }

    // With the logger gone the proxy a caller kept still forwards, silently.
    SubClassLeave_C2S leave;
    EXPECT_EQ(proxy.LeaveSubClass(leave), 1);
    EXPECT_EQ(real.calls.last(), "LeaveSubClass");
    EXPECT_EQ(LoggerLines().size(), before + 3);
}

TEST_F(CallLogger, TheGetterHandsOutNoProxyOfAMissingManager)
{
    // The proxy lives as long as the process: so does its manager here.
    static RealManager kept;
    SVCLoggerManager logger;
    EXPECT_EQ(SVCClassMgrLCLogger::For(nullptr, lateimora::Entry().ClassRequestText), nullptr);
    IClassMgrLC* first = SVCClassMgrLCLogger::For(&kept, lateimora::Entry().ClassRequestText);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, static_cast<IClassMgrLC*>(&kept));
    EXPECT_EQ(SVCClassMgrLCLogger::For(&kept, lateimora::Entry().ClassRequestText), first);
    first->AddSink(nullptr);
    EXPECT_EQ(kept.calls, QStringList({"AddSink"}));
}
