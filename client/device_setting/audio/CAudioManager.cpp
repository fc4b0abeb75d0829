/*
 * Lists and controls the playback streams of other processes on PulseAudio's default sink, and
 * finds a process's windows over X11. Queries take a fresh snapshot through Streams, and the
 * volume and mute calls pick a process's stream out of it with FindStream. InitDevice has to
 * succeed first, because without a session the status calls return kInvalidArg. Volume changes
 * travel a second path: a subscription handler on the PulseAudio loop's thread matches the stream
 * index against m_events and passes the new values to that stream's event. Release cuts this path
 * before it clears m_events.
 */
#include "device_setting/audio/CAudioManager.h"

#include "device_setting/audio/PulseSession.h"
#include "log/LogManager.h"
#include "utils/LatePulse.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// The method name is fixed, so a message logged from any other method would appear under
// getSessionNameList.
void Log(const QString& text)
{
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("CAudioManager"),
                      QStringLiteral("CAudioManager::getSessionNameList"), text);
}

// Hands a stream's new volume to its event (on the loop's thread).
void AskVolume(pa_context* c, uint32_t index, const std::shared_ptr<CAudioSessionEvent>& event)
{
    // The C callback carries only a raw pointer, so a heap copy of the shared pointer travels with
    // the request. It keeps the event alive even if m_events is cleared before the reply arrives.
    auto* holder = new std::shared_ptr<CAudioSessionEvent>(event);
    pa_operation* op = pa_context_get_sink_input_info(
        c, index,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            auto* held = static_cast<std::shared_ptr<CAudioSessionEvent>*>(data);
            if (eol == 0 && info != nullptr) {
                (*held)->OnSimpleVolumeChanged(
                    static_cast<float>(pa_sw_volume_to_linear(pa_cvolume_avg(&info->volume))),
                    info->mute != 0);
            } else {
                // PulseAudio ends the reply with a call whose eol is not zero, on success and on
                // error alike, so the holder is freed here once.
                delete held;
            }
        },
        holder);
    if (op == nullptr) {
        // No request was made and no callback will come, so the holder is freed here instead.
        delete holder;
    } else {
        // Gives up only this reference; the request itself carries on.
        pa_operation_unref(op);
    }
}

} // namespace

CAudioManager::CAudioManager() = default;

CAudioManager::~CAudioManager()
{
    // The handler captures this and reads m_events, so it is removed before the session and the
    // members go away.
    Release();
    m_session.reset();
}

bool CAudioManager::Init()
{
    return InitDevice() == kOk && RegisterSessionEvents() == kOk;
}

qint32 CAudioManager::InitDevice()
{
    m_session = std::make_unique<tavloaudio::PulseSession>();
    if (!m_session->Ready()) {
        // Dropping a session that is not ready makes later calls stop at their null check instead
        // of using it.
        m_session.reset();
        return kFailed;
    }
    return kOk;
}

// Three queries in sequence: the default sink's name, that sink's index, then the sink inputs
// whose sink matches it. The callbacks write into query and out on the caller's side, so this
// depends on Wait not returning before they have run. Needs a session, which callers check first.
bool CAudioManager::Streams(QList<Stream>& out)
{
    struct Query
    {
        QString defaultSink;
        uint32_t sinkIndex = PA_INVALID_INDEX;
        QList<Stream>* streams = nullptr;
    } query;
    query.streams = &out;
    if (!m_session->Wait([&query](pa_context* c) {
            return pa_context_get_server_info(
                c,
                [](pa_context*, const pa_server_info* info, void* data) {
                    if (info != nullptr && info->default_sink_name != nullptr) {
                        static_cast<Query*>(data)->defaultSink = QString::fromUtf8(info->default_sink_name);
                    }
                },
                &query);
        })) {
        return false;
    }
    // The bytes are held in a local because the request takes a raw pointer to them.
    const QByteArray sinkName = query.defaultSink.toUtf8();
    if (sinkName.isEmpty() || !m_session->Wait([&query, &sinkName](pa_context* c) {
            return pa_context_get_sink_info_by_name(
                c, sinkName.constData(),
                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                    if (eol == 0 && info != nullptr) {
                        static_cast<Query*>(data)->sinkIndex = info->index;
                    }
                },
                &query);
        })) {
        return false;
    }
    return m_session->Wait([&query](pa_context* c) {
        return pa_context_get_sink_input_info_list(
            c,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* q = static_cast<Query*>(data);
                if (eol != 0 || info == nullptr || info->sink != q->sinkIndex) {
                    return;
                }
                Stream stream;
                stream.index = info->index;
                const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                bool ok = false;
                const qulonglong id = pid != nullptr ? QByteArray(pid).toULongLong(&ok) : 0;
                // A process id counts only if it parses and fits 32 bits. A missing property,
                // "abc" or "4294967296" leaves hasPid false, and pid must then be ignored.
                stream.hasPid = ok && id <= 0xFFFFFFFFull;
                stream.pid = static_cast<quint32>(id);
                const char* binary = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
                stream.binary = QString::fromUtf8(binary != nullptr ? binary : "").left(259);
                // The channels are averaged on PulseAudio's own volume scale, which is cubic, and
                // then converted. A stereo stream with one channel at full and one at zero
                // averages to half, which is 0.5 cubed, or 0.125 linear.
                stream.volume = static_cast<float>(pa_sw_volume_to_linear(pa_cvolume_avg(&info->volume)));
                stream.mute = info->mute != 0;
                stream.channels = info->volume.channels;
                q->streams->append(stream);
            },
            &query);
    });
}

