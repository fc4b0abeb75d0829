#pragma once

// The C interface of strell_ua8: core, users, sessions, x-sessions and the
// event callbacks. The
// header is C++ (two records hold std::string, shared as they are with a
// caller built by the same toolchain); the functions have C linkage.
//
// Results: 0 success; -1 not initialised, unknown handle or failure. Texts
// returned through a buffer give their length and carry no terminating
// zero. Callbacks run on library threads without any library lock held, so
// they may call every function here, delete functions included.

#include "strell/StrellApi.h"

#include <cstdint>
#include <string>

struct strell_user
{
    uintptr_t user_data; // the caller's own value, never read by the library
    void* object;
};

struct strell_session
{
    uintptr_t user_data;
    void* object;
};

struct strell_user_config
{
    std::string key;
    std::string password;
    // "host:port|host:port" (IPv6 literals without brackets).
    std::string lbs_addresses;
    // Carried with the record, not read by the library.
    std::string app_id;
    std::string device_id;
    std::string client_version;
    std::string client_type;
    std::string network;
    std::string extra;
    // Seconds; below 5 is 5.
    int32_t resolve_timeout_s;
};

struct strell_report
{
    int32_t type;
    const char* json;
};

typedef void (*strell_user_state_callback)(strell_user* user, int state);
typedef void (*strell_user_event_callback)(strell_user* user, int type, int code, std::string detail);
typedef void (*strell_state_changed_callback)(strell_session* session, int state);

// The four stream identifiers a media session's join gave it.
struct strell_local_stream
{
    int32_t assrc;
    int32_t assrc_red;
    int32_t vssrc;
    int32_t vssrc_red;
};

struct strell_track
{
    int32_t ssrc;
    int32_t ssrc_red;
};

// One remote stream (468 bytes); key and name zero-terminated, the rest of
// their bytes zero.
struct strell_stream_info
{
    char key[100];
    char name[100];
    int32_t type;
    int32_t audio_count;
    strell_track audios[16];
    int32_t video_count;
    strell_track videos[16];
};

// A media session's remote streams; the first count are valid.
struct strell_session_media
{
    int32_t count;
    strell_stream_info streams[36];
};

// One update of a media session's remote streams: kind 1 add, 2 remove,
// 3 update, 4 sync, as the server sent it.
struct strell_media_update
{
    int32_t kind;
    int32_t count;
    strell_stream_info streams[36];
};

typedef void (*strell_media_update_callback)(strell_session* session, const strell_media_update* update);
// video 0: from the audio path, 1: from the video path. The data lives for
// the call only.
typedef void (*strell_media_data_callback)(strell_session* session, const void* data, int len, int video);

// One remote publisher of an x-session (232 bytes): key zero-terminated (at
// most 99 characters), the first stream_count streams valid.
struct strell_publisher_stream
{
    int32_t type;
    int32_t stream_id;
};

struct strell_publisher
{
    char key[100];
    int32_t stream_count;
    strell_publisher_stream streams[16];
};

struct strell_publisher_list
{
    int32_t count;
    strell_publisher publishers[36];
};

// kind 1 publishers added, 2 removed.
struct strell_publisher_update
{
    int32_t kind;
    strell_publisher_list list;
};

struct strell_local_stream_entry
{
    int32_t stream_type;
    int32_t media_id;
};

// The x-session's own streams as its join gave them.
struct strell_local_streams
{
    int32_t count;
    strell_local_stream_entry streams[16];
};

struct strell_call_config
{
    int32_t start_bitrate;
    int32_t min_bitrate;
    int32_t max_bitrate;
    int32_t reserve_bitrate;
};

struct strell_audio_config
{
    int32_t min_bitrate;
    int32_t max_bitrate;
};

// Camera and screen capture.
struct strell_video_config
{
    int32_t start_bitrate;
    int32_t min_bitrate;
    int32_t max_bitrate;
    int32_t max_framerate;
    int32_t target_bitrate;
    int32_t width;
    bool enable;
    bool enforce_min_bitrate;
    int32_t height;
    int32_t qp;
};

struct strell_text
{
    const char* text;
    int32_t length;
};

struct strell_xsession_msg
{
    int32_t type;
    const char* from;
    const char* content;
};

// An incoming request that the engine answers with
// strell_xsession_response_transaction(transaction_id).
struct strell_transaction
{
    const char* transaction_id;
    const char* event;
    const char* body;
};

