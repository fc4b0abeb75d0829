// The chat model between a recording room service and answering seams.
#pragma once

#include "config/IniManager.h"
#include "helpers/RoomRecords.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/ModelChatBase.h"
#include "utils/Tools.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace chattest {

constexpr int kStudent = 0;
constexpr int kTeacher = 1;
// Bit 56 is set above the number, so the value is 72057594037928937 and a mask to the low 56 bits
// leaves 1001. kTeacherUid has no bits up there and passes such a mask unchanged.
constexpr quint64 kSelfUid = (quint64(1) << 56) | 1001;
constexpr quint64 kTeacherUid = 4242;

inline QSharedPointer<CHAT_EDIT_VALUE> Text(const QString& text)
{
    auto p = QSharedPointer<CHAT_EDIT_VALUE>::create();
    p->strValue = text;
    return p;
}

inline QSharedPointer<CHAT_EDIT_VALUE> Picture(const QString& path)
{
    auto p = Text(path);
    // The path sits in strValue just as a text would; this flag alone tells the two kinds of piece
    // apart.
    p->bImage = 1;
    return p;
}

template <typename... Pieces> ChatEditValues List(Pieces... pieces)
{
    // The fold over the comma operator appends left to right, so the pieces keep the order of the
    // arguments; with no arguments the list stays empty.
    ChatEditValues values;
    (values.append(pieces), ...);
    return values;
}

// The picture folder of a member, with its trailing separator.
inline QString ImageFolder(quint64 uid)
{
    QString folder;
    IniManager::GetImageSaveFolder(uid, folder);
    return folder + "/";
}

// A member with right bits.
inline QSharedPointer<IQZRemoteUser> Member(quint64 uid, int role, quint32 bits, const QString& nick = {})
{
    auto* member = new TestMember(uid, role, nick);
    member->right = bits;
    return QSharedPointer<IQZRemoteUser>(member);
}

// The signed-in user with tokens: a student unless a test says otherwise.
struct ChatUser : TestUser
{
    ChatUser()
    {
        uid = kSelfUid;
        type = QStringLiteral("stu");
    }
};

using ChatContext = TestContext;

class RecordingText final : public IServiceQZRoomTextCtrl
{
public:
    // Both send methods append here, refused lines included, so the length counts attempts and not
    // accepted lines.
    QList<QPair<QString, QString>> sent;
    QList<QPair<quint64, bool>> textRights;
    QList<QPair<quint64, bool>> imageRights;
    // The answer of CheckSentTextRight. The EnableSend methods only log their calls and leave it
    // alone, so a test sets it by hand.
    quint32 right = 0;

    // Each line's number, from 1; 0 while refuse is set.
    quint32 SendTextMessage(QString text, QString font) override
    {
        sent.append({text, font});
        // A refusal does not use up a number: accept, refuse, accept returns 1, 0, 2.
        return refuse ? 0 : static_cast<quint32>(++lines);
    }
    bool refuse = false;
    int lines = 0;
    void SendTextMessage2(QString text, QString font) override { sent.append({text, font}); }
    void EnableSendText(USERID uid, bool enable) override { textRights.append({uid, enable}); }
    bool IsForbidAllUser() override { return false; }
    void HideUser(USERID, bool) override {}
    quint32 CheckSentTextRight() override { return right; }
    void EnableSendImage(USERID uid, bool enable) override { imageRights.append({uid, enable}); }
};

// One comm_chat_set call, its payload decoded.
struct PageCall
{
    QString name;
    QString json;
    QJsonObject Object() const { return QJsonDocument::fromJson(json.toUtf8()).object(); }
};

inline PageCall Decode(const QString& script)
{
    // comm_chat_set("name",[ ]"payload")
    const int nameEnd = script.indexOf('"', 15);
    // The name starts at index 15, right after the opening quote. For comm_chat_set("data","e30=")
    // nameEnd is 19 and the next quote is at 21, so the payload starts at 22; searching for the
    // quote also covers the form with a blank after the comma. Base64 has no quotes, so the last
    // one in the script closes the payload. Scripts of another shape are not detected.
    const int payloadStart = script.indexOf('"', nameEnd + 1) + 1;
    const QString payload = script.mid(payloadStart, script.lastIndexOf('"') - payloadStart);
    return {script.mid(15, nameEnd - 15), QString::fromUtf8(QByteArray::fromBase64(payload.toLatin1()))};
}

