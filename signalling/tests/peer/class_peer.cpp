// A class member for the loopback tests: the signalling library signed in to
// the back-end stand-in, in one class. Requests come as JSON lines on stdin
// ({"op": ...}); every class callback goes out as one JSON line on stdout
// ({"event": name, ...}), as do "ready" once the class is entered and
// "error" when something on the way fails.
//
//   imora_class_peer --port N --uid U --class C

#include "imora/BusinessManagers.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassManagers.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/IClassMgr.h"
#include "imora/TransactSvc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <cstdio>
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
        Emit(e);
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
    int OnChangeBookConfirm(const ChangeBookComfirm_S2C* r) override
    {
        auto e = Event("OnChangeBookConfirm", r);
        e["result"] = r->result;
        e["userId"] = Num(r->userId);
        Emit(e);
        return 0;
    }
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
void Run(IClassMgr* mgr, int64_t classId, const QJsonObject& c)
{
    const QString op = c["op"].toString();
    if (op == "chat") {
        ClassChatMsg chat;
        chat.classId = c.contains("classId") ? c["classId"].toString().toLongLong() : classId;
        chat.sendTimeSec = 1700000000;
        chat.chatText = Wide(c["text"]);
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
        ChangeBookComfirm_C2S confirm;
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
    mgr->AddSink(&sink);
    PeerLogin login;
    login.sink = &sink;
    login.mgr = mgr;
    login.classId = classId;
    connect->AddSink(&login);
    connect->SetDefultHost("127.0.0.1", "127.0.0.1", port, port);
    CLoginInfo info;
    info.account = uid.toStdWString();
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
            Run(mgr, classId, c);
        }
    });

    const int rc = app.exec();
    connect->RemoveSink(&login);
    mgr->RemoveSink(&sink);
    connect->Logout();
    CTransactSvc::Uninit();
    return rc;
}