// error: empty on success, else "error", "invalid" or "timeout".
struct strell_bot100_action
{
    const char* action;
    const char** results;
    int32_t count;
    const char* error;
};

struct strell_bot100_notify
{
    const char* action;
    const char* cause;
    const char** args;
    int32_t count;
};

typedef void (*strell_data_received_callback)(strell_session* session, const void* data, int len,
                                              int stream_type);
typedef void (*strell_publisher_update_callback)(strell_session* session,
                                                 const strell_publisher_update* update);
// keys[i] and values[i] belong together, in ascending key order.
typedef void (*strell_config_update_callback)(strell_session* session, const char** keys, const char** values,
                                              int count);
typedef void (*strell_rtmp_update_callback)(strell_session* session, const strell_text* rtmp);
// event 0: a media configuration arrived; detail 0 call, 1 camera,
// 2 capture, 3 audio (read it with the matching getter).
typedef void (*strell_xsession_event_callback)(strell_session* session, int event, int detail);
typedef void (*strell_xsession_msg_callback)(strell_session* session, const strell_xsession_msg* msg);
typedef void (*strell_transaction_callback)(strell_session* session, const strell_transaction* transaction);
typedef void (*strell_bot100_action_callback)(strell_session* session, const strell_bot100_action* action);
typedef void (*strell_bot100_notify_callback)(strell_session* session, const strell_bot100_notify* notify);

