#include "renderer/QRendererHandlerJSToB.h"

#include "app/QZCefSubProcessQt/TestModeScript.h"
#include "log/LogManager.h"
#include "renderer/BridgeMessages.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace client::v8handler {

namespace {

qint64 TextUnits(const QJsonArray& arguments)
{
    qint64 units = 0;
    for (const QJsonValue& v : arguments) {
        if (v.isString()) {
            units += v.toString().size();
        } else if (v.isObject() || v.isArray()) {
            // Only the callback marker is an object; anything bigger is refused.
            units += 64;
        }
    }
    return units;
}

// The page's marker for a passed function: {"function": id}, id >= 0.
bool FunctionMarker(const QJsonValue& value, int& pageId)
{
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("function"));
    if (o.size() != 1 || !id.isDouble()) {
        return false;
    }
    const double d = id.toDouble();
    if (d < 0 || d > 2147483647.0 || d != static_cast<double>(static_cast<int>(d))) {
        return false;
    }
    pageId = static_cast<int>(d);
    return true;
}

// The arguments of the two-string calls, with the exception text a page sees
// for the first fault.
bool TwoStrings(const QJsonArray& arguments, QString& exception)
{
    if (arguments.size() != 2) {
        exception = QStringLiteral("arg count!=2");
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (!arguments[i].isString()) {
            exception = QStringLiteral("arg[%1] not string").arg(i);
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- handler

QCefV8Handler::QCefV8Handler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefV8Context> context, std::shared_ptr<BrowserBridgeState> state,
                             int flushPeriodMs)
    : m_browser(std::move(browser)), m_frame(std::move(frame)), m_context(std::move(context)),
      m_state(std::move(state))
{
    m_browserId = m_browser ? m_browser->GetIdentifier() : 0;
    m_frameId = m_frame ? m_frame->GetIdentifier() : -1;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(flushPeriodMs > 0 ? flushPeriodMs : bridge::kFlushPeriodMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this]() { DelayedSendMessage(); });
    m_timer->start();
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1/%2]V8Handler Begin").arg(m_browserId).arg(m_frameId));
}

QCefV8Handler::~QCefV8Handler()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1/%2]V8Handler End").arg(m_browserId).arg(m_frameId));
    m_stopped = true;
    m_timer.reset();
}

bool QCefV8Handler::Execute(const QString& name, const QJsonArray& arguments, int& retval, QString& exception)
{
    retval = -1;
    if (!m_browser) {
        exception = QStringLiteral("browser invalid");
    } else if (m_stopped || !m_context || !m_context->IsValid()) {
        exception = QStringLiteral("invalid object");
    } else if (TextUnits(arguments) > bridge::kMaxCallUnits) {
        exception = QStringLiteral("arg too large");
    } else if (DispatchJSCall(name, exception, arguments)) {
        retval = 0;
    }
    if (!exception.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1/%2] JS->CPP Name:%3, retval:%4, exception:%5")
                                    .arg(m_browserId)
                                    .arg(m_frameId)
                                    .arg(name.left(64))
                                    .arg(retval)
                                    .arg(exception));
    }
    return true;
}

bool QCefV8Handler::DispatchJSCall(const QString& name, QString& exception, const QJsonArray& arguments)
{
    if (name == QLatin1String("QzJs_get_encode")) {
        return HandleJSCallEncode(exception, arguments);
    }
    if (name == QLatin1String("QzJs_get")) {
        return HandleJSCall(exception, arguments);
    }
    if (name == QLatin1String("comm_type_get_encode_back")) {
        return HandlJSCallBack(exception, arguments);
    }
    if (name == QLatin1String("QzJs_get_callback")) {
        return HandleJSCallWithCallback(exception, arguments);
    }
    exception = QStringLiteral("Invalid function call");
    return false;
}

bool QCefV8Handler::HandleJSCall(QString& exception, const QJsonArray& arguments)
{
    if (!TwoStrings(arguments, exception)) {
        return false;
    }
    ++m_callSeq;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(bridge::kR2BCallCPlus);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetSize(3);
    args->SetString(0, arguments[0].toString());
    args->SetString(1, arguments[1].toString());
    args->SetInt(2, m_callSeq);
    return SentToBrowser(exception, message);
}

