// The classroom sink's senders: chat, rights and the quality reports (the
// board's page lines are SinkBoard's).

#include "BoardChatCommands.h"
#include "SinkLinks.h"
#include "SinkManager.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/SessionRecords.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "utils/TimeUtils.h"

#include <algorithm>
#include <atomic>

namespace {

// CheckSentTextRight's answers: this one when the member carries the class's bit 0x10000000, the
// next when only the member's own bit 0x01 is set. Zero means that the text may go.
constexpr quint32 kTextClosedForClass = 0x802A0001u;
constexpr quint32 kTextForbiddenForUser = 0x802A0002u;
constexpr quint32 kClassTextClosed = 0x10000000u;
// The top of the line numbers. SendTextMessage hands out 1 to 0x3FFFFFFF, which leaves 0 free to
// mean "refused".
constexpr quint32 kLineNumbers = 0x3FFFFFFFu;

QString TrueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Per mille, 0 to 1000.
quint32 PerMille(double rate)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, gives 0
    // along with zero and negative rates.
    if (!(rate > 0)) {
        return 0;
    }
    // The bound is checked on the double, before the cast, because converting a double that does
    // not fit the integer is undefined. The cast drops the fraction: 0.0257 gives 25.7 and so 25,
    // while 1.5 is held at 1000.
    const double scaled = rate * 1000;
    return scaled >= 1000 ? 1000u : static_cast<quint32>(scaled);
}

} // namespace

// Returns the line's number, or 0 when the right is missing. A number says only that the line was
// taken on: the step on the sink's thread checks again and can still drop it.
quint32 SinkManager::SendTextMessage(QString text, QString fontOption)
{
    if (CheckSentTextRight() != 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("user no power send text"));
        return 0;
    }
    // Numbers of the process's lines, clear of the history mark and of the
    // class manager's probes.
    static std::atomic<quint32> s_lines{0};
    const quint32 line = (s_lines.fetch_add(1) % kLineNumbers) + 1;
    if (!OnSinkThread()) {
        // The number is drawn before the hand-over, so the caller has it at once. The strings are
        // captured by value and do not hang on this call's parameters.
        Run("SendTextMessage_Sync",
            [this, text, fontOption, line] { SendTextMessage_Sync(text, fontOption, line); });
        return line;
    }
    SendTextMessage_Sync(text, fontOption, line);
    return line;
}

void SinkManager::SendTextMessage_Sync(const QString& text, const QString& fontOption, quint32 line)
{
    // Asked again here because the member's rights change on the sink's thread and may have done
    // so since the caller's check.
    if (CheckSentTextRight() != 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("user no power send text"));
        return;
    }
    SendPermittedText(text, fontOption, line);
}

// Gives a line a send time that, together with its text, is not among the recent own lines. The
// same text sent three times in second 100 gets 100, 101 and 102; another text in that second
// keeps 100. The list is not locked here, so calls must not overlap.
qint64 SinkManager::OwnLineTime(const std::wstring& text)
{
    // Far more than one member types within the seconds a key can clash.
    constexpr size_t kRecentKept = 200;
    qint64 at = TimeUtils::GetInstance()->GetCurrentCRTSecond();
    const auto taken = [this, &text](qint64 sec) {
        return std::find(m_recentOwnLines.begin(), m_recentOwnLines.end(), std::make_pair(sec, text)) !=
               m_recentOwnLines.end();
    };
    // Ends after at most as many steps as there are kept lines, since each step passes one taken
    // second. The time can thus run a little ahead of the clock.
    while (taken(at)) {
        ++at;
    }
    m_recentOwnLines.emplace_back(at, text);
    // One line is added per call, so dropping a single oldest one is enough to hold the list at
    // 200.
    if (m_recentOwnLines.size() > kRecentKept) {
        m_recentOwnLines.pop_front();
    }
    return at;
}

// Sends without asking for the chat right; that check belongs to the caller. Without a class
// manager the line is logged and dropped, and the number already given out is not taken back.
void SinkManager::SendClassChatLine(const QString& text, const QString& fontOption, quint32 line)
{
    if (!m_pClassMgr.IsLinked()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Error] no class manager, line %1 not sent").arg(line));
        return;
    }
    ClassChatMsg data;
    data.context = line;
    data.senderId = m_pUser != nullptr ? static_cast<int64_t>(m_pUser->GetUID()) : 0;
    data.classId = m_pCourse != nullptr ? static_cast<int64_t>(m_cid) : 0;
    // The names mislead: chatText carries the font options and dataText the words typed.
    // SendTextMessage2_Sync fills them the same way.
    data.chatText = fontOption.toStdWString();
    data.dataText = text.toStdWString();
    // Must follow the filling of dataText, which is half of the key that OwnLineTime looks up.
    data.sendTimeSec = OwnLineTime(data.dataText);
    // The lambda holds data by reference, so it has to run before this function returns.
    m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.SendChatMsg(&data); });
}

