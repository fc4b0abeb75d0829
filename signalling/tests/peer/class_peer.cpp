// A class member for the loopback tests: the signalling library signed in to
// the back-end stand-in, in one class. Requests come as JSON lines on stdin
// ({"op": ...}); every class callback goes out as one JSON line on stdout
// ({"event": name, ...}), as do "ready" once the class is entered and
// "error" when something on the way fails.
//
// Besides the named operations, {"op": "call", "slot": name, "fields": [...]}
// fills the slot's request record from the values in body order (counts
// included, 64-bit values as decimal text, nested records as arrays) and
// calls the class, sub-class or connection manager's slot of that name; the
// callbacks that have no named fields below print their record in the
// positional form of the message dump: {"event", "context", "record": {"K1",
// ...}}.
//
//   imora_class_peer --port N --uid U --class C
//   (the member's sign-in token in TAVLO_PROBE_TOKEN)

#include "codec/MsgDump.h"
#include "helpers/QtTestDispatcher.h"
#include "imora/BusinessManagers.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassManagers.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/FTransMgr.h"
#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"
#include "imora/SessionRecords.h"
#include "imora/SinkRegistration.h"
#include "imora/SubClassRecords.h"
#include "imora/TransactSvc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex g_outLock;

void Emit(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::lock_guard<std::mutex> guard(g_outLock);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString Text(const std::wstring& w)
{
    return QString::fromStdWString(w);
}
std::wstring Wide(const QJsonValue& v)
{
    return v.toString().toStdWString();
}
qint64 Id(const QJsonValue& v)
{
    return static_cast<qint64>(v.toDouble());
}
QString Num(int64_t v)
{
    return QString::number(v);
}

QJsonObject Event(const char* name, const CSvcDataBase* record)
{
    QJsonObject out;
    out["event"] = name;
    out["context"] = static_cast<qint64>(record->context);
    return out;
}

QJsonArray Entries(const std::vector<KeyValueEx>& items)
{
    QJsonArray out;
    for (const auto& item : items) {
        out.append(
            QJsonObject{{"key", Text(item.key)}, {"value", Text(item.value)}, {"owner", Num(item.ownerId)}});
    }
    return out;
}

// The callback's record in the message dump's positional form.
template <class R> int Dump(const char* name, const R& record)
{
    QJsonObject e;
    e["event"] = name;
    e["context"] = static_cast<qint64>(record.context);
    const std::string text = imora::DumpRecordText(imora::LayoutOf<R>(), &record);
    e["record"] = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    Emit(e);
    return 0;
}

uint64_t Raw(const QJsonValue& v)
{
    if (v.isString()) {
        const QString text = v.toString();
        return text.startsWith('-') ? static_cast<uint64_t>(text.toLongLong()) : text.toULongLong();
    }
    return static_cast<uint64_t>(static_cast<qint64>(v.toDouble()));
}

// Fills a declared record from its body values in order; false when the
// values do not match the declaration.
bool Fill(const imora::RecordLayout& layout, void* record, const QJsonArray& values)
{
    int i = 0;
    for (const auto& f : layout.fields) {
        if (f->shape == imora::Shape::Fixed || f->shape == imora::Shape::Count || f->sizeCount) {
            continue;
        }
        if (i >= values.size()) {
            return false;
        }
        const QJsonValue v = values[i++];
        const QJsonArray list = v.toArray();
        switch (f->shape) {
        case imora::Shape::Number:
            f->setNumber(record, Raw(v));
            break;
        case imora::Shape::String: {
            const QByteArray bytes = v.toString().toUtf8();
            f->setText(record, bytes.constData(), static_cast<size_t>(bytes.size()));
            break;
        }
        case imora::Shape::Record:
            if (!Fill(*f->subLayout(), f->sub(record), list)) {
                return false;
            }
            break;
        case imora::Shape::NumberVector:
            f->resize(record, static_cast<size_t>(list.size()));
            for (int k = 0; k < list.size(); ++k) {
                const uint64_t raw = Raw(list[k]);
                std::memcpy(static_cast<char*>(f->data(record)) + k * f->storageWidth, &raw, f->storageWidth);
            }
            break;
        case imora::Shape::StringVector:
            f->resize(record, static_cast<size_t>(list.size()));
            for (int k = 0; k < list.size(); ++k) {
                const QByteArray bytes = list[k].toString().toUtf8();
                f->setElemText(record, static_cast<size_t>(k), bytes.constData(),
                               static_cast<size_t>(bytes.size()));
            }
            break;
        case imora::Shape::RecordVector:
            f->resize(record, static_cast<size_t>(list.size()));
            for (int k = 0; k < list.size(); ++k) {
                if (!Fill(*f->subLayout(), f->elem(record, static_cast<size_t>(k)), list[k].toArray())) {
                    return false;
                }
            }
            break;
        default:
            return false;
        }
    }
    return i == values.size();
}

using SlotCall = std::function<bool(const QJsonArray&)>;

// A slot of a manager that takes its request record by pointer or by
// reference.
template <class M, class R> SlotCall Slot(M* mgr, int (M::*slot)(const R*))
{
    return [mgr, slot](const QJsonArray& fields) {
        R request{};
        if (!Fill(imora::LayoutOf<R>(), &request, fields)) {
            return false;
        }
        (mgr->*slot)(&request);
        return true;
    };
}
template <class M, class R> SlotCall Slot(M* mgr, int (M::*slot)(const R&))
{
    return [mgr, slot](const QJsonArray& fields) {
        R request{};
        if (!Fill(imora::LayoutOf<R>(), &request, fields)) {
            return false;
        }
        (mgr->*slot)(request);
        return true;
    };
}

std::map<QString, SlotCall> Slots(IClassMgr* mgr, IClassMgrLC* lc, IConnectMgr* connect)
{
#define CLASS_SLOT(name)                                                                                     \
    {                                                                                                        \
#name, Slot(mgr, &IClassMgr::name)                                                                   \
    }
#define LC_SLOT(name)                                                                                        \
    {                                                                                                        \
#name, Slot(lc, &IClassMgrLC::name)                                                                  \
    }
    return {
        CLASS_SLOT(UserDeviceStatusChange),
        CLASS_SLOT(ChangeUserRight),
        CLASS_SLOT(ReportWallStatData),
        CLASS_SLOT(ReportRBIData),
        CLASS_SLOT(GetUserStar),
        CLASS_SLOT(ModifyUserName),
        CLASS_SLOT(RequestExpCourse),
        CLASS_SLOT(ResponseExpCourse),
        CLASS_SLOT(HangupExpCourse),
        CLASS_SLOT(ChangeExpCourseStatus),
        CLASS_SLOT(GetClassSDKRoomID),
        CLASS_SLOT(SetSDKRoomIDs),
        CLASS_SLOT(SetAVSDKRatio),
        CLASS_SLOT(GetAVSDKRatio),
        CLASS_SLOT(GetAVSDKType),
        CLASS_SLOT(ConfirmAVSDKList),
        CLASS_SLOT(ReportAVQualityData),
        CLASS_SLOT(GetAVQualityDataConf),
        CLASS_SLOT(SetAVQualityDataConf),
        CLASS_SLOT(GetClassMaxLiveUserNum),
        CLASS_SLOT(GetAliveClassNum),
        CLASS_SLOT(SendDotData),
        CLASS_SLOT(TeaAgreeRecommendCourse),
        CLASS_SLOT(StuAgreeRecommendCourse),
        LC_SLOT(EnterSubClass),
        LC_SLOT(EnterSubClassComplete),
        LC_SLOT(LeaveSubClass),
        LC_SLOT(SendSubClassChatMsg),
        LC_SLOT(SubClassGetCommSet),
        LC_SLOT(SubClassSetCommSet),
        LC_SLOT(SubClassGetOnlineUserCount),
        {"ForceUserLeaveRoom", Slot(connect, &IConnectMgr::ForceUserLeaveRoom)},
    };
#undef CLASS_SLOT
#undef LC_SLOT
}

// The sub-class callbacks, each with its record; the chat adds its sender,
// which travels in the header only.
class PeerSinkLC : public IClassSinkLC
{
public:
    int OnSubClassEnterClass(const SubClassEnter_S2C& r) override { return Dump("OnSubClassEnterClass", r); }
    int OnSubClassEnterClassNotify(const SubClassEnterNotify& r) override
    {
        return Dump("OnSubClassEnterClassNotify", r);
    }
    int OnSubClassLeaveClassNotify(const SubClassLeaveNotify& r) override
    {
        return Dump("OnSubClassLeaveClassNotify", r);
    }
    int OnSubClassRecvChatMsg(const SubClassChatMsg& r) override
    {
        QJsonObject e{{"event", "OnSubClassRecvChatMsg"},
                      {"context", static_cast<qint64>(r.context)},
                      {"senderId", Num(r.senderId)},
                      {"courseRole", r.courseRole},
                      {"text", Text(r.text)}};
        Emit(e);
        return 0;
    }
    int OnSubClassRecvLatestChatMsg(const SubClassLatestChatMsg& r) override
    {
        return Dump("OnSubClassRecvLatestChatMsg", r);
    }
    int OnSubClassGetCommSet(const SubClassGetCommSet_S2C& r) override
    {
        return Dump("OnSubClassGetCommSet", r);
    }
    int OnSubClassSetCommSet(const SubClassSetCommSet_S2C& r) override
    {
        return Dump("OnSubClassSetCommSet", r);
    }
    int OnSubClassCommSetNotify(const SubClassCommSetNotify& r) override
    {
        return Dump("OnSubClassCommSetNotify", r);
    }
    int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& r) override
    {
        return Dump("OnSubClassGetOnlineUserCount", r);
    }
};

