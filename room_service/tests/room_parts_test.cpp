/*
 * Runs each call of a room's part handles through a table and compares the answer, the room's log
 * lines and what reaches the sink. Each row of the table holds the expectations for two
 * situations: no sink, and a recording sink. The test plays a row first on a room that was never
 * initialised, then on a live one, and plays the whole table again once the live room is
 * destroyed. The fixture's log, call recorder and last sink are shared by the rows, so they are
 * marked, emptied or set around each call.
 */
#include "helpers/RoomFixture.h"

namespace {

// Neither of these two texts holds a "|", so Qualified puts the row's own name in front of them. E
// is an entry line with nothing after the level.
const QString S = QStringLiteral("[Info] sink_manager_ null");
const QString E = QStringLiteral("[Info] ");
// The sink's code for a class closed to chat.
constexpr quint32 kClosed = 0x802A0001u;

QString B(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// The five part handles of one room, taken once and kept.
struct Parts
{
    // The handles are taken here and the room itself is not stored, so a Parts can be called after
    // its room is destroyed. The last pass of the test depends on that.
    explicit Parts(IServiceQZRoom& r)
        : users(r.Users()), hands(r.Hands()), text(r.Text()), subClass(r.SubClassText()), board(r.Board())
    {
    }
    RoomPart<IServiceQZRoomUsersCtrl2> users;
    RoomPart<IServiceQZRoomHandsCtrl> hands;
    RoomPart<IServiceQZRoomTextCtrl> text;
    RoomPart<IServiceQZSubClassRoomTextCtrl> subClass;
    RoomPart<IServiceQZRoomWBControl> board;
};

// One call through a handle (rendering its result): the room's entry lines,
// its lines and answer without a sink; with a recording sink that answers
// textRight to CheckSentTextRight, what the sink gets, the room's lines
// after the entry and the answer. A line without "|" is the row's own
// operation's.
struct PartOp
{
    // Serves both as the method name in the expected log lines and as the trace text. It need not
    // be unique: SendTextMessage has one row for an allowed send and one for a refused send.
    const char* name;
    std::function<QString(const Parts&)> call;
    // Expected with and without a sink; empty for calls such as GetUser that log nothing on entry.
    QStringList entry;
    // Empty for the sub-class rows. For SendTextMessage it holds only the null line, so a missing
    // sink is noticed before the right is asked.
    QStringList absentTail;
    QString absentResult;
    // Copied to the sink before the call with a sink. With 0 a SendTextMessage is passed on; with
    // kClosed only the check reaches the sink and the text is dropped.
    quint32 textRight;
    QStringList forwarded;
    // Follows the entry in order. The refused send expects the line of CheckSentTextRight with
    // 2150236161, which is kClosed in decimal, and then its own line about the missing power.
    QStringList presentTail;
    QString presentResult;
};

// Builds the full log lines for a row. "[Info] " under GetCount becomes
// "ServiceQZRoom::GetCount|[Info] ", while "CheckSentTextRight|[Info] return 0" already names its
// method and only gets the class in front. A row's own line must therefore never contain a "|".
QStringList Qualified(const char* name, const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines) {
        out << (l.contains('|') ? "ServiceQZRoom::" + l
                                : QStringLiteral("ServiceQZRoom::%1|%2").arg(name, l));
    }
    return out;
}

// The rows don't depend on each other's order, as the test resets the shared records around each
// one. Two ids have the top bit set to pin their signedness: KickUserLogOut must print
// 0x8000000000000005 as -9223372036854775803, and EnableSendImage must print 0x8000000000000001 as
// 9223372036854775809.
std::vector<PartOp> PartOps()
{
    using Users = QSharedPointer<IQZRemoteUserList>;
    return {
        // Users.
        {"GetCount",
         [](const Parts& p) { return QString::number(p.users->GetCount()); },
         {E},
         {S},
         "0",
         0,
         {"GetCount()"},
         {},
         "4"},
        {"GetUser",
         [](const Parts& p) {
             QSharedPointer<IQZRemoteUser> u;
             // Only the returned flag is compared; the user handed back through u is not looked
             // at.
             return B(p.users->GetUser(1, u));
         },
         {},
         {S},
         "false",
         0,
         {"GetUser(1)"},
         {},
         "true"},
        {"FindUser",
         [](const Parts& p) {
             QSharedPointer<IQZRemoteUser> u;
             return B(p.users->FindUser(8, u));
         },
         {},
         {S},
         "false",
         0,
         {"FindUser(8)"},
         {},
         "true"},
        {"GetAllUsers",
         [](const Parts& p) {
             Users l;
             // The comma operator makes the call and then yields an empty string, so a call
             // without a rendered answer fits the common signature. Such rows are checked by their
             // log lines and forwarded calls alone.
             return p.users->GetAllUsers(l), QString();
         },
         {},
         {S},
         "",
         0,
         {"GetAllUsers()"},
         {},
         ""},
        {"KickUserLogOut",
         [](const Parts& p) { return p.users->KickUserLogOut(qint64(0x8000000000000005ull)), QString(); },
         {"(uID=-9223372036854775803)"},
         {S},
         "",
         0,
         {"KickUserLogOut(-9223372036854775803)"},
         {},
         ""},
        // Hands.
        {"SetHandState",
         [](const Parts& p) { return p.hands->SetHandState(HAND_STATE_RAISED, 8), QString(); },
         {"(eState=1,uid=8)"},
         {S},
         "",
         0,
         {"SetHandState(1,8)"},
         {},
         ""},
        {"GetHandState",
         [](const Parts& p) { return QString::number(p.hands->GetHandState()); },
         {E},
         {S},
         "0",
         0,
         {"GetHandState()"},
         {},
         "2"},
        {"GetHandupUserList",
         [](const Parts& p) {
             Users l;
             return p.hands->GetHandupUserList(l), QString();
         },
         {E},
         {S},
         "",
         0,
         {"GetHandupUserList()"},
         {},
         ""},
        {"GetOnMicUserList",
         [](const Parts& p) {
             Users l;
             return p.hands->GetOnMicUserList(l), QString();
         },
         {E},
         {S},
         "",
         0,
         {"GetOnMicUserList()"},
         {},
         ""},
        // Text: the room asks the right before it sends; the second send
        // asks none.
        {"SendTextMessage",
         [](const Parts& p) { return p.text->SendTextMessage("hi", "f"), QString(); },
         {"(lpwsText=hi,lpwsFontOption=f)"},
         {S},
         "",
         0,
         {"CheckSentTextRight()", "SendTextMessage(hi,f)"},
         {"CheckSentTextRight|[Info] return 0"},
         ""},
        {"SendTextMessage",
         [](const Parts& p) { return p.text->SendTextMessage("no", "f"), QString(); },
         {"(lpwsText=no,lpwsFontOption=f)"},
         {S},
         "",
         kClosed,
         {"CheckSentTextRight()"},
         {"CheckSentTextRight|[Info] return 2150236161", "[Info] user no power send text"},
         ""},
        {"SendTextMessage2",
         [](const Parts& p) { return p.text->SendTextMessage2("hi", "f"), QString(); },
         {"(lpwsText=hi,lpwsFontOption=f)"},
         {S},
         "",
         kClosed,
         {"SendTextMessage2(hi,f)"},
         {},
         ""},
        {"EnableSendText",
         [](const Parts& p) { return p.text->EnableSendText(0, false), QString(); },
         {"(uid=0,bEnable=0)"},
         {S},
         "",
         0,
         {"EnableSendText(0,false)"},
         {},
         ""},
        {"IsForbidAllUser",
         [](const Parts& p) { return B(p.text->IsForbidAllUser()); },
         {E},
         {S},
         "false",
         0,
         {"IsForbidAllUser()"},
         {},
         "true"},
        {"HideUser",
         [](const Parts& p) { return p.text->HideUser(8, true), QString(); },
         {"(uid=8,bHide=1)"},
         {S},
         "",
         0,
         {"HideUser(8,true)"},
         {},
         ""},
        {"CheckSentTextRight",
         [](const Parts& p) { return QString::number(p.text->CheckSentTextRight()); },
         {},
         {S},
         "0",
         7,
         {"CheckSentTextRight()"},
         {"[Info] return 7"},
         "7"},
        {"EnableSendImage",
         [](const Parts& p) { return p.text->EnableSendImage(0x8000000000000001ull, true), QString(); },
         {"(uid=9223372036854775809,bEnable=1)"},
         {S},
         "",
         0,
         {"EnableSendImage(9223372036854775809,true)"},
         {},
         ""},
        // Sub-class text: no line of a missing sink.
        {"IsForbidCurUser",
         [](const Parts& p) { return B(p.subClass->IsForbidCurUser()); },
         {E},
         {},
         "false",
         0,
         {"IsForbidCurUser()"},
         {},
         "true"},
        {"IsRoomForbidAllUser",
         [](const Parts& p) { return B(p.subClass->IsRoomForbidAllUser()); },
         {E},
         {},
         "false",
         0,
         {"IsRoomForbidAllUser()"},
         {},
         "true"},
        {"IsSubClassRoomForbidAllUser",
         [](const Parts& p) { return B(p.subClass->IsSubClassRoomForbidAllUser()); },
         {E},
         {},
         "false",
         0,
         {"IsSubClassRoomForbidAllUser()"},
         {},
         "true"},
        // Board.
        {"ChangeWBPage",
         [](const Parts& p) { return p.board->ChangeWBPage(2, 9), QString(); },
         {E},
         {S},
         "",
         0,
         {"ChangeWBPage(2,9)"},
         {},
         ""},
        {"ChangeWBScrollPos",
         [](const Parts& p) { return p.board->ChangeWBScrollPos(EWBScrollType(1), 1, 2, 3, 4), QString(); },
         {E},
         {S},
         "",
         0,
         {"ChangeWBScrollPos(1,1,2,3,4)"},
         {},
         ""},
    };
}

using RoomParts_ = RoomFixture;

// Every call through a part handle is the room's: its lines come first,
// then the sink's part, or the room's answer for a missing sink (before
// InitQZRoom, and through a handle kept past the room).
TEST_F(RoomParts_, EveryPartCallWritesTheRoomsLinesBeforeTheSinkOrItsAbsence)
{
    FakeCourse course(1, 4);
    // Stays without InitQZRoom for the whole test, so its handles have no sink to reach.
    ServiceQZRoom never;
    // Held by pointer so that it can be destroyed halfway, while the handles in kept live on.
    auto room = std::make_unique<ServiceQZRoom>();
    room->InitQZRoom(&user, &course, &roomDescriptor);
    // Must stop the test here, because the loop writes through lastSink.
    ASSERT_NE(lastSink, nullptr);
    const Parts absent(never);
    const Parts kept(*room);
    // Drops what the setup recorded, so that the first row starts from an empty recorder.
    calls.Take();
    // Shared by the never initialised room and the destroyed one, which must behave alike: the
    // default answer, the entry and absence lines, and nothing forwarded.
    auto expectAbsent = [this](const PartOp& op, const Parts& parts) {
        log.Mark();
        EXPECT_EQ(op.call(parts), op.absentResult);
        EXPECT_EQ(log.Since(), Qualified(op.name, op.entry + op.absentTail));
        EXPECT_TRUE(calls.Take().isEmpty());
    };
    for (const PartOp& op : PartOps()) {
        SCOPED_TRACE(op.name);
        expectAbsent(op, absent);
        // Has to be set before the call, since SendTextMessage asks for it while it runs. Each row
        // sets it anew, so the refusal of one row doesn't leak into the next.
        lastSink->textRight = op.textRight;
        log.Mark();
        EXPECT_EQ(op.call(kept), op.presentResult);
        EXPECT_EQ(log.Since(), Qualified(op.name, op.entry + op.presentTail));
        // Taking the calls also empties the recorder, which the next row's check for no forwarded
        // calls relies on.
        EXPECT_EQ(calls.Take(), op.forwarded);
    }

    room.reset();
    // The second pass needs the room's end to be complete, so a timeout stops the test here. The
    // calls recorded on the way are dropped after it.
    ASSERT_TRUE(FinishRoomEnds(20000));
    calls.Take();
    for (const PartOp& op : PartOps()) {
        SCOPED_TRACE(std::string("kept past the room: ") + op.name);
        // The same handles that reached the sink in the first loop must now give the answers for a
        // missing sink. lastSink is not touched any more from here on.
        expectAbsent(op, kept);
    }
}

} // namespace