// Unlike SendTextMessage it gives the caller no line number, so a refusal shows only in the log.
void SinkManager::SendTextMessage2(QString text, QString fontOption)
{
    if (!OnSinkThread()) {
        Run("SendTextMessage2_Sync", [this, text, fontOption] { SendTextMessage2_Sync(text, fontOption); });
        return;
    }
    SendTextMessage2_Sync(text, fontOption);
}

void SinkManager::SendTextMessage2_Sync(const QString& text, const QString& fontOption)
{
    if (!m_pClassMgr.IsLinked()) {
        return;
    }
    // A picture's notice or any other line of the member's is chat, and
    // needs the same right as the text; the board's page and scroll lines
    // are not chat and go whatever the chat right.
    if (!BoardChatCommands::IsBoardLine(text) && CheckSentTextRight() != 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("user no power send text"));
        return;
    }
    // No context is set, as this path has no line number, and the time below is the plain clock
    // second: two equal texts within one second carry the same time here.
    ClassChatMsg data;
    data.senderId = m_pUser != nullptr ? static_cast<int64_t>(m_pUser->GetUID()) : 0;
    data.classId = m_pCourse != nullptr ? static_cast<int64_t>(m_cid) : 0;
    data.sendTimeSec = TimeUtils::GetInstance()->GetCurrentCRTSecond();
    data.chatText = fontOption.toStdWString();
    data.dataText = text.toStdWString();
    m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.SendChatMsg(&data); });
}

// The message carries the member's whole right byte, not a change to it. The callers here
// therefore merge the bits to keep from RightOf first, and they check the link and the thread,
// which this method does not.
void SinkManager::SendUserRight(USERID uid, quint8 right)
{
    ChangeUserRight_C2S data;
    data.classId = m_pCourse != nullptr ? static_cast<int64_t>(m_cid) : 0;
    data.uid_ = static_cast<int64_t>(uid);
    data.right_ = right;
    data.value = 0;
    m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.ChangeUserRight(&data); });
}

// A uid of 0 means the whole class and goes out as the switch word; any other uid goes out as that
// member's right byte. Off the sink's thread the method posts itself and does its work on the
// second pass.
void SinkManager::EnableSendText(USERID uid, bool enable)
{
    if (!OnSinkThread()) {
        Run("EnableSendText", [this, uid, enable] { EnableSendText(uid, enable); });
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("uid=%1, bEnable=%2").arg(uid).arg(TrueFalse(enable)));
    if (!m_pClassMgr.IsLinked()) {
        return;
    }
    if (uid == 0) {
        ClassCommSet data;
        data.classId = m_pCourse != nullptr ? static_cast<int64_t>(m_cid) : 0;
        // Bit 0x10 of the switch word closes the text, so enabling clears it: 0x13 becomes 0x03,
        // and disabling turns 0x03 back into 0x13. Only the request is sent; the word kept in
        // m_members is not touched here.
        data.set_ = enable ? (m_members.CommSet() & ~0x10) : (m_members.CommSet() | 0x10);
        m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.SetCommSet(&data); });
        QZ_LOG(LogLevel::Plain, QStringLiteral("ClassCommSet uid=%1, set_=%2").arg(uid).arg(data.set_));
        return;
    }
    // Bit 0x01 forbids the text and the other four low bits are kept: enabling turns 0x09 into
    // 0x08, disabling turns 0x08 into 0x09. The mask also drops the class's bit 0x10000000, which
    // is no part of the byte. A member not listed has right 0, so only the new bit is sent.
    const quint8 right =
        static_cast<quint8>((enable ? 0 : 0x01) | (m_members.RightOf(uid) & (0x02 | 0x04 | 0x08 | 0x10)));
    SendUserRight(uid, right);
    QZ_LOG(LogLevel::Plain, QStringLiteral("ChangeUserRight_C2S uid=%1, right_=%2").arg(uid).arg(right));
}

void SinkManager::HideUser(USERID uid, bool hide)
{
    if (!OnSinkThread()) {
        Run("HideUser", [this, uid, hide] { HideUser(uid, hide); });
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("HideUser uid=%1, bHide=%2").arg(uid).arg(TrueFalse(hide)));
    // Stays 0 when there is no link or the uid is 0. The closing log line is written then too, so
    // a logged 0 can also mean that no request went out.
    quint8 right = 0;
    if (m_pClassMgr.IsLinked() && uid != 0) {
        // Here a set bit means the thing asked for, hidden, so the choice is not inverted as it is
        // for text and images: hiding turns 0x11 into 0x19.
        right =
            static_cast<quint8>((hide ? 0x08 : 0) | (m_members.RightOf(uid) & (0x01 | 0x02 | 0x04 | 0x10)));
        SendUserRight(uid, right);
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("ChangeUserRight_C2S data.uid_=%1, data.right_=%2").arg(uid).arg(right));
}