// Every class callback the tests look at, with the fields they check; ids
// travel as decimal text so that 64-bit values stay exact.
class PeerSink : public IClassSink
{
public:
    int64_t classId = 0;
    IClassMgr* mgr = nullptr;

    int OnEnterClass(const ClassEnter_S2C* r) override
    {
        if (r->result != 0) {
            Emit(QJsonObject{{"event", "error"}, {"what", "enter refused " + QString::number(r->result)}});
            return 0;
        }
        ClassEnterComplete complete;
        complete.firstId = static_cast<uint64_t>(r->firstId);
        complete.classId = static_cast<uint64_t>(r->classId);
        complete.thirdId = static_cast<uint64_t>(r->thirdId);
        mgr->EnterClassComplete(&complete);
        Emit(QJsonObject{{"event", "ready"}});
        return 0;
    }
    int OnRecvChatMsg(const ClassChatMsg* r) override
    {
        auto e = Event("OnRecvChatMsg", r);
        e["senderId"] = Num(r->senderId);
        e["classId"] = Num(r->classId);
        e["chatText"] = Text(r->chatText);
        e["dataText"] = Text(r->dataText);
        Emit(e);
        return 0;
    }
    int OnKeptRecordOutcome(const ClassKeptOutcome* r) override
    {
        Emit(QJsonObject{{"event", "OnKeptRecordOutcome"},
                         {"classId", Num(r->classId)},
                         {"tag", static_cast<qint64>(r->tag)},
                         {"outcome", r->outcome}});
        return 0;
    }
    int OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C* r) override
    {
        Emit(Event("OnGetAVQualityReportInterval", r));
        return 0;
    }
    int OnAddConsistentStorage(const AddConsistentStorage_S2C* r) override
    {
        auto e = Event("OnAddConsistentStorage", r);
        e["result"] = r->result;
        e["count"] = static_cast<int>(r->items.size());
        Emit(e);
        return 0;
    }
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* r) override
    {
        auto e = Event("OnConsistentStorageNotify", r);
        e["classId"] = Num(r->classId);
        e["operate"] = r->operate;
        e["items"] = Entries(r->items);
        Emit(e);
        return 0;
    }
    int OnClassTransferDataResponse(const ClassTransferData_S2C* r) override
    {
        auto e = Event("OnClassTransferDataResponse", r);
        e["result"] = r->result;
        Emit(e);
        return 0;
    }
    int OnClassTransferDataNotify(const ClassTransferDataNotify* r) override
    {
        auto e = Event("OnClassTransferDataNotify", r);
        e["srcUserId"] = Num(r->srcUserId);
        e["broadcastType"] = r->broadcastType;
        e["key"] = Text(r->key);
        e["value"] = Text(r->value);
        Emit(e);
        return 0;
    }
    int OnHandUp(const ClassMemHandUp_S2C* r) override
    {
        auto e = Event("OnHandUp", r);
        e["result"] = r->result;
        Emit(e);
        return 0;
    }
    int OnChangeMicQueue(const ChangeMicQueue_S2C* r) override
    {
        auto e = Event("OnChangeMicQueue", r);
        e["result"] = r->result;
        e["operation"] = r->operation;
        e["userId"] = Num(r->userId);
        Emit(e);
        return 0;
    }
    int OnMicQueueChangeNotify3(const MicQueueChangeNotify3* r) override
    {
        auto e = Event("OnMicQueueChangeNotify3", r);
        e["operation"] = r->operation;
        e["userId"] = Num(r->userId);
        e["speakerCount"] = r->speakerCount;
        e["memberCount"] = r->memberCount;
        QJsonArray members;
        for (const auto& m : r->members) {
            members.append(QJsonObject{{"userId", Num(m.userId)}, {"name", Text(m.name)}});
        }
        e["members"] = members;
        Emit(e);
        return 0;
    }
    int OnChangeBookRequest(const ChangeBookRequest_S2C* r) override
    {
        auto e = Event("OnChangeBookRequest", r);
        e["userId"] = Num(r->userId);
        e["book"] = Text(r->book);
        Emit(e);
        return 0;
    }
    int OnChangeBookConfirm(const ChangeBookConfirm_S2C* r) override
    {
        auto e = Event("OnChangeBookConfirm", r);
        e["result"] = r->result;
        e["userId"] = Num(r->userId);
        Emit(e);
        return 0;
    }

    // Its texts are JSON of their own, which the positional dump does not quote.
    int OnUserDeviceStatusNotify(const UserDeviceStatusNotify* r) override
    {
        QJsonArray statuses;
        for (const auto& status : r->statusList) {
            statuses.append(Text(status));
        }
        auto e = Event("OnUserDeviceStatusNotify", r);
        e["record"] = QJsonObject{{"K1", Num(r->id)}, {"K2", QString::number(r->count)}, {"K3", statuses}};
        Emit(e);
        return 0;
    }

