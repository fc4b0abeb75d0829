#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <utility>

// Base types of our engine layer: counted objects, counted references, text,
// the engine's enumerations and small records. The browser library is
// written against these names; the engine behind them is Qt WebEngine or,
// in unit tests, the fake engine (cef/fake_engine.h).
//
// Threads: reference counts are atomic; everything else is plain data.

// Engine objects are counted; the last Release deletes. Interfaces inherit it
// virtually, so an object implementing several interfaces has one count.
class CefBaseRefCounted
{
public:
    CefBaseRefCounted() = default;
    CefBaseRefCounted(const CefBaseRefCounted&) = delete;
    CefBaseRefCounted& operator=(const CefBaseRefCounted&) = delete;

    void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // True when this call deleted the object.
    bool Release() const
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    bool HasOneRef() const { return m_refs.load(std::memory_order_acquire) == 1; }
    bool HasAtLeastOneRef() const { return m_refs.load(std::memory_order_acquire) >= 1; }

protected:
    virtual ~CefBaseRefCounted() = default;

private:
    mutable std::atomic<int> m_refs{0};
};

template <class T> class CefRefPtr
{
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    CefRefPtr(T* p) : m_p(p)
    {
        if (m_p) {
            m_p->AddRef();
        }
    }
    CefRefPtr(const CefRefPtr& o) : CefRefPtr(o.m_p) {}
    template <class U> CefRefPtr(const CefRefPtr<U>& o) : CefRefPtr(o.get()) {}
    CefRefPtr(CefRefPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~CefRefPtr()
    {
        if (m_p) {
            m_p->Release();
        }
    }
    CefRefPtr& operator=(CefRefPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const CefRefPtr& o) const { return m_p == o.m_p; }
    bool operator!=(const CefRefPtr& o) const { return m_p != o.m_p; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_p != nullptr; }
    bool operator!() const { return m_p == nullptr; }
    void reset() { *this = CefRefPtr(); }

private:
    T* m_p = nullptr;
};

// The engine's text is UTF-16; QString is exactly that.
using CefString = QString;

// A native window: the WId of a Qt widget's native window.
using CefWindowHandle = quintptr;

enum cef_log_severity_t
{
    LOGSEVERITY_DEFAULT = 0,
    LOGSEVERITY_VERBOSE = 1,
    LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
    LOGSEVERITY_INFO = 2,
    LOGSEVERITY_WARNING = 3,
    LOGSEVERITY_ERROR = 4,
    LOGSEVERITY_FATAL = 5,
    LOGSEVERITY_DISABLE = 99,
};

enum cef_termination_status_t
{
    TS_ABNORMAL_TERMINATION = 0,
    TS_PROCESS_WAS_KILLED = 1,
    TS_PROCESS_CRASHED = 2,
    TS_PROCESS_OOM = 3,
};

enum cef_urlrequest_status_t
{
    UR_UNKNOWN = 0,
    UR_SUCCESS = 1,
    UR_IO_PENDING = 2,
    UR_CANCELED = 3,
    UR_FAILED = 4,
};

enum cef_return_value_t
{
    RV_CANCEL = 0,
    RV_CONTINUE = 1,
    RV_CONTINUE_ASYNC = 2,
};

enum cef_thread_id_t
{
    TID_UI = 0,
    TID_FILE_BACKGROUND = 1,
    TID_IO = 6,
    TID_RENDERER = 7,
};

enum cef_process_id_t
{
    PID_BROWSER = 0,
    PID_RENDERER = 1,
};

enum cef_state_t
{
    STATE_DEFAULT = 0,
    STATE_ENABLED = 1,
    STATE_DISABLED = 2,
};

// Network error codes the layer reports (the engine's own numbering).
enum cef_errorcode_t
{
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_BLOCKED_BY_CLIENT = -20,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_INTERNET_DISCONNECTED = -106,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_SSL_VERSION_OR_CIPHER_MISMATCH = -113,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_DATE_INVALID = -201,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_CERT_INVALID = -207,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_INSECURE_RESPONSE = -501,
};

enum cef_drag_operations_mask_t : uint32_t
{
    DRAG_OPERATION_NONE = 0,
    DRAG_OPERATION_COPY = 1,
    DRAG_OPERATION_LINK = 2,
    DRAG_OPERATION_MOVE = 16,
};

enum cef_permission_request_types_t : uint32_t
{
    CEF_PERMISSION_TYPE_NONE = 0,
    CEF_PERMISSION_TYPE_CAMERA_STREAM = 1 << 3,
    CEF_PERMISSION_TYPE_CLIPBOARD = 1 << 4,
    CEF_PERMISSION_TYPE_GEOLOCATION = 1 << 7,
    CEF_PERMISSION_TYPE_MIC_STREAM = 1 << 10,
    CEF_PERMISSION_TYPE_NOTIFICATIONS = 1 << 14,
};

enum cef_permission_request_result_t
{
    CEF_PERMISSION_RESULT_ACCEPT = 0,
    CEF_PERMISSION_RESULT_DENY = 1,
    CEF_PERMISSION_RESULT_DISMISS = 2,
    CEF_PERMISSION_RESULT_IGNORE = 3,
};

enum cef_context_menu_type_flags_t : uint32_t
{
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1 << 0,
    CM_TYPEFLAG_FRAME = 1 << 1,
    CM_TYPEFLAG_LINK = 1 << 2,
    CM_TYPEFLAG_MEDIA = 1 << 3,
    CM_TYPEFLAG_SELECTION = 1 << 4,
    CM_TYPEFLAG_EDITABLE = 1 << 5,
};

enum cef_event_flags_t : uint32_t
{
    EVENTFLAG_NONE = 0,
};

enum cef_key_event_type_t
{
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN = 1,
    KEYEVENT_KEYUP = 2,
    KEYEVENT_CHAR = 3,
};

enum cef_paint_element_type_t
{
    PET_VIEW = 0,
    PET_POPUP = 1,
};

enum cef_transition_type_t : uint32_t
{
    TT_LINK = 0,
    TT_EXPLICIT = 1,
};

struct CefPoint
{
    int x = 0;
    int y = 0;
};

struct CefRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct CefKeyEvent
{
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    int windows_key_code = 0;
    bool focus_on_editable_field = false;
};

// Process-wide settings handed to CefInitialize.
struct CefSettings
{
    bool no_sandbox = false;
    CefString browser_subprocess_path;
    bool multi_threaded_message_loop = false;
    bool external_message_pump = false;
    bool windowless_rendering_enabled = false;
    CefString cache_path;
    CefString root_cache_path;
    bool persist_session_cookies = false;
    bool persist_user_preferences = false;
    CefString user_agent;
    CefString user_agent_product;
    CefString locale;
    CefString log_file;
    cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
    int uncaught_exception_stack_size = 0;
    int remote_debugging_port = 0;
    uint32_t background_color = 0;
};

// Per-browser settings.
struct CefBrowserSettings
{
    int windowless_frame_rate = 0;
    cef_state_t javascript_close_windows = STATE_DEFAULT;
    cef_state_t local_storage = STATE_DEFAULT;
    uint32_t background_color = 0;
};

// Where a browser lives: a child of a native window, a popup window with a
// title, or no window at all (painted into memory).
struct CefWindowInfo
{
    enum class Kind
    {
        Child = 1,
        Popup = 2,
        Windowless = 3,
    };
    Kind kind = Kind::Child;
    CefWindowHandle parent_window = 0;
    CefRect bounds;
    CefString window_name;
    bool shared_texture_enabled = false;

    void SetAsChild(CefWindowHandle parent, const CefRect& rect)
    {
        kind = Kind::Child;
        parent_window = parent;
        bounds = rect;
    }
    void SetAsPopup(CefWindowHandle owner, const CefString& title)
    {
        kind = Kind::Popup;
        parent_window = owner;
        window_name = title;
    }
    void SetAsWindowless(CefWindowHandle parent)
    {
        kind = Kind::Windowless;
        parent_window = parent;
    }
};

struct CefMainArgs
{
    int argc = 0;
    char** argv = nullptr;
};