void SinkManager::EnableSendImage(USERID uid, bool enable)
{
    if (!OnSinkThread()) {
        Run("EnableSendImage", [this, uid, enable] { EnableSendImage(uid, enable); });
        return;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("EnableSendImage uid=%1, bEnable=%2").arg(uid).arg(TrueFalse(enable)));
    quint8 right = 0;
    if (m_pClassMgr.IsLinked() && uid != 0) {
        // In a member's right byte 0x10 forbids images, whereas in the class's switch word the
        // same value closes the text. Disabling turns 0x01 into 0x11.
        right =
            static_cast<quint8>((enable ? 0 : 0x10) | (m_members.RightOf(uid) & (0x01 | 0x02 | 0x04 | 0x08)));
        SendUserRight(uid, right);
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("ChangeUserRight_C2S uid=%1, right_=%2").arg(uid).arg(right));
}

// Tells whether the room's own user may send text, 0 meaning yes. The exemptions come first, so
// the right bits count only for a student without the user value below.
quint32 SinkManager::CheckSentTextRight()
{
    const int role = EffectiveRole();
    if (m_pUser != nullptr && m_pUser->GetIntValue(4) != 0) {
        return 0;
    }
    if (!roles::IsStudentRole(role)) {
        return 0;
    }
    // A student who is not in the member list has right 0 and so passes both checks.
    const quint32 right = m_pUser != nullptr ? m_members.RightOf(m_pUser->GetUID()) : 0;
    // Tested before the member's own bit: when both are set, the answer is that the class is
    // closed.
    if ((right & kClassTextClosed) != 0) {
        return kTextClosedForClass;
    }
    if ((right & 0x01) != 0) {
        return kTextForbiddenForUser;
    }
    return 0;
}

bool SinkManager::IsForbidAllUser()
{
    // Reads only the bit on the user's own list entry and does not ask the role, so it can be true
    // for a user whom CheckSentTextRight lets send.
    return m_pUser != nullptr && (m_members.RightOf(m_pUser->GetUID()) & kClassTextClosed) != 0;
}

void SinkManager::SVCReportAVQualityData(int rtt, int p2pRtt, double lossRate)
{
    if (!OnSinkThread()) {
        Run("SVCReportAVQualityData",
            [this, rtt, p2pRtt, lossRate] { SVCReportAVQualityData(rtt, p2pRtt, lossRate); });
        return;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("nRTT=%1, nP2PRTT=%2, fLossRate=%3").arg(rtt).arg(p2pRtt).arg(lossRate, 0, 'g', 6));
    // With fewer than two members listed nothing is reported; the media manager is needed for the
    // engine type below.
    if (m_members.GetCount() < 2 || !m_pClassMgr.IsLinked() || m_pMediaManager == nullptr) {
        return;
    }
    ClassAVQualityData data;
    data.classId = static_cast<int64_t>(m_cid);
    data.p2pRtt = p2pRtt;
    data.rtt = rtt;
    data.lossPerMille = static_cast<int32_t>(PerMille(lossRate));
    data.avEngineType = m_pMediaManager->GetCurrentSDK();
    m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.ReportAVQualityData(&data); });
}

void SinkManager::SVCReportDotData(int rtt, int p2pRtt, double lossRate, double lossUp, double lossDown)
{
    if (!OnSinkThread()) {
        Run("SVCReportDotData", [this, rtt, p2pRtt, lossRate, lossUp, lossDown] {
            SVCReportDotData(rtt, p2pRtt, lossRate, lossUp, lossDown);
        });
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("nRTT=%1, nP2PRTT=%2, fLossRate=%3, fLossUp=%4, fLossDown=%5")
                                .arg(rtt)
                                .arg(p2pRtt)
                                .arg(lossRate, 0, 'g', 6)
                                .arg(lossUp, 0, 'g', 6)
                                .arg(lossDown, 0, 'g', 6));
    if (m_members.GetCount() < 2 || m_pCourse == nullptr) {
        return;
    }
    // Only these course styles report the dot data; any other ends here, after the log line.
    switch (int(m_pCourse->GetCourseStyle())) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 9:
    case 16:
        break;
    default:
        return;
    }
    IConnectMgr* connect = SinkLinks::ConnectMgr();
    if (connect == nullptr || m_pMediaManager == nullptr) {
        return;
    }
    UserDotData2_C2S data;
    // The engine number sits in the high four bits with the low four at zero: 3 gives 0x30.
    data.kind = static_cast<uint8_t>((int(m_pMediaManager->GetCurrentSDK()) << 4) & 0xFF);
    data.id = static_cast<int64_t>(m_cid);
    data.value1 = p2pRtt;
    data.value2 = rtt;
    data.value3 = static_cast<int32_t>(PerMille(lossRate));
    // Unlike value3, the two directions are not scaled to per mille: 12.9 is sent as 12, and a
    // negative value or NaN as 0.
    data.value4 = lossUp > 0 ? static_cast<int32_t>(static_cast<quint32>(lossUp)) : 0;
    data.value5 = lossDown > 0 ? static_cast<int32_t>(static_cast<quint32>(lossDown)) : 0;
    connect->SendUserDotData2(&data);
}