#define DUMPED(Callback, Record)                                                                             \
    int Callback(const Record* r) override                                                                   \
    {                                                                                                        \
        return Dump(#Callback, *r);                                                                          \
    }
    DUMPED(OnGetClassMaxLiveUserNum, GetClassMaxLiveUserNum_S2C)
    DUMPED(OnGetAliveClassNum, GetAliveClassNum_S2C)
    DUMPED(OnGetAVQualityDataConf, GetClassAVQuaDataConf_S2C)
    DUMPED(OnSetAVQualityDataConf, SetClassAVQuaDataConf_S2C)
    DUMPED(OnGetClassSDKRoomID, GetSDKRoomID_S2C)
    DUMPED(OnClassSDKRoomIDChangeNotify, SDKRoomIDChangeNotify)
    DUMPED(OnSetSKDRoomIDs, SetSDKRoomIDs_S2C)
    DUMPED(OnSetAVSDKRatio, SetAVSDKRatio_S2C)
    DUMPED(OnGetAVSDKRatio, GetAVSDKRatio_S2C)
    DUMPED(OnGetAVSDKType, GetAVSDKType_S2C)
    DUMPED(OnKickOffNotify, ClassKickOffNotify_S2C)
    DUMPED(OnStuReqExpCourse, StuReqExpCourse_S2C)
    DUMPED(OnReqExpCourseNotify, ReqExpCourseNotifyTea_S2C)
    DUMPED(OnTeaRspExpCourse, TeaRspExpCourse_S2C)
    DUMPED(OnRspExpCourseActNotifyStu, RspExpCourseActNotifyStu_S2C)
    DUMPED(OnStuHangupExpCourse, StuHangupExpCourse_S2C)
    DUMPED(OnHangupExpCourseNotifyTea, HangupExpCourseNotifyTea_S2C)
    DUMPED(OnUserDeviceStatusChange, UserDeviceStatusChange_S2C)
    DUMPED(OnReportWallStatData, ClassReportWallStat_S2C)
    DUMPED(OnReportRBIData, ClassReportRBIData_S2C)
    DUMPED(OnGetUserStar, ClassGetUserStar_S2C)
    DUMPED(OnModifyUserName, ClassModifyUserName_S2C)
    DUMPED(OnModifyUserNameNotify, ClassModifyUserNameNotify)
    DUMPED(OnLeaveClassNotify, ClassLeaveNotify)
#undef DUMPED
};