bool QCefV8Handler::HandleJSCallEncode(QString& exception, const QJsonArray& arguments)
{
    if (arguments.size() != 1) {
        exception = QStringLiteral("arg count != 1");
        return false;
    }
    if (!arguments[0].isString()) {
        exception = QStringLiteral("arg[0] not string");
        return false;
    }
    const QString json = arguments[0].toString();
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1/%2] JS->CPP Name:%3, json:%4")
                                .arg(m_browserId)
                                .arg(m_frameId)
                                .arg(QStringLiteral("JSCallEncode"), json));
    CommandOptionList calls;
    if (!ParseCommandOptionList(json, calls)) {
        exception = QStringLiteral("arg invalid json");
        return false;
    }
    qint64 units = 0;
    for (const auto& c : calls) {
        units += c.first.size() + c.second.size();
    }
    if (m_pendingUnits + units > kMaxPendingUnits) {
        exception = QStringLiteral("queue full");
        return false;
    }
    m_pendingUnits += units;
    m_pendingCalls.append(calls);
    return true;
}

bool QCefV8Handler::HandleJSCallWithCallback(QString& exception, const QJsonArray& arguments)
{
    int pageId = -1;
    if (arguments.size() == 2) {
        if (!arguments[0].isString() || !arguments[1].isString()) {
            exception = QStringLiteral("arg[0] | arg[1]  not string");
            return false;
        }
    } else if (arguments.size() == 3) {
        if (!arguments[0].isString() || !arguments[1].isString() || !FunctionMarker(arguments[2], pageId)) {
            exception = QStringLiteral("arg[0] | arg[1] | arg[2] not string");
            return false;
        }
    } else {
        exception = QStringLiteral("arg count invalid");
        return false;
    }
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(bridge::kR2BCallback);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetSize(3);
    int id = -1;
    if (pageId >= 0) {
        id = m_state->nextCallbackId++;
        m_state->callbacks[id] = {m_context, pageId};
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1/%2] callback kept : id:[%3] page id:[%4]")
                                    .arg(m_browserId)
                                    .arg(m_frameId)
                                    .arg(id)
                                    .arg(pageId));
    }
    args->SetInt(0, id);
    args->SetString(1, arguments[0].toString());
    args->SetString(2, arguments[1].toString());
    SentToBrowser(exception, message);
    return true;
}

bool QCefV8Handler::HandlJSCallBack(QString& exception, const QJsonArray& arguments)
{
    if (!TwoStrings(arguments, exception)) {
        return false;
    }
    const QString type = arguments[0].toString();
    const QString param = arguments[1].toString();
    QZ_LOG(LogLevel::Plain, QStringLiteral("INFO: js->c++ : type:[%1] param:[%2]").arg(type, param));
    const bool complete = type == QLatin1String("complete");
    const bool dataError = type == QLatin1String("DataError");
    if (!complete && !dataError && type != QLatin1String("BaseError")) {
        exception = QStringLiteral("Invalid type");
        return false;
    }
    QJsonObject object;
    if (!JsonHelper::ParseJson(param.toUtf8(), object)) {
        exception = QStringLiteral("arg[1] not json string");
        return false;
    }
    qint32 index = 0;
    if (complete) {
        if (!JsonHelper::GetValue(object, QStringLiteral("index"), index)) {
            exception = QStringLiteral("arg[1] json without index");
            return false;
        }
        const int last = m_state->lastAckIndex;
        if (index != last + 1 && last != 0) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("ERROR: Lost message : type:[%1] param:[%2] last_seq:[%3] current_seq:[%4]")
                       .arg(type, param)
                       .arg(last)
                       .arg(index));
        }
        m_state->lastAckIndex = index;
        return true;
    }
    if (!JsonHelper::GetValue(object, QStringLiteral("index"), index)) {
        exception = QStringLiteral("arg[1] not json without index");
        return false;
    }
    qint32 position = 0;
    if (dataError && !JsonHelper::GetValue(object, QStringLiteral("errorPosition"), position)) {
        exception = QStringLiteral("arg[1] not json without errorPosition");
        return false;
    }
    QJsonValue info;
    if (!JsonHelper::FindValue(object, QStringLiteral("errorInfo"), info) || info.isNull()) {
        exception = QStringLiteral("arg[1] not json without errorInfo");
        return false;
    }
    return true;
}

