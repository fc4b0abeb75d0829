/*
 * Buffers class records and board bus signals as closures that own copies of their data, then
 * replays them on a real board and frame. Sink callbacks enter through Keep and bus signals
 * through qt_metacall; both append to m_held, so that one list keeps their common order. HandTo
 * ends the holding before it replays. An object serves once: m_holding is never set back to true.
 */
#include "WBClassDataHold.h"

#include "QZWhiteBoardBase.h"
#include "QtWBWidget.h"
#include "WBBookChange.h"
#include "WBHelpers.h"
#include "bus/BroadcastSignalManager.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/SubClassRecords.h"
#include "log/LogManager.h"
#include "svc/SVCManager.h"

#include <QMetaMethod>
#include <QMetaType>
#include <utility>

WBClassDataHold::WBClassDataHold() : m_rows(QZWhiteBoardBase::BoardBusRows())
{
    if (IClassMgr* mgr = wbhelpers::ClassMgr()) {
        mgr->AddSink(this);
    }
    if (IClassMgrLC* mgr = SVCManager::GetInstance()->GetClassMgrLC()) {
        mgr->AddSink(this);
    }
    // Each row's signal reaches this object's row-th method past QObject's
    // own (qt_metacall below), with the arguments it carries.
    QObject* bus = BroadcastSignalManager::GetInstance();
    const QMetaObject* meta = bus->metaObject();
    for (int row = 0; row < m_rows.size(); ++row) {
        // Rows are stored as Qt's SIGNAL() and SLOT() macros write them, with a code character in
        // front that the + 1 skips. indexOfMethod compares normalized text, so "f(const QString
        // &)" has to become "f(QString)" first.
        const QByteArray signature = QMetaObject::normalizedSignature(m_rows[row].first.constData() + 1);
        const int index = meta->indexOfMethod(signature.constData());
        if (index < 0) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("board bus row %1 has no signal").arg(QLatin1String(signature)));
            // A skipped row keeps its number, as the ids below come from the row and not from a
            // count of connections.
            continue;
        }
        // The class has no Q_OBJECT and so no method table of its own; ids from QObject's method
        // count upwards are free for the rows. Row 3 is connected as methodCount + 3, and
        // QObject::qt_metacall takes methodCount off again, leaving 3.
        QMetaObject::connect(bus, index, this, QObject::staticMetaObject.methodCount() + row,
                             Qt::AutoConnection, nullptr);
    }
}

WBClassDataHold::~WBClassDataHold()
{
    Stop();
}

void WBClassDataHold::Stop()
{
    // HandTo and the destructor both come here; the second call does nothing.
    if (!m_holding) {
        return;
    }
    // Cleared before the sinks are removed, so a callback that still arrives meanwhile is not
    // kept.
    m_holding = false;
    if (IClassMgr* mgr = wbhelpers::ClassMgr()) {
        mgr->RemoveSink(this);
    }
    if (IClassMgrLC* mgr = SVCManager::GetInstance()->GetClassMgrLC()) {
        mgr->RemoveSink(this);
    }
    QObject::disconnect(BroadcastSignalManager::GetInstance(), nullptr, this, nullptr);
}

void WBClassDataHold::HandTo(QZWhiteBoardBase* board, QtWBWidget* frame)
{
    // Must come before the replay: nothing that the replayed calls set off can then add to the
    // records.
    Stop();
    Targets to;
    // A board that does not implement a sink face, or a null board, gives a null target here, and
    // the closures pass over it.
    to.board = dynamic_cast<IClassSink*>(board);
    to.boardLC = dynamic_cast<IClassSinkLC*>(board);
    to.frame = frame != nullptr ? &frame->BookChange() : nullptr;
    to.boardObject = board;
    if (!m_held.empty()) {
        QZ_LOG(
            LogLevel::Info,
            QStringLiteral("%1 class records and signals held for the board handed over").arg(m_held.size()));
    }
    // The list is taken out of the member first, so HeldCount is already 0 during the replay and a
    // second HandTo repeats nothing.
    const std::vector<Held> held = std::exchange(m_held, {});
    for (const Held& record : held) {
        record(to);
    }
}

