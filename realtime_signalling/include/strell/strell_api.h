#pragma once

// The C interface of strell_ua8: core, users and the event callbacks. The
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
// The x-session callbacks' records belong to the x-session functions; until
// those exist the pointers are kept and never called.
typedef void (*strell_session_callback)(strell_session* session, const void* record);

extern "C" {

STRELL_API int strell_core_init(
    const char* log_path, int log_level, strell_user_state_callback user_state_callback,
    strell_user_event_callback user_event_callback, strell_state_changed_callback state_changed_callback,
    strell_media_update_callback media_update_callback, strell_media_data_callback media_data_callback,
    strell_session_callback data_received_callback, strell_session_callback publisher_update_callback,
    strell_session_callback config_update_callback, strell_session_callback rtmp_update_callback,
    strell_session_callback xsession_event_callback, strell_session_callback xsession_msg_callback,
    strell_session_callback transaction_callback, strell_session_callback bot100_action_callback,
    strell_session_callback bot100_notify_callback);
STRELL_API void strell_core_run();
STRELL_API void strell_core_stop();
STRELL_API void strell_core_terminate();
STRELL_API int strell_core_system_info(char* buf, int buf_len);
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

} // extern "C"