bool QCefV8Handler::SentToBrowser(QString& exception, CefRefPtr<CefProcessMessage> message)
{
    Q_UNUSED(exception)
    if (m_frame) {
        m_frame->SendProcessMessage(PID_BROWSER, message);
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1/%2] Render->Browser").arg(m_browserId).arg(m_frameId));
    return true;
}

void QCefV8Handler::DelayedSendMessage()
{
    if (m_stopped || m_pendingCalls.isEmpty()) {
        return;
    }
    ++m_encodeSeq;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(bridge::kR2BCallCPlusEncode);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetSize(static_cast<size_t>(1 + 2 * m_pendingCalls.size()));
    args->SetInt(0, m_encodeSeq);
    size_t next = 1;
    for (const auto& call : m_pendingCalls) {
        args->SetString(next++, call.first);
        args->SetString(next++, call.second);
    }
    m_pendingCalls.clear();
    m_pendingUnits = 0;
    QZ_LOG(LogLevel::Plain, QStringLiteral("INFO: RenderToBrowserDelayedCallHelper::CallImpl 5 : "
                                           "index:[%1] seq_num:[%2]")
                                .arg(next)
                                .arg(m_encodeSeq));
    QString unused;
    SentToBrowser(unused, message);
}

void QCefV8Handler::ReleaseContextCallbacks(CefRefPtr<CefV8Context> context)
{
    for (auto it = m_state->callbacks.begin(); it != m_state->callbacks.end();) {
        if (it->second.context && context && it->second.context->IsSame(context)) {
            it = m_state->callbacks.erase(it);
        } else {
            ++it;
        }
    }
}

void QCefV8Handler::Stop()
{
    if (m_stopped) {
        return;
    }
    DelayedSendMessage();
    m_stopped = true;
    m_timer.reset();
}

// ---------------------------------------------------------------- browser messages

bool QCefV8Handler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             cef_process_id_t, CefRefPtr<CefProcessMessage> message)
{
    QString exception;
    bool result = true;
    const QString name = message ? message->GetName() : QString();
    if (name == bridge::kB2RCallJsEncode) {
        HandleEncodeMessage(exception, browser, frame, message);
    } else if (name == bridge::kB2RCallJs) {
        HandleMessage(exception, browser, message);
    } else if (name == bridge::kB2RMsg) {
        HandleLogMessage(exception, browser, message);
    } else if (name == bridge::kB2RCallJsCallback) {
        HandleJsCallbackMessage(exception, browser, message);
    } else {
        exception = QStringLiteral("unknown message name");
        result = false;
    }
    if (!exception.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] browser->render : (name:%2) exception:[%3]")
                                    .arg(browser ? browser->GetIdentifier() : 0)
                                    .arg(name, exception));
    }
    return result;
}

namespace {

CefRefPtr<CefFrame> GetValidMainFrame(QString& exception, CefRefPtr<CefBrowser> browser)
{
    if (!browser) {
        exception = QStringLiteral("browser nullptr");
        return nullptr;
    }
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (!frame) {
        exception = QStringLiteral("mainframe nullptr");
        return nullptr;
    }
    if (!frame->IsValid()) {
        exception = QStringLiteral("mainframe invalid");
        return nullptr;
    }
    return frame;
}

CefRefPtr<CefListValue> GetMessageArguments(QString& exception, CefRefPtr<CefProcessMessage> message)
{
    if (!message) {
        exception = QStringLiteral("message nullptr");
        return nullptr;
    }
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (!args) {
        exception = QStringLiteral("argumentlist nullptr");
    }
    return args;
}

// A failed script is only known later: its line comes then.
void LogScriptFailure(int browserId, const QString& name)
{
    QZ_LOG_FN(QStringLiteral("client::v8handler::QCefV8Handler::OnProcessMessageReceived"), LogLevel::Plain,
              QStringLiteral("Browser[%1] browser->render : (name:%2) exception:[%3]")
                  .arg(browserId)
                  .arg(name, QStringLiteral("render->js fail")));
}

} // namespace