// Receives the bus signals connected in the constructor. QObject handles its own ids first and
// returns a negative id for them; what remains is the row number.
int WBClassDataHold::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod) {
        return id;
    }
    const int row = id;
    // Disconnecting does not withdraw a call that is already queued, so the flag is tested here
    // too. The -1 tells Qt that the call was dealt with.
    if (row >= m_rows.size() || !m_holding) {
        return -1;
    }
    QObject* bus = BroadcastSignalManager::GetInstance();
    // Looked up again from the row, because the parameter types are needed to copy the arguments.
    const QMetaMethod signal = bus->metaObject()->method(bus->metaObject()->indexOfMethod(
        QMetaObject::normalizedSignature(m_rows[row].first.constData() + 1)));
    // The arguments by value, each of its registered type; freed with the
    // last copy of the call.
    struct Arguments
    {
        std::vector<std::pair<int, void*>> values;
        ~Arguments()
        {
            for (auto& value : values) {
                QMetaType::destroy(value.first, value.second);
            }
        }
    };
    auto held = std::make_shared<Arguments>();
    for (int i = 0; i < signal.parameterCount(); ++i) {
        const int type = signal.parameterType(i);
        // arguments[0] is the place for a return value, so parameter i is at i + 1. The pointers
        // are only good during this call, hence the copies.
        void* copy = type != QMetaType::UnknownType ? QMetaType::create(type, arguments[i + 1]) : nullptr;
        if (copy == nullptr) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("board bus signal %1 not held: argument %2 cannot be copied")
                       .arg(QLatin1String(signal.methodSignature()))
                       .arg(i));
            // One argument that cannot be copied drops the whole signal; the copies made so far
            // are freed by the destructor of Arguments.
            return -1;
        }
        held->values.emplace_back(type, copy);
    }
    const QByteArray slot = QMetaObject::normalizedSignature(m_rows[row].second.constData() + 1);
    // The shared pointer lets std::function copy the closure without copying Arguments, whose raw
    // pointers would otherwise be destroyed twice. The slot is looked up by name at the replay,
    // since the board's class is not known before; a board without it is passed over.
    m_held.push_back([held, slot](const Targets& to) {
        if (to.boardObject == nullptr) {
            return;
        }
        const int index = to.boardObject->metaObject()->indexOfMethod(slot.constData());
        if (index < 0) {
            return;
        }
        // A slot may take fewer parameters than its signal: for a signal with two and a slot with
        // one, argv has two entries, the empty return place and the first argument.
        const int count = to.boardObject->metaObject()->method(index).parameterCount();
        std::vector<void*> argv(size_t(count) + 1, nullptr);
        for (int i = 0; i < count && size_t(i) < held->values.size(); ++i) {
            argv[size_t(i) + 1] = held->values[size_t(i)].second;
        }
        // Runs the slot directly, before the next record is replayed, so the order holds. The
        // arguments stay owned by held.
        QMetaObject::metacall(to.boardObject, QMetaObject::InvokeMetaMethod, index, argv.data());
    });
    return -1;
}

// ---------------------------------------------------------------- sink faces

int WBClassDataHold::OnPrelectBoardData(const ClassPrelectBoardData* data)
{
    return Keep(data, &IClassSink::OnPrelectBoardData);
}

int WBClassDataHold::OnPencilPos(const ClassPencilPos* data)
{
    return Keep(data, &IClassSink::OnPencilPos);
}

int WBClassDataHold::OnRecvDocPage(const ClassDocPage* data)
{
    return Keep(data, &IClassSink::OnRecvDocPage);
}

int WBClassDataHold::OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New* data)
{
    return Keep(data, &IClassSink::OnAVSDKListChangeNotify_New);
}

int WBClassDataHold::OnChangeBookRequest(const ChangeBookRequest_S2C* data)
{
    return Keep(data, &IClassSink::OnChangeBookRequest);
}

int WBClassDataHold::OnChangeBookConfirm(const ChangeBookConfirm_S2C* data)
{
    return Keep(data, &IClassSink::OnChangeBookConfirm);
}

int WBClassDataHold::OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C* data)
{
    return Keep(data, &IClassSink::OnSetBookCurrentPageNotify);
}

int WBClassDataHold::OnSetBookScrollbarPosNotify(const SetBookScrollbarPosNotify_S2C* data)
{
    return Keep(data, &IClassSink::OnSetBookScrollbarPosNotify);
}

int WBClassDataHold::OnWhiteboardDataNotify(const WhiteboardDataNotify_S2C* data)
{
    return Keep(data, &IClassSink::OnWhiteboardDataNotify);
}

int WBClassDataHold::OnAddInfoWriteOnBoard(const AddInfoWriteOnBoard_S2C* data)
{
    return Keep(data, &IClassSink::OnAddInfoWriteOnBoard);
}

int WBClassDataHold::OnClassDataNotify(const ClassDataNotify_S2C* data)
{
    return Keep(data, &IClassSink::OnClassDataNotify);
}

int WBClassDataHold::OnAddClassData(const AddClassData_S2C* data)
{
    return Keep(data, &IClassSink::OnAddClassData);
}

int WBClassDataHold::OnGeneralNotice(const GeneralNotice_S2C* data)
{
    return Keep(data, &IClassSink::OnGeneralNotice);
}

int WBClassDataHold::OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* data)
{
    return Keep(data, &IClassSink::OnGeneralNoticeNotify);
}

int WBClassDataHold::OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* data)
{
    return Keep(data, &IClassSink::OnConsistentStorageNotify);
}

int WBClassDataHold::OnClassTransferDataNotify(const ClassTransferDataNotify* data)
{
    return Keep(data, &IClassSink::OnClassTransferDataNotify);
}

int WBClassDataHold::OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& data)
{
    // Written out because Keep takes a pointer and a face of IClassSink, while this record comes
    // by reference on IClassSinkLC. Only the board gets it; the frame has no such target.
    if (m_holding) {
        auto copy = std::make_shared<SubClassGetOnlineUserCount_S2C>(data);
        m_held.push_back([copy](const Targets& to) {
            if (to.boardLC != nullptr) {
                to.boardLC->OnSubClassGetOnlineUserCount(*copy);
            }
        });
    }
    return 0;
}