class PeerLogin : public IConnectSink
{
public:
    PeerSink* sink = nullptr;
    IClassMgr* mgr = nullptr;
    int64_t classId = 0;

    void OnLogin(const CLoginInfoEx* info) override
    {
        if (info->onlineState == 255 || info->loginReply.result != 0) {
            Emit(QJsonObject{{"event", "error"}, {"what", "login refused"}});
            return;
        }
        ClassEnter3_C2S enter;
        enter.classId = classId;
        enter.firstId = info->loginReply.userId;
        enter.nickName = info->loginReply.text;
        mgr->EnterClass3(&enter);
    }
};

// One request line; unknown operations are answered with an error line.
void Run(IClassMgr* mgr, int64_t classId, const std::map<QString, SlotCall>& slotCalls, const QJsonObject& c)
{
    const QString op = c["op"].toString();
    if (op == "call") {
        const auto slot = slotCalls.find(c["slot"].toString());
        if (slot == slotCalls.end() || !slot->second(c["fields"].toArray())) {
            Emit(QJsonObject{{"event", "error"}, {"what", "cannot call " + c["slot"].toString()}});
        }
    } else if (op == "upload") {
        SendFile_C2S file;
        file.path = Wide(c["path"]);
        CTransactSvc::GetFTransMgr()->SendFile(&file);
    } else if (op == "chat") {
        ClassChatMsg chat;
        chat.classId = c.contains("classId") ? c["classId"].toString().toLongLong() : classId;
        chat.sendTimeSec = 1700000000;
        chat.chatText = Wide(c["text"]);
        chat.context = static_cast<uint32_t>(c["tag"].toInt());
        mgr->SendChatMsg(&chat);
    } else if (op == "store") {
        AddConsistentStorage_C2S add;
        add.classId = classId;
        KeyValue item;
        item.key = Wide(c["key"]);
        item.value = Wide(c["value"]);
        add.items.push_back(item);
        mgr->AddConsistentStorage(&add);
    } else if (op == "fetch") {
        GetConsistentStorage_C2S get;
        get.classId = classId;
        mgr->GetConsistentStorage(&get);
    } else if (op == "handup") {
        ClassMemHandUp_C2S up;
        up.classId = classId;
        mgr->HandUp(&up);
    } else if (op == "mic") {
        ChangeMicQueue_C2S mic;
        mic.classId = classId;
        mic.operation = static_cast<int8_t>(c["operation"].toInt());
        mic.userId = Id(c["userId"]);
        mgr->ChangeMicQueue(&mic);
    } else if (op == "book") {
        ChangeBookRequest_C2S book;
        book.classId = classId;
        book.book = Wide(c["book"]);
        mgr->ChangeBookRequest(&book);
    } else if (op == "confirm") {
        ChangeBookConfirm_C2S confirm;
        confirm.classId = classId;
        confirm.userId = Id(c["userId"]);
        mgr->ChangeBookConfirm(&confirm);
    } else if (op == "transfer") {
        ClassTransferData_C2S transfer;
        transfer.context = static_cast<uint32_t>(c["context"].toInt());
        transfer.classId = classId;
        transfer.broadcastType = static_cast<int8_t>(c["broadcastType"].toInt());
        if (c.contains("targetUserId")) {
            transfer.targetUserIds.push_back(Id(c["targetUserId"]));
        }
        transfer.transferTypes.push_back(0);
        transfer.key = Wide(c["key"]);
        transfer.value = Wide(c["value"]);
        mgr->ClassTransferData(&transfer);
    } else if (op == "quit") {
        QCoreApplication::quit();
    } else {
        Emit(QJsonObject{{"event", "error"}, {"what", "unknown op " + op}});
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&args](const QString& name) {
        const int at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    const uint32_t port = value("--port").toUInt();
    const QString uid = value("--uid");
    const int64_t classId = value("--class").toLongLong();
    if (port == 0 || uid.isEmpty() || classId == 0) {
        std::fprintf(stderr, "usage: imora_class_peer --port N --uid U --class C\n");
        return 2;
    }

    imora::RegisterBusinessManagers();
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Class, &imora::MakeClassMgr);
    svctest::UseQtTestDispatcher();
    if (CTransactSvc::Init() != 0) {
        Emit(QJsonObject{{"event", "error"}, {"what", "library did not start"}});
        return 1;
    }
    IConnectMgr* connect = CTransactSvc::GetConnectMgr();
    IClassMgr* mgr = CTransactSvc::GetClassMgr();
    if (connect == nullptr || mgr == nullptr) {
        Emit(QJsonObject{{"event", "error"}, {"what", "no connection or class manager"}});
        return 1;
    }
    PeerSink sink;
    sink.classId = classId;
    sink.mgr = mgr;
    auto sinkRegistration = imora::RegisterSink<IClassSink>(mgr, &sink);
    IClassMgrLC* lc = CTransactSvc::GetClassMgrLC();
    PeerSinkLC sinkLC;
    if (lc == nullptr || CTransactSvc::GetFTransMgr() == nullptr) {
        Emit(QJsonObject{{"event", "error"}, {"what", "no sub-class or file-transfer manager"}});
        return 1;
    }
    auto sinkLCRegistration = imora::RegisterSink<IClassSinkLC>(lc, &sinkLC);
    const std::map<QString, SlotCall> slotCalls = Slots(mgr, lc, connect);
    PeerLogin login;
    login.sink = &sink;
    login.mgr = mgr;
    login.classId = classId;
    auto loginRegistration = imora::RegisterSink<IConnectSink>(connect, &login);
    connect->SetDefultHost("127.0.0.1", "127.0.0.1", port, port);
    CLoginInfo info;
    info.account = uid.toStdWString();
    // The member's sign-in token comes in the environment, which only this
    // user can read, never on the command line.
    info.text1 = QString::fromUtf8(qgetenv("TAVLO_PROBE_TOKEN")).toStdWString();
    connect->Login(&info);

    // Requests arrive on stdin; the end of stdin ends the peer.
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, static_cast<size_t>(n));
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            const QJsonObject c =
                QJsonDocument::fromJson(QByteArray::fromStdString(pending.substr(0, end))).object();
            pending.erase(0, end + 1);
            Run(mgr, classId, slotCalls, c);
        }
    });

    const int rc = app.exec();
    loginRegistration.reset();
    sinkLCRegistration.reset();
    sinkRegistration.reset();
    connect->Logout();
    CTransactSvc::Uninit();
    return rc;
}