void QCefV8Handler::HandleEncodeMessage(QString& exception, CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message)
{
    if (!frame || !message || !message->GetArgumentList()) {
        return;
    }
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    const size_t n = args->GetSize();
    if (!(n > 2 && n % 2 == 1) || args->GetType(0) != CefListValue::Type::Int) {
        exception = QStringLiteral("invalid argument count :  size:%1").arg(n);
        return;
    }
    const int browserId = browser ? browser->GetIdentifier() : 0;
    const int seq = args->GetInt(0);
    const int last = m_state->lastEncodeSeq;
    if (seq != last + 1 && last != 0) {
        exception = QStringLiteral("Lost message : last_seq:[%1] current_seq:[%2]").arg(last).arg(seq);
    }
    m_state->lastEncodeSeq = seq;
    QJsonArray delivery;
    for (size_t i = 1; i + 1 < n; i += 2) {
        delivery.append(QJsonObject{{QStringLiteral("type"), args->GetString(i)},
                                    {QStringLiteral("value"), args->GetString(i + 1)}});
    }
    const QByteArray json = QJsonDocument(delivery).toJson(QJsonDocument::Indented);
    const QString script = QStringLiteral("window.comm_type_get_encode('%1','%2');")
                               .arg(seq)
                               .arg(QString::fromLatin1(json.toBase64()));
    const QString url = frame->GetURL();
    const QString name = message->GetName();
    frame->ExecuteJavaScriptChecked(script, url, 0, [browserId, name](bool ran) {
        if (!ran) {
            LogScriptFailure(browserId, name);
        }
    });
    QZ_LOG(LogLevel::Plain, QStringLiteral("[BrowserID:%1] render->js : [%2] MainURL:[%3] srcjson:[%4]")
                                .arg(browserId)
                                .arg(script, url, QString::fromUtf8(json)));
}

void QCefV8Handler::HandleMessage(QString& exception, CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefProcessMessage> message)
{
    CefRefPtr<CefFrame> frame = GetValidMainFrame(exception, browser);
    if (!frame) {
        return;
    }
    CefRefPtr<CefListValue> args = GetMessageArguments(exception, message);
    if (!args) {
        return;
    }
    const int browserId = browser->GetIdentifier();
    const QString name = message->GetName();
    const QString url = frame->GetURL();
    for (size_t i = 0; i < args->GetSize(); ++i) {
        const QString code = args->GetString(i);
        frame->ExecuteJavaScriptChecked(code, url, 0, [browserId, name](bool ran) {
            if (!ran) {
                LogScriptFailure(browserId, name);
            }
        });
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Browser[%1] render->js : code:[%2] URL:[%3]").arg(browserId).arg(code, url));
    }
}

void QCefV8Handler::HandleJsCallbackMessage(QString& exception, CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefProcessMessage> message)
{
    CefRefPtr<CefFrame> frame = GetValidMainFrame(exception, browser);
    if (!frame) {
        return;
    }
    CefRefPtr<CefListValue> args = GetMessageArguments(exception, message);
    if (!args || args->GetSize() == 0) {
        return;
    }
    const int browserId = browser->GetIdentifier();
    const int id = args->GetInt(0);
    auto it = m_state->callbacks.find(id);
    if (it == m_state->callbacks.end() || !it->second.context || !it->second.context->IsValid()) {
        // Its document went (or it never was): the answer is not for this page.
        QZ_LOG(
            LogLevel::Plain,
            QStringLiteral("Browser[%1] callback id:[%2] not kept, answer dropped").arg(browserId).arg(id));
        return;
    }
    QJsonArray values;
    for (size_t i = 1; i < args->GetSize(); ++i) {
        switch (args->GetType(i)) {
        case CefListValue::Type::Int:
            values.append(args->GetInt(i));
            break;
        case CefListValue::Type::String:
            values.append(args->GetString(i));
            break;
        case CefListValue::Type::Null:
            values.append(QJsonValue());
            break;
        }
    }
    const QString url = frame->GetURL();
    it->second.context->CallKeptFunction(it->second.pageId, values, [browserId, url](bool returnedTrue) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] render->js callback : code:[%2] URL:[%3]")
                                    .arg(browserId)
                                    .arg(returnedTrue ? 1 : 0)
                                    .arg(url));
    });
}