class RecordingModel final : public ModelChatBase
{
public:
    // The text control is borrowed, so it must outlive the model.
    RecordingModel(const RoomContext* context, bool check, RecordingText* text)
        : ModelChatBase(context, QString(), QStringLiteral("1v1"), check), m_text(text)
    {
    }

    QList<PageCall> calls;
    QStringList requests;
    QStringList notices;
    QStringList teacherTips;
    QStringList kickUrls;
    QStringList lineStates;
    int kickResult = 0;

    QStringList CallTexts() const
    {
        QStringList out;
        for (const PageCall& c : calls) {
            out << c.name + " " + c.json;
        }
        return out;
    }
    quint32 OwnBits() const { return OwnRights(); }

protected:
    void RequestCheckText(const QString& text, int id) override
    {
        // The text goes in last, so a "%1" or "%2" typed in it is not taken for a placeholder.
        requests << QStringLiteral("text %1 %2").arg(id).arg(text);
    }
    void RequestCheckPicture(const QString& path, int id) override
    {
        requests << QStringLiteral("picture %1 %2").arg(id).arg(path);
    }
    void RequestUpload(const QString& path, int id) override
    {
        requests << QStringLiteral("upload %1 %2").arg(id).arg(path);
    }
    void RequestKickOut(const QString& url) override { kickUrls << url; }
    IServiceQZRoomTextCtrl* TextCtrl() const override { return m_text; }
    int ForceUserLeaveRoom(quint64, quint64) override { return kickResult; }
    // The own lines' states ("chatSent") apart: sid and state, in order.
    void CallPage(const QString& script) override
    {
        const PageCall call = Decode(script);
        if (call.name == QLatin1String("chatSent")) {
            const QJsonObject o = call.Object();
            // A sid sent as a JSON number would read as an empty string here, so the entry shows
            // whether it went out as a string.
            lineStates << QStringLiteral("%1 %2").arg(o["sid"].toString()).arg(o["state"].toInt());
            return;
        }
        calls << call;
    }
    void CallPageTypeContext(const QString& type, const QString& context) override
    {
        // The context is kept as it came, without the base64 step that CallPage needs.
        calls << PageCall{type, context};
    }
    void NotifyView(bool fromOther, const QString& preview) override
    {
        notices << QStringLiteral("%1 %2").arg(fromOther ? "true" : "false", preview);
    }
    void ShowMessageTipWindow(const QString& text, const QString& name, int) override
    {
        teacherTips << text + " " + name;
    }

private:
    RecordingText* m_text = nullptr;
};

class ChatModelTest : public ::testing::Test
{
protected:
    void Make(int roleStyle, bool check)
    {
        // The model goes before the context and the text control, as it was built on pointers to
        // both. A second Make in one test thus starts with empty records and line numbers from 1,
        // while other changes to user and course stay.
        model.reset();
        context.reset();
        text = RecordingText();
        user.roleStyle = roleStyle;
        course.int64s[30002] = kTeacherUid;
        context = std::make_unique<ChatContext>(&course, &user);
        model = std::make_unique<RecordingModel>(context.get(), check, &text);
    }

    // A real PNG in the user's picture folder, named by the MD5 of its bytes.
    QString PictureFile(int seed = 1)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        // The seed sets only the red part, which repeats after 32 steps: seeds 1 and 33 both give
        // 40, hence the same bytes and the same file name.
        image.fill(QColor(seed * 40 % 256, 10, 20));
        const QString temp = ImageFolder(kSelfUid) + "tmp.png";
        image.save(temp);
        const QString path = ImageFolder(kSelfUid) + Tools::GetFileMd5Value(temp) + ".png";
        // QFile::rename does not overwrite, so a file left by an earlier call with the same seed
        // has to go first.
        QFile::remove(path);
        QFile::rename(temp, path);
        return path;
    }

    // Members are destroyed in reverse order, so the model goes first, then the context, and only
    // then what they point to. Keep this order.
    ChatUser user;
    TestCourse course;
    RecordingText text;
    std::unique_ptr<ChatContext> context;
    std::unique_ptr<RecordingModel> model;
};

} // namespace chattest