// Events are created for the streams present at this moment; a change on a stream without an entry
// is ignored. The list is filled before subscribing because the handler reads it on the loop's
// thread.
qint32 CAudioManager::RegisterSessionEvents()
{
    if (!m_session) {
        return kInvalidArg;
    }
    QList<Stream> streams;
    if (!Streams(streams)) {
        return kFailed;
    }
    for (const Stream& stream : streams) {
        m_events.append({stream.index, std::make_shared<CAudioSessionEvent>()});
    }
    // A stream's volume change reaches its event (on the loop's thread).
    m_session->Subscribe(PA_SUBSCRIPTION_MASK_SINK_INPUT,
                         [this](pa_context* c, pa_subscription_event_type_t type, uint32_t index) {
                             // The type also carries the kind of object, so it is masked before
                             // comparing. New and removed streams are skipped.
                             if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE) {
                                 return;
                             }
                             for (const auto& entry : m_events) {
                                 if (entry.first == index) {
                                     AskVolume(c, index, entry.second);
                                     break;
                                 }
                             }
                         });
    return kOk;
}

// Appends to the list without clearing it. Streams without a usable process id are left out, so
// the list can be shorter than GetSessionCount.
qint32 CAudioManager::getSessionNameList(QList<AudioSessionProcess>& list)
{
    if (!m_session) {
        return kInvalidArg;
    }
    QList<Stream> streams;
    if (!Streams(streams)) {
        Log(QStringLiteral("getSessionNameList hr:%1").arg(kFailed));
        return kFailed;
    }
    // One item per stream: a process playing twice is listed twice.
    for (const Stream& stream : streams) {
        if (stream.hasPid) {
            list.append({stream.binary, stream.pid});
        }
    }
    return kOk;
}

// False has two meanings, told apart by status: an error code if the query could not be made, or
// kOk if the process simply has no stream on the default sink. With several streams for one
// process, the first one listed is taken.
bool CAudioManager::FindStream(quint32 processId, Stream& out, qint32& status)
{
    if (!m_session) {
        status = kInvalidArg;
        return false;
    }
    QList<Stream> streams;
    if (!Streams(streams)) {
        status = kFailed;
        return false;
    }
    status = kOk;
    for (const Stream& stream : streams) {
        if (stream.hasPid && stream.pid == processId) {
            out = stream;
            return true;
        }
    }
    return false;
}

// A process without a stream gives kOk and leaves volume untouched, so set it to a known value
// before calling.
qint32 CAudioManager::GetSessionVolume(quint32 processId, float& volume)
{
    Stream stream;
    qint32 status = kOk;
    if (FindStream(processId, stream, status)) {
        volume = stream.volume;
    }
    return status;
}