void QCefV8Handler::HandleLogMessage(QString& exception, CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefProcessMessage> message)
{
    if (!GetValidMainFrame(exception, browser)) {
        return;
    }
    CefRefPtr<CefListValue> args = GetMessageArguments(exception, message);
    if (!args) {
        return;
    }
    if (args->GetSize() == 0) {
        exception = QStringLiteral("no argument");
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] QZ_IPC_B2R_LOG : str_msg:[%2]")
                                .arg(browser->GetIdentifier())
                                .arg(args->GetString(0)));
}

// ---------------------------------------------------------------- delegate

QRendererHandlerJSToB::QRendererHandlerJSToB(int flushPeriodMs) : m_flushPeriodMs(flushPeriodMs) {}

QRendererHandlerJSToB::~QRendererHandlerJSToB()
{
    for (auto& entry : m_browsers) {
        if (entry.second->current) {
            entry.second->current->Stop();
        }
        // The document's handler holds the state it is held by: let go of
        // it here, or neither is ever freed.
        entry.second->current = nullptr;
        entry.second->held.clear();
        entry.second->callbacks.clear();
    }
}

std::shared_ptr<BrowserBridgeState> QRendererHandlerJSToB::stateOf(int browserId)
{
    auto& state = m_browsers[browserId];
    if (!state) {
        state = std::make_shared<BrowserBridgeState>();
        state->browserId = browserId;
    }
    return state;
}

void QRendererHandlerJSToB::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser)
{
    if (!browser) {
        return;
    }
    auto it = m_browsers.find(browser->GetIdentifier());
    if (it == m_browsers.end()) {
        return;
    }
    std::shared_ptr<BrowserBridgeState> state = it->second;
    m_browsers.erase(it);
    if (state->current) {
        state->current->Stop();
        state->current = nullptr;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] gone: %2 held messages and %3 callbacks dropped")
                                .arg(state->browserId)
                                .arg(state->held.size())
                                .arg(state->callbacks.size()));
    state->held.clear();
    state->callbacks.clear();
}

CefRefPtr<QCefV8Handler> QRendererHandlerJSToB::CurrentHandler(int browserId) const
{
    auto it = m_browsers.find(browserId);
    return it == m_browsers.end() ? nullptr : it->second->current;
}

void QRendererHandlerJSToB::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefV8Context> context)
{
    if (!browser || !frame || !context) {
        return;
    }
    const int browserId = browser->GetIdentifier();
    if (!context->IsValid() || !frame->IsMain()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] Frame[%2] ContextValid(%3) IsMain(%4)")
                                    .arg(browserId)
                                    .arg(frame->GetIdentifier())
                                    .arg(context->IsValid() ? 1 : 0)
                                    .arg(frame->IsMain() ? 1 : 0));
        return;
    }
    if (!InstallHandlers(browser, frame, context)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ERROR: InstallHandlers fail : Browser[%1] Frame[%2] SetValueRet(%3)")
                   .arg(browserId)
                   .arg(frame->GetIdentifier())
                   .arg(0));
        return;
    }
    InjectTestModeScript(browser, frame);
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] Frame[%2] InstallFunction success!")
                                .arg(browserId)
                                .arg(frame->GetIdentifier()));
    CefRefPtr<CefProcessMessage> ready = CefProcessMessage::Create(bridge::kR2BNotify);
    ready->GetArgumentList()->SetInt(0, static_cast<int>(bridge::NotifyState::Ready));
    frame->SendProcessMessage(PID_BROWSER, ready);
    QZ_LOG(LogLevel::Plain, QStringLiteral("[S][%1][%2]").arg(browserId).arg(651));

    // What the browser sent while no page was ready, in order.
    std::shared_ptr<BrowserBridgeState> state = stateOf(browserId);
    auto held = std::move(state->held);
    state->held.clear();
    for (auto& m : held) {
        if (state->current) {
            CefRefPtr<QCefV8Handler> handler = state->current;
            handler->OnProcessMessageReceived(browser, m.first, PID_BROWSER, m.second);
        }
    }
}

