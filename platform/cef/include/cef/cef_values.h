#pragma once

#include "cef/cef_base.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

// Value objects that travel between the engine and its clients: argument
// lists, process messages, requests and responses, menu models, drag data,
// download items, the command line, and the callbacks of asynchronous
// decisions.
//
// Threads: a value object belongs to whoever holds it; none is shared.

class CefListValue : public virtual CefBaseRefCounted
{
public:
    enum class Type
    {
        Null = 1,
        Int = 2,
        String = 3,
    };
    static CefRefPtr<CefListValue> Create() { return new CefListValue(); }

    size_t GetSize() const { return m_values.size(); }
    bool SetSize(size_t size)
    {
        m_values.resize(static_cast<int>(size));
        return true;
    }
    Type GetType(size_t index) const;
    bool SetString(size_t index, const CefString& value);
    bool SetInt(size_t index, int value);
    CefString GetString(size_t index) const;
    int GetInt(size_t index) const;

private:
    QVector<QVariant> m_values;
};

class CefProcessMessage : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name) { return new CefProcessMessage(name); }
    CefString GetName() const { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() const { return m_args; }

private:
    explicit CefProcessMessage(const CefString& name) : m_name(name), m_args(CefListValue::Create()) {}
    CefString m_name;
    CefRefPtr<CefListValue> m_args;
};

class CefRequest : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefRequest> Create() { return new CefRequest(); }
    CefString GetURL() const { return m_url; }
    void SetURL(const CefString& url) { m_url = url; }
    CefString GetMethod() const { return m_method; }
    void SetMethod(const CefString& method) { m_method = method; }

private:
    CefString m_url;
    CefString m_method = QStringLiteral("GET");
};

class CefResponse : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefResponse> Create() { return new CefResponse(); }
    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    cef_errorcode_t GetError() const { return m_error; }
    void SetError(cef_errorcode_t error) { m_error = error; }

private:
    int m_status = 0;
    cef_errorcode_t m_error = ERR_NONE;
};

class CefContextMenuParams : public virtual CefBaseRefCounted
{
public:
    explicit CefContextMenuParams(uint32_t typeFlags, const CefString& linkUrl = {})
        : m_typeFlags(typeFlags), m_linkUrl(linkUrl)
    {
    }
    uint32_t GetTypeFlags() const { return m_typeFlags; }
    CefString GetLinkUrl() const { return m_linkUrl; }

private:
    uint32_t m_typeFlags = CM_TYPEFLAG_NONE;
    CefString m_linkUrl;
};

class CefMenuModel : public virtual CefBaseRefCounted
{
public:
    struct Item
    {
        int commandId = 0;
        CefString label;
    };
    static CefRefPtr<CefMenuModel> Create() { return new CefMenuModel(); }
    size_t GetCount() const { return m_items.size(); }
    bool Clear()
    {
        m_items.clear();
        return true;
    }
    bool AddItem(int commandId, const CefString& label)
    {
        m_items.push_back({commandId, label});
        return true;
    }
    int GetCommandIdAt(size_t index) const { return index < m_items.size() ? m_items[index].commandId : -1; }
    CefString GetLabelAt(size_t index) const
    {
        return index < m_items.size() ? m_items[index].label : CefString();
    }

private:
    std::vector<Item> m_items;
};

class CefDragData : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefDragData> Create() { return new CefDragData(); }
    bool IsFile() const { return !m_files.isEmpty(); }
    bool IsLink() const { return !m_linkUrl.isEmpty(); }
    bool GetFileNames(std::vector<CefString>& names) const
    {
        for (const auto& f : m_files) {
            names.push_back(f);
        }
        return !m_files.isEmpty();
    }
    void AddFile(const CefString& path) { m_files.append(path); }
    void SetLinkURL(const CefString& url) { m_linkUrl = url; }

private:
    QStringList m_files;
    CefString m_linkUrl;
};

