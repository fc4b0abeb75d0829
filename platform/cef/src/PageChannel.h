#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <functional>

namespace cef {

// The object a page's bridge script reaches over the page's web channel.
// Every argument comes from the page and is untrusted; the browser that owns
// the channel checks the document id and hands the rest on.
//
// Threads: the GUI thread (the web channel's).
class PageChannel : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void(const QString& doc)> ready;
        std::function<void(const QString& doc)> gone;
        std::function<void(const QString& doc, const QString& name, const QJsonArray& args)> call;
        std::function<void(const QString& doc, int ticket, bool result)> callbackDone;
        std::function<void(const QString& doc, const QString& message, const QString& resource, int line,
                           int column, const QString& sourceLine)>
            uncaught;
    };
    explicit PageChannel(QObject* parent = nullptr) : QObject(parent) {}
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void clearHooks() { m_hooks = Hooks(); }

    Q_INVOKABLE void documentReady(const QString& doc)
    {
        if (m_hooks.ready) {
            m_hooks.ready(doc);
        }
    }
    Q_INVOKABLE void documentGone(const QString& doc)
    {
        if (m_hooks.gone) {
            m_hooks.gone(doc);
        }
    }
    Q_INVOKABLE void call(const QString& doc, const QString& name, const QJsonArray& args)
    {
        if (m_hooks.call) {
            m_hooks.call(doc, name, args);
        }
    }
    Q_INVOKABLE void callbackDone(const QString& doc, int ticket, bool result)
    {
        if (m_hooks.callbackDone) {
            m_hooks.callbackDone(doc, ticket, result);
        }
    }
    Q_INVOKABLE void uncaught(const QString& doc, const QString& message, const QString& resource, int line,
                              int column, const QString& sourceLine)
    {
        if (m_hooks.uncaught) {
            m_hooks.uncaught(doc, message, resource, line, column, sourceLine);
        }
    }

signals:
    // Asks the document to call the function it keeps under functionId.
    void invoke(const QString& doc, int ticket, int functionId, const QJsonArray& args);

private:
    Hooks m_hooks;
};

} // namespace cef