bool QRendererHandlerJSToB::InstallHandlers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Render InstallHandlers"));
    if (!browser || !frame || !context) {
        return false;
    }
    std::shared_ptr<BrowserBridgeState> state = stateOf(browser->GetIdentifier());
    if (state->current) {
        // A document that was never released: its queue leaves first.
        state->current->Stop();
    }
    state->current = new QCefV8Handler(browser, frame, context, state, m_flushPeriodMs);
    return true;
}

void QRendererHandlerJSToB::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              CefRefPtr<CefV8Context> context)
{
    if (!browser || !frame || !context || !context->IsValid() || !frame->IsMain()) {
        return;
    }
    const int browserId = browser->GetIdentifier();
    std::shared_ptr<BrowserBridgeState> state = stateOf(browserId);
    CefRefPtr<QCefV8Handler> handler = state->current;
    if (handler) {
        if (handler->Context() && handler->Context()->IsSame(context)) {
            handler->Stop();
            state->current = nullptr;
        }
        handler->ReleaseContextCallbacks(context);
    } else {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[S][%1][%2],releas callback map failed!").arg(browserId).arg(666));
    }
    CefRefPtr<CefProcessMessage> gone = CefProcessMessage::Create(bridge::kR2BNotify);
    gone->GetArgumentList()->SetInt(0, static_cast<int>(bridge::NotifyState::Released));
    frame->SendProcessMessage(PID_BROWSER, gone);
    QZ_LOG(LogLevel::Plain, QStringLiteral("[S][%1][%2]").arg(browserId).arg(675));
}

void QRendererHandlerJSToB::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                CefRefPtr<CefV8Context>, const CefString& message,
                                                const CefString& resource, int line, int column,
                                                const CefString& sourceLine)
{
    if (!browser) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] Frame[%2] UncaughtException(%3) %4")
                                .arg(browser->GetIdentifier())
                                .arg(frame ? frame->GetIdentifier() : -1)
                                .arg(message, resource));
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("GetScriptResourceName[%1] GetLineNumber[%2] GetStartColumn[%3] GetSourceLine[%4]")
               .arg(resource)
               .arg(line)
               .arg(column)
               .arg(sourceLine));
}

void QRendererHandlerJSToB::OnPageCall(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                       CefRefPtr<CefV8Context> context, const CefString& name,
                                       const QJsonArray& arguments)
{
    if (!browser || !context) {
        return;
    }
    CefRefPtr<QCefV8Handler> handler = CurrentHandler(browser->GetIdentifier());
    if (!handler || !handler->Context() || !handler->Context()->IsSame(context)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Browser[%1] page call %2 without its document's handler refused")
                   .arg(browser->GetIdentifier())
                   .arg(name.left(64)));
        return;
    }
    int retval = -1;
    QString exception;
    handler->Execute(name, arguments, retval, exception);
}

bool QRendererHandlerJSToB::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                     cef_process_id_t source,
                                                     CefRefPtr<CefProcessMessage> message)
{
    if (!browser || !message) {
        return false;
    }
    std::shared_ptr<BrowserBridgeState> state = stateOf(browser->GetIdentifier());
    CefRefPtr<QCefV8Handler> handler = state->current;
    if (!handler) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("qcefv8handler is nullptr!"));
        // Kept for the next ready page of this browser, in order; what was
        // held for a page that closed meanwhile goes.
        for (auto it = state->held.begin(); it != state->held.end();) {
            it = it->first && !it->first->IsValid() ? state->held.erase(it) : it + 1;
        }
        if (state->held.size() >= kMaxHeldMessages) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("Browser[%1] no page ready, %2 dropped: too many waiting")
                                        .arg(browser->GetIdentifier())
                                        .arg(message->GetName()));
            return false;
        }
        state->held.emplace_back(frame, message);
        return false;
    }
    return handler->OnProcessMessageReceived(browser, frame, source, message);
}

} // namespace client::v8handler