class CefDownloadItem : public virtual CefBaseRefCounted
{
public:
    bool IsComplete() const { return m_complete; }
    CefString GetFullPath() const { return m_fullPath; }
    CefString GetURL() const { return m_url; }
    void SetComplete(bool complete) { m_complete = complete; }
    void SetFullPath(const CefString& path) { m_fullPath = path; }
    void SetURL(const CefString& url) { m_url = url; }

private:
    bool m_complete = false;
    CefString m_fullPath;
    CefString m_url;
};

// Answers to asynchronous engine questions. Each calls its function once;
// a callback dropped without an answer counts as a refusal.
class CefCallback : public virtual CefBaseRefCounted
{
public:
    explicit CefCallback(std::function<void(bool)> done) : m_done(std::move(done)) {}
    void Continue() { finish(true); }
    void Cancel() { finish(false); }
    bool Answered() const { return m_answered; }
    bool Accepted() const { return m_accepted; }

private:
    void finish(bool ok)
    {
        if (m_answered) {
            return;
        }
        m_answered = true;
        m_accepted = ok;
        if (m_done) {
            m_done(ok);
        }
    }
    std::function<void(bool)> m_done;
    bool m_answered = false;
    bool m_accepted = false;
};

class CefPermissionPromptCallback : public virtual CefBaseRefCounted
{
public:
    explicit CefPermissionPromptCallback(std::function<void(cef_permission_request_result_t)> done)
        : m_done(std::move(done))
    {
    }
    void Continue(cef_permission_request_result_t result)
    {
        if (m_answered) {
            return;
        }
        m_answered = true;
        m_result = result;
        if (m_done) {
            m_done(result);
        }
    }
    bool Answered() const { return m_answered; }
    cef_permission_request_result_t Result() const { return m_result; }

private:
    std::function<void(cef_permission_request_result_t)> m_done;
    bool m_answered = false;
    cef_permission_request_result_t m_result = CEF_PERMISSION_RESULT_IGNORE;
};

class CefBeforeDownloadCallback : public virtual CefBaseRefCounted
{
public:
    explicit CefBeforeDownloadCallback(std::function<void(const CefString&, bool)> done)
        : m_done(std::move(done))
    {
    }
    // An empty path with showDialog lets the user pick the target.
    void Continue(const CefString& downloadPath, bool showDialog)
    {
        if (m_answered) {
            return;
        }
        m_answered = true;
        if (m_done) {
            m_done(downloadPath, showDialog);
        }
    }
    bool Answered() const { return m_answered; }

private:
    std::function<void(const CefString&, bool)> m_done;
    bool m_answered = false;
};

class CefDownloadItemCallback : public virtual CefBaseRefCounted
{
public:
    explicit CefDownloadItemCallback(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    void Cancel()
    {
        if (m_cancel) {
            m_cancel();
        }
    }

private:
    std::function<void()> m_cancel;
};

// The browser process's command line: switches without their leading "--",
// kept in the order they were appended (a repeat is kept too).
class CefCommandLine : public virtual CefBaseRefCounted
{
public:
    struct Switch
    {
        QString name;
        QString value;
        bool hasValue = false;
    };
    static CefRefPtr<CefCommandLine> CreateCommandLine() { return new CefCommandLine(); }

    void InitFromArgv(int argc, const char* const* argv);
    void InitFromArguments(const QStringList& arguments);
    void AppendSwitch(const CefString& name);
    void AppendSwitchWithValue(const CefString& name, const CefString& value);
    bool HasSwitch(const CefString& name) const;
    // The last value given to the switch; empty when absent.
    CefString GetSwitchValue(const CefString& name) const;
    const std::vector<Switch>& GetSwitches() const { return m_switches; }
    CefString GetProgram() const { return m_program; }
    // "program --a --b=v ...", as the engine renders it.
    CefString GetCommandLineString() const;
    void RemoveSwitch(const CefString& name);

private:
    static QString stripPrefix(const QString& name);
    QString m_program;
    std::vector<Switch> m_switches;
    QStringList m_args;
};