extern "C" {

STRELL_API int strell_core_init(
    const char* log_path, int log_level, strell_user_state_callback user_state_callback,
    strell_user_event_callback user_event_callback, strell_state_changed_callback state_changed_callback,
    strell_media_update_callback media_update_callback, strell_media_data_callback media_data_callback,
    strell_data_received_callback data_received_callback,
    strell_publisher_update_callback publisher_update_callback,
    strell_config_update_callback config_update_callback, strell_rtmp_update_callback rtmp_update_callback,
    strell_xsession_event_callback xsession_event_callback,
    strell_xsession_msg_callback xsession_msg_callback, strell_transaction_callback transaction_callback,
    strell_bot100_action_callback bot100_action_callback,
    strell_bot100_notify_callback bot100_notify_callback);
STRELL_API void strell_core_run();
STRELL_API void strell_core_stop();
STRELL_API void strell_core_terminate();
STRELL_API int strell_core_system_info(char* buf, int buf_len);
// A route trace towards host, as the paths' own traces report it (JSON),
// with at most max_hops hops of probes_per_hop echoes of timeout_ms each:
// its length, copied with a zero only when buf holds it whole; -1 for a host
// that does not resolve or options out of range. Blocks for the trace; needs
// no core.
STRELL_API int strell_traceroute(const char* host, int max_hops, int probes_per_hop, int timeout_ms,
                                 char* buf, int buf_len);
STRELL_API int strell_core_timer_new(void (*callback)(void* data, int arg), void* data, int interval_ms,
                                     int arg);
// Waits for a run of the callback on another thread, so the caller may free
// its data once this returns.
STRELL_API int strell_core_timer_delete(void (*callback)(void* data, int arg), void* data);

STRELL_API strell_user* strell_user_new(const strell_user_config* config, uintptr_t user_data);
STRELL_API void strell_user_delete(strell_user* user);
STRELL_API int strell_user_setting(strell_user* user, const char* key, const char* value);
STRELL_API int strell_user_login(strell_user* user);
STRELL_API void strell_user_logout(strell_user* user);
STRELL_API void strell_user_report(strell_user* user, const strell_report* report);
STRELL_API int strell_user_info(strell_user* user, const char* key, char* buf, unsigned buf_len);
STRELL_API int strell_user_error(strell_user* user);
// The text stays valid until this thread's next call of the function.
STRELL_API const char* strell_user_get_client_info(strell_user* user, const char* key,
                                                   std::string default_value);

// Media sessions. The functions that use only the session base (delete,
// join, leave, info, error) take x-session handles too.
STRELL_API strell_session* strell_session_new(strell_user* user, const char* name, uintptr_t user_data);
STRELL_API void strell_session_delete(strell_session* session);
// -1: unknown handle, or the session has started joining already.
STRELL_API int strell_session_join(strell_session* session);
STRELL_API int strell_session_leave(strell_session* session);
// Sent once a session update has given the session its id, on the first
// connected path of the kind; dropped otherwise. Null data with len > 0 and
// len < 0 are refused with a warning.
STRELL_API void strell_session_outgoing_data(strell_session* session, const void* data, int len, int video);
STRELL_API strell_local_stream strell_session_local_stream(strell_session* session);
STRELL_API struct strell_session_media strell_session_media(strell_session* session);
// media 1 audio, 2 video; kind 0 round-trip ms, 1 up loss, 2 down loss
// (percent); -1 unknown or out of range.
STRELL_API int strell_session_stats(strell_session* session, int media, int kind);
STRELL_API int strell_session_info(strell_session* session, const char* key, char* buf, unsigned buf_len);
STRELL_API int strell_session_error(strell_session* session);

// X-sessions: publish and subscribe by stream type. They share the session
// set; media-session handles are unknown here. Arrays with a count above 0
// must not be null, out records never (-1 before anything is read);
// negative counts are 0.
STRELL_API strell_session* strell_xsession_new(strell_user* user, const char* name, uintptr_t user_data);
STRELL_API void strell_xsession_delete(strell_session* xsession);
STRELL_API int strell_xsession_setting(strell_session* xsession, const char* key, const char* value);
STRELL_API int strell_xsession_join(strell_session* xsession, const int32_t* stream_types, int count);
STRELL_API int strell_xsession_leave(strell_session* xsession);
// 0 once handed over: refusals (not joined, nothing new) only reach the log.
STRELL_API int strell_xsession_publish(strell_session* xsession, const int32_t* stream_types, int count);
STRELL_API int strell_xsession_unpublish(strell_session* xsession, const int32_t* stream_types, int count);
// At most 36 publishers of at most 16 streams are read.
STRELL_API int strell_xsession_subscribe(strell_session* xsession, const strell_publisher_list* publishers);
STRELL_API int strell_xsession_unsubscribe(strell_session* xsession, const strell_publisher_list* publishers);
STRELL_API int strell_xsession_get_publisher(strell_session* xsession, strell_publisher_list* out);
STRELL_API int strell_xsession_get_local_stream(strell_session* xsession, strell_local_streams* out);
// -1 and out untouched until that configuration has arrived.
STRELL_API int strell_xsession_get_call_config(strell_session* xsession, strell_call_config* out);
STRELL_API int strell_xsession_get_audio_config(strell_session* xsession, strell_audio_config* out);
STRELL_API int strell_xsession_get_camera_config(strell_session* xsession, strell_video_config* out);
STRELL_API int strell_xsession_get_capture_config(strell_session* xsession, strell_video_config* out);
// kind 0 round-trip ms, 1 up loss, 2 down loss (percent); -1 unknown.
STRELL_API int strell_xsession_stats(strell_session* xsession, int stream_type, int kind);
// kind 3 data packets sent (flag 0), 4 their bytes, 5 and 6 the same with a
// flag, 7 media packets received, 8 their bytes: the low 32 bits; 0 else.
STRELL_API uint32_t strell_xsession_media_stats(strell_session* xsession, int stream_type, int kind);
// The last route trace (JSON) of the type's path: its length; copied with a
// zero only when buf holds it whole.
STRELL_API int strell_xsession_traceroute(strell_session* xsession, int stream_type, char* buf, int buf_len);
STRELL_API void strell_xsession_outgoing_data(strell_session* xsession, uint8_t kind, const void* data,
                                              int len, int stream_type);
// -1 to null, -2 content null, -5 not initialised or failed, -3 unknown
// handle, -4 handle without object; else 0 sent, -1 not joined.
STRELL_API int strell_xsession_send_msg(strell_session* xsession, int type, const char* to,
                                        const char* content);
STRELL_API int strell_xsession_video_resolution_change(strell_session* xsession, int width, int height);
STRELL_API int strell_xsession_response_transaction(strell_session* xsession, const char* transaction_id,
                                                    int code, const char* body);
// The outcome comes through bot100_action_callback; results as send_msg.
STRELL_API int strell_xsession_bot100_list(bool aibot, strell_session* xsession, const char* channel);
STRELL_API int strell_xsession_bot100_play(bool aibot, strell_session* xsession, const char* resource,
                                           int value);
STRELL_API int strell_xsession_bot100_stop(bool aibot, strell_session* xsession, const char* key);
STRELL_API int strell_xsession_bot100_set_pause(bool aibot, strell_session* xsession, const char* key,
                                                bool pause);
STRELL_API int strell_xsession_error(strell_session* xsession);
STRELL_API int strell_xsession_config(strell_session* xsession);
STRELL_API int strell_xsession_info();

} // extern "C"