qint32 CAudioManager::SetSessionVolume(quint32 processId, float volume)
{
    Stream stream;
    qint32 status = kOk;
    if (!FindStream(processId, stream, status)) {
        return status;
    }
    pa_cvolume target;
    // Every channel gets the same value, so a left-right balance is not kept. The input is clamped
    // first: 1.7 is set as 1.0 and -0.2 as 0.
    pa_cvolume_set(&target, stream.channels > 0 ? stream.channels : 1,
                   pa_sw_volume_from_linear(static_cast<double>(qBound(0.0f, volume, 1.0f))));
    const uint32_t index = stream.index;
    return m_session->Wait([index, &target](pa_context* c) {
        return pa_context_set_sink_input_volume(c, index, &target, nullptr, nullptr);
    })
               ? kOk
               : kFailed;
}

qint32 CAudioManager::GetSessionMute(quint32 processId, bool& mute)
{
    Stream stream;
    qint32 status = kOk;
    if (FindStream(processId, stream, status)) {
        mute = stream.mute;
    }
    return status;
}

// As with the volume, a process without a stream gives kOk and nothing is changed.
qint32 CAudioManager::SetSessionMute(quint32 processId, bool mute)
{
    Stream stream;
    qint32 status = kOk;
    if (!FindStream(processId, stream, status)) {
        return status;
    }
    const uint32_t index = stream.index;
    return m_session->Wait([index, mute](pa_context* c) {
        return pa_context_set_sink_input_mute(c, index, mute ? 1 : 0, nullptr, nullptr);
    })
               ? kOk
               : kFailed;
}

// Gives -1 both without a session and when the query fails, so that 0 means no streams.
int CAudioManager::GetSessionCount()
{
    if (!m_session) {
        return -1;
    }
    QList<Stream> streams;
    return Streams(streams) ? streams.size() : -1;
}

void CAudioManager::Release()
{
    // Makes a second call harmless, such as the destructor's after an explicit Release.
    if (m_released) {
        return;
    }
    m_released = true;
    if (m_session) {
        // No event runs after this: the subscription handler is gone.
        m_session->Subscribe(PA_SUBSCRIPTION_MASK_NULL, nullptr);
    }
    m_events.clear();
}

namespace {

QList<xcb_window_t> ChildrenOf(xcb_connection_t* conn, xcb_window_t window)
{
    QList<xcb_window_t> out;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    if (tree == nullptr) {
        return out;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        out.append(children[i]);
    }
    // XCB replies are allocated with malloc and belong to the caller; the children array lies
    // inside the reply, so it is copied out first.
    free(tree);
    return out;
}

// The window's process id; false when it names none.
bool PidOf(xcb_connection_t* conn, xcb_atom_t pidAtom, xcb_window_t window, quint32& pid)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (reply == nullptr) {
        return false;
    }
    // One 32-bit value is expected. A missing property or one of another type comes back with no
    // value bytes and fails this test.
    const bool named = reply->format == 32 && xcb_get_property_value_length(reply) == 4;
    if (named) {
        pid = *static_cast<const quint32*>(xcb_get_property_value(reply));
    }
    free(reply);
    return named;
}

} // namespace

// Returns an empty list when there is no X server or when no client has ever defined the process
// id property.
QList<quint32> TopLevelWindowsOf(quint32 processId)
{
    QList<quint32> windows;
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
    if (conn == nullptr || xcb_connection_has_error(conn) != 0) {
        if (conn != nullptr) {
            // XCB returns a connection object even when connecting failed, and it still has to be
            // released.
            xcb_disconnect(conn);
        }
        return windows;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Steps to the screen named by the display setting: for screen 1 the iterator advances once.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    static const char kPidName[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, sizeof(kPidName) - 1, kPidName), nullptr);
    if (screens.rem > 0 && atom != nullptr && atom->atom != XCB_ATOM_NONE) {
        for (xcb_window_t top : ChildrenOf(conn, screens.data->root)) {
            quint32 pid = 0;
            if (PidOf(conn, atom->atom, top, pid)) {
                if (pid == processId) {
                    windows.append(top);
                }
                // A window that names a process is decided by that alone, and its children are not
                // searched.
                continue;
            }
            // A window manager's frame: the client window is inside it.
            for (xcb_window_t client : ChildrenOf(conn, top)) {
                if (PidOf(conn, atom->atom, client, pid) && pid == processId) {
                    windows.append(client);
                }
            }
        }
    }
    free(atom);
    xcb_disconnect(conn);
    return windows;
}
