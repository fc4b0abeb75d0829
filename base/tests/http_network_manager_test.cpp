// The asynchronous client: delivery forms, URL refusal and the PHP
// parameter signature.
#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "tests/helpers/HttpTestSupport.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace httptest;

namespace {

struct Reply
{
    unsigned long taskId = 0;
    int code = -1;
    QByteArray data;
    QVariant userData;
    QThread* thread = nullptr;
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<Reply> replies;

public slots:
    void OnNetworkResponse(unsigned long taskId, int code, QByteArray data, QVariant userData)
    {
        replies.append({taskId, code, data, userData, QThread::currentThread()});
    }
};

// Has a slot of the name, but not of the signature.
class WrongReceiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public slots:
    void OnNetworkResponse(int, QByteArray) { ++calls; }
};

// What a request's callbacks heard, from whichever thread they ran on.
struct Heard
{
    std::mutex lock;
    QStringList results;
    QList<QThread*> threads;
    NetworkManager::TextCallback Record(const QString& tag)
    {
        return [this, tag](const QString& text) {
            std::lock_guard g(lock);
            results << tag + ':' + text;
            threads << QThread::currentThread();
        };
    }
};

class NetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLogs();
        ASSERT_TRUE(server.Start());
        server.Route("/echo", [](const HttpTestRequest& r, HttpTestConnection& c) {
            c.Respond(200, r.method + ' ' + r.target + ' ' + r.body);
        });
        server.Route("/404",
                     [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(404, "no page"); });
    }
    HttpTestServer server;
};

TEST_F(NetworkManagerTest, RefusedUrlsAreLoggedAndNeverAnswered)
{
    Receiver receiver;
    std::atomic<int> callbacks{0};
    auto count = [&](const QString&) { ++callbacks; };
    const QString refused[] = {"ftp://127.0.0.1/echo", "HTTP://127.0.0.1/echo", ""};
    for (const QString& url : refused) {
        NetworkManager::GetInstance()->Get(url, 1, &receiver, nullptr, 1000, QVariant());
        NetworkManager::GetInstance()->Post(url, "x", 2, &receiver, nullptr, 1000, QVariant());
        NetworkManager::GetInstance()->GetFor(&receiver, url, count, count, 1000);
        NetworkManager::GetInstance()->PostFor(&receiver, url, "x", count, count, nullptr, 1000);
        NetworkManager::GetInstance()->GetOnPool(url, count, count, 1000);
        NetworkManager::GetInstance()->PostOnPool(url, "x", count, count, nullptr, 1000);
    }
    // Callbacks without a context would run on the pool thread: refused,
    // however good the address.
    NetworkManager::GetInstance()->GetFor(nullptr, server.Url("/echo?no-context"), count, count, 1000);
    NetworkManager::GetInstance()->PostFor(nullptr, server.Url("/echo"), "x", count, count, nullptr, 1000);
    NetworkManager::GetInstance()->waitForDone(5000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.replies.isEmpty());
    EXPECT_EQ(callbacks.load(), 0);
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(WaitForMainLog("url is not avlid, url=ftp://127.0.0.1/echo"));
    EXPECT_TRUE(ReadMainLog().contains("NetworkManager::CheckUrlString"));
    EXPECT_TRUE(WaitForMainLog("a request with callbacks but no context, refused: " +
                               server.Url("/echo?no-context")));
}

TEST_F(NetworkManagerTest, ReceiverGetsEachReplyOnItsOwnThread)
{
    Receiver receiver;
    QVector<QString> headers{"X-One: 1", "X-Two: 2"};
    NetworkManager::GetInstance()->Get(server.Url("/echo?a=1"), 7, &receiver, &headers, 5000,
                                       QVariant("ctx"));
    NetworkManager::GetInstance()->Post(server.Url("/echo"), "payload", 7, &receiver, nullptr, 5000,
                                        QVariant(3));
    NetworkManager::GetInstance()->Get(server.Url("/404"), 9, &receiver, nullptr, 5000, QVariant());
    ASSERT_TRUE(testsupport::WaitFor([&] { return receiver.replies.size() == 3; }));

    bool sawGet = false;
    bool sawPost = false;
    for (const Reply& r : receiver.replies) {
        EXPECT_EQ(r.thread, QThread::currentThread());
        EXPECT_EQ(r.code, 0);
        if (r.data.startsWith("GET")) {
            sawGet = true;
            EXPECT_EQ(r.taskId, 7u);
            EXPECT_EQ(r.userData, QVariant("ctx"));
            EXPECT_EQ(r.data, QByteArray("GET /echo?a=1 "));
        } else if (r.data.startsWith("POST")) {
            sawPost = true;
            EXPECT_EQ(r.taskId, 7u);
            EXPECT_EQ(r.userData, QVariant(3));
            EXPECT_EQ(r.data, QByteArray("POST /echo payload"));
        } else {
            EXPECT_EQ(r.taskId, 9u);
            EXPECT_EQ(r.data, QByteArray("no page"));
        }
    }
    EXPECT_TRUE(sawGet && sawPost);
    const auto requests = server.Requests();
    for (const auto& r : requests) {
        if (r.method == "GET" && r.path == "/echo") {
            EXPECT_EQ(r.Header("X-One"), QByteArray("1"));
            EXPECT_EQ(r.Header("X-Two"), QByteArray("2"));
        }
    }
}

// The address made on the request's worker: it is asked for and answered
// as one given; an empty one asks nothing, a refused one is logged, and
// neither is answered. Both kinds of request.
TEST_F(NetworkManagerTest, AnAddressMadeOnTheWorkerIsAskedAsAGivenOne)
{
    NetworkManager* network = NetworkManager::GetInstance();
    using Maker = std::function<QString()>;
    const struct
    {
        const char* kind;
        std::function<void(Maker, unsigned long, QObject*, QVariant)> ask;
        QByteArray echoed;
    } kinds[] = {
        {"post",
         [network](Maker make, unsigned long id, QObject* to, QVariant data) {
             network->PostMadeAddress(std::move(make), "payload", id, to, 5000, std::move(data));
         },
         "POST /echo?made=1 payload"},
        {"get",
         [network](Maker make, unsigned long id, QObject* to, QVariant data) {
             network->GetMadeAddress(std::move(make), id, to, 5000, std::move(data));
         },
         "GET /echo?made=1 "},
    };
    for (const auto& kind : kinds) {
        Receiver receiver;
        std::atomic<QThread*> madeOn{nullptr};
        const QString echo = server.Url("/echo?made=1");
        const int asked = server.Requests().size();
        kind.ask(
            [&madeOn, echo]() {
                madeOn = QThread::currentThread();
                return echo;
            },
            4, &receiver, QVariant("made"));
        kind.ask([]() { return QString(); }, 5, &receiver, QVariant());
        const QString refused = QStringLiteral("ftp://127.0.0.1/made-") + QLatin1String(kind.kind);
        kind.ask([refused]() { return refused; }, 6, &receiver, QVariant());
        ASSERT_TRUE(testsupport::WaitFor([&] { return receiver.replies.size() == 1; })) << kind.kind;
        network->waitForDone(5000);
        QCoreApplication::processEvents();
        ASSERT_EQ(receiver.replies.size(), 1) << kind.kind;
        EXPECT_EQ(receiver.replies[0].taskId, 4u);
        EXPECT_EQ(receiver.replies[0].code, 0);
        EXPECT_EQ(receiver.replies[0].data, kind.echoed);
        EXPECT_EQ(receiver.replies[0].userData, QVariant("made"));
        EXPECT_EQ(receiver.replies[0].thread, QThread::currentThread());
        EXPECT_NE(madeOn.load(), nullptr);
        EXPECT_NE(madeOn.load(), QThread::currentThread());
        EXPECT_EQ(server.Requests().size(), asked + 1) << kind.kind;
        EXPECT_TRUE(WaitForMainLog("url is not avlid, url=" + refused)) << kind.kind;
    }
}

// Reads each reply and its variant byte by byte and keeps neither.
class ReplyReader : public QObject
{
    Q_OBJECT
public:
    int replies = 0;
    QStringList wrong;

public slots:
    void OnNetworkResponse(unsigned long taskId, int code, QByteArray data, QVariant userData)
    {
        ++replies;
        const QByteArray expected = "GET /echo?n=" + QByteArray::number(qulonglong(taskId)) + ' ';
        const QString tag = userData.toString();
        bool same = code == 0 && data.size() == expected.size() && tag.size() > 0;
        for (int i = 0; same && i < data.size(); ++i) {
            same = data.at(i) == expected.at(i);
        }
        for (const QChar c : tag) {
            same = same && c.unicode() != 0;
        }
        if (!same || tag != QStringLiteral("tag %1").arg(taskId)) {
            wrong << QStringLiteral("%1: %2 %3 %4").arg(taskId).arg(code).arg(QString::fromUtf8(data), tag);
        }
    }
};

// Many replies at once, each with data that only the pool and this thread
// hold: the pool thread lets go of all it shares before it posts the reply,
// so under the thread checker nothing it frees or reads after the post
// races with this thread's reads.
TEST_F(NetworkManagerTest, EachReplyReachesTheReceiverWithNothingSharedLeftOnThePool)
{
    ReplyReader reader;
    constexpr int kRequests = 100;
    for (int i = 0; i < kRequests; ++i) {
        NetworkManager::GetInstance()->Get(server.Url(QStringLiteral("/echo?n=%1").arg(i)), i, &reader,
                                           nullptr, 5000, QVariant(QStringLiteral("tag %1").arg(i)));
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.replies == kRequests; }, 20000)) << reader.replies;
    EXPECT_TRUE(reader.wrong.isEmpty()) << reader.wrong.join('\n').toStdString();
}

// How many hold a value's block: Qt's own count, read without ordering
// anything for the thread checker (a list tells only whether it shares).
template <typename T> int Holders(const T& value)
{
    return const_cast<T&>(value).data_ptr()->ref.atomic.loadRelaxed();
}

template <typename T> int ListHolders(const T& list)
{
    return list.isDetached() ? 1 : 2;
}

// A request's user data shares no block with the caller's values, of each
// kind of Qt value a variant carries texts in: the request may end on the
// pool thread, where Qt lets go of its variant inside Qt, unseen by the
// thread checker, after the caller let go of its own copies here.
TEST_F(NetworkManagerTest, ARequestsUserDataSharesNoBlockWithTheCallers)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString text = QStringLiteral("text ") + pid;
    const QByteArray bytes = QByteArray("bytes ") + pid.toUtf8();
    const QStringList texts{QStringLiteral("in a list ") + pid};
    const QString inVariants = QStringLiteral("in variants ") + pid;
    const QVariantList variants{inVariants, 7};
    // The request's variant is made as it is asked for, so that once asked
    // the caller's values are the caller's alone.
    struct Case
    {
        const char* kind;
        std::function<QVariant()> made;
        std::function<int()> holders; // of the caller's blocks, as one figure
    };
    const std::vector<Case> cases = {
        {"text", [&] { return QVariant(text); }, [&] { return Holders(text); }},
        {"bytes", [&] { return QVariant(bytes); }, [&] { return Holders(bytes); }},
        {"texts", [&] { return QVariant(texts); },
         [&] { return ListHolders(texts) * 100 + Holders(texts.at(0)); }},
        {"variants", [&] { return QVariant(variants); },
         [&] { return ListHolders(variants) * 100 + Holders(inVariants); }},
    };
    std::vector<std::promise<void>> answers(cases.size());
    std::vector<std::shared_future<void>> answered;
    for (auto& answer : answers) {
        answered.push_back(answer.get_future().share());
    }
    server.Route("/held", [answered](const HttpTestRequest& r, HttpTestConnection& c) {
        const auto i = static_cast<std::size_t>(r.Query("i").toUInt());
        if (i < answered.size()) {
            answered[i].wait_for(std::chrono::milliseconds(testsupport::Patience(20000)));
        }
        c.Respond(200, "late");
    });
    Receiver receiver;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int before = cases[i].holders();
        NetworkManager::GetInstance()->Get(server.Url(QStringLiteral("/held?i=%1").arg(i)), i, &receiver,
                                           nullptr, 20000, cases[i].made());
        ASSERT_TRUE(testsupport::WaitFor([&] { return server.CountFor("/held") == static_cast<int>(i + 1); }))
            << cases[i].kind;
        // Under way: the request's bridge holds its variant.
        EXPECT_EQ(cases[i].holders(), before) << cases[i].kind;
        answers[i].set_value();
        ASSERT_TRUE(testsupport::WaitFor([&] { return receiver.replies.size() == static_cast<int>(i + 1); }));
        EXPECT_EQ(receiver.replies.back().userData, cases[i].made()) << cases[i].kind;
    }
}

TEST_F(NetworkManagerTest, FailedTransferReachesTheReceiverWithItsCode)
{
    server.Route("/slow", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.SendHead(200, {{"Content-Length", "50"}});
        c.Send("partial");
        c.Pause(5000);
    });
    Receiver receiver;
    NetworkManager::GetInstance()->Get(server.Url("/slow"), 4, &receiver, nullptr, 300, QVariant());
    ASSERT_TRUE(testsupport::WaitFor([&] { return receiver.replies.size() == 1; }));
    EXPECT_EQ(receiver.replies[0].code, 28);
    EXPECT_EQ(receiver.replies[0].data, QByteArray("partial"));
}

// The receiver's thread ends while its request is on the wire. The reply
// has nowhere to go; the request's carrier goes with the request (a
// deletion left to that ended thread never ran: the address checker's leak
// report at exit fails this suite).
TEST_F(NetworkManagerTest, AReceiverWhoseThreadEndsFirstGetsNothingAndNothingStays)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.Route("/held", [released](const HttpTestRequest&, HttpTestConnection& c) {
        released.wait_for(std::chrono::milliseconds(testsupport::Patience(20000)));
        c.Respond(200, "late");
    });
    QThread worker;
    worker.start();
    auto* receiver = new Receiver;
    receiver->moveToThread(&worker);
    NetworkManager::GetInstance()->Get(server.Url("/held"), 5, receiver, nullptr, 20000, QVariant());
    NetworkManager::GetInstance()->Post(server.Url("/held"), "x", 6, receiver, nullptr, 20000, QVariant());
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.CountFor("/held") == 2; }));
    worker.quit();
    ASSERT_TRUE(worker.wait(testsupport::Patience(10000)));
    release.set_value();
    ASSERT_TRUE(NetworkManager::GetInstance()->waitForDone(20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver->replies.isEmpty());
    delete receiver;
}

TEST_F(NetworkManagerTest, RequestsWithoutAReceiverSlotStillRun)
{
    // No receiver: performed, nothing delivered.
    NetworkManager::GetInstance()->Get(server.Url("/echo?none=1"), 1, nullptr, nullptr, 5000, QVariant());
    WrongReceiver wrong;
    NetworkManager::GetInstance()->Get(server.Url("/echo?wrong=1"), 2, &wrong, nullptr, 5000, QVariant());
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.Requests().size() == 2; }));
    NetworkManager::GetInstance()->waitForDone(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(wrong.calls, 0);
}

// The owner-less form, for reports whose callbacks only log.
TEST_F(NetworkManagerTest, OnPoolCallbacksRunOnThePoolThread)
{
    Heard heard;
    NetworkManager::GetInstance()->GetOnPool(server.Url("/404"), heard.Record("ok"), heard.Record("fail"),
                                             5000);
    NetworkManager::GetInstance()->PostOnPool(server.Url("/echo"), "b", heard.Record("ok"),
                                              heard.Record("fail"), nullptr, 5000);
    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    const QString deadUrl = closed.Url("/x");
    closed.Stop();
    NetworkManager::GetInstance()->GetOnPool(deadUrl, heard.Record("ok"), heard.Record("fail"), 5000);
    // Empty callbacks are skipped.
    NetworkManager::GetInstance()->GetOnPool(deadUrl, {}, {}, 5000);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        std::lock_guard g(heard.lock);
        return heard.results.size() == 3;
    }));
    NetworkManager::GetInstance()->waitForDone(5000);
    std::lock_guard g(heard.lock);
    EXPECT_TRUE(heard.results.contains("fail:HTTP 404 Not Found: no page"))
        << heard.results.join('|').toStdString();
    EXPECT_TRUE(heard.results.contains("ok:POST /echo b"));
    EXPECT_EQ(heard.results.filter(QRegularExpression("^fail:Couldn't connect to server \\(.+\\)$")).size(),
              1)
        << heard.results.join('|').toStdString();
    for (QThread* t : heard.threads) {
        EXPECT_NE(t, QThread::currentThread());
    }
}

// The context form: the callbacks run on the context's thread (where a
// manager's state and the signed-in user it reads live), and never once the
// context is gone, however late the reply comes.
TEST_F(NetworkManagerTest, ContextCallbacksRunOnItsThreadAndNotAfterIt)
{
    Heard heard;
    QThread worker;
    worker.start();
    auto* context = new QObject;
    context->moveToThread(&worker);
    NetworkManager::GetInstance()->GetFor(context, server.Url("/404"), heard.Record("ok"),
                                          heard.Record("fail"), 5000);
    NetworkManager::GetInstance()->PostFor(context, server.Url("/echo"), "b", heard.Record("ok"),
                                           heard.Record("fail"), nullptr, 5000);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        std::lock_guard g(heard.lock);
        return heard.results.size() == 2;
    }));
    {
        std::lock_guard g(heard.lock);
        EXPECT_TRUE(heard.results.contains("fail:HTTP 404 Not Found: no page"))
            << heard.results.join('|').toStdString();
        EXPECT_TRUE(heard.results.contains("ok:POST /echo b")) << heard.results.join('|').toStdString();
        EXPECT_EQ(heard.threads, (QList<QThread*>{&worker, &worker}));
    }
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    worker.quit();
    ASSERT_TRUE(worker.wait(testsupport::Patience(10000)));

    // A context on this thread, gone while its requests are on the wire.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.Route("/held", [released](const HttpTestRequest&, HttpTestConnection& c) {
        released.wait_for(std::chrono::milliseconds(testsupport::Patience(20000)));
        c.Respond(200, "late");
    });
    auto gone = std::make_unique<QObject>();
    NetworkManager::GetInstance()->GetFor(gone.get(), server.Url("/held"), heard.Record("late"),
                                          heard.Record("late"), 20000);
    NetworkManager::GetInstance()->PostFor(gone.get(), server.Url("/held"), "x", heard.Record("late"),
                                           heard.Record("late"), nullptr, 20000);
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.CountFor("/held") == 2; }));
    gone.reset();
    release.set_value();
    ASSERT_TRUE(NetworkManager::GetInstance()->waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    std::lock_guard g(heard.lock);
    EXPECT_EQ(heard.results.size(), 2) << heard.results.join('|').toStdString();
}

// A failed request tells its caller why, and the log says it too: an empty
// text (the body of a connection that never answered) leaves a user and
// the log with "sign-in request failed: " and nothing after it.
TEST_F(NetworkManagerTest, AFailedRequestsCallbackAndTheLogHearWhy)
{
    server.Route("/closes", [](const HttpTestRequest&, HttpTestConnection& c) { c.Drop(); });
    server.Route("/500", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(500, "{\"code\": 500, \"msg\": \"cannot store\"}");
    });
    server.Route("/503", [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(503, ""); });
    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    const QString refusedUrl = closed.Url("/sign-in");
    closed.Stop();

    struct Case
    {
        QString url;
        QString reason; // what the failure's text starts with
    };
    const Case cases[] = {
        {refusedUrl, "Couldn't connect to server ("},
        {server.Url("/closes"), "Server returned nothing (no headers, no data)"},
        {server.Url("/500"), "HTTP 500 Internal Server Error: {\"code\": 500, \"msg\": \"cannot store\"}"},
        {server.Url("/503"), "HTTP 503"},
    };
    for (const Case& c : cases) {
        for (bool post : {false, true}) {
            std::mutex lock;
            QString heard;
            bool failed = false;
            auto done = std::make_shared<std::promise<void>>();
            auto answer = [&, done](bool failure, const QString& text) {
                std::lock_guard g(lock);
                failed = failure;
                heard = text;
                done->set_value();
            };
            auto onSuccess = [answer](const QString& text) { answer(false, text); };
            auto onFailure = [answer](const QString& text) { answer(true, text); };
            if (post) {
                NetworkManager::GetInstance()->PostOnPool(c.url, "x", onSuccess, onFailure, nullptr, 5000);
            } else {
                NetworkManager::GetInstance()->GetOnPool(c.url, onSuccess, onFailure, 5000);
            }
            ASSERT_EQ(done->get_future().wait_for(std::chrono::milliseconds(testsupport::Patience(10000))),
                      std::future_status::ready)
                << c.url.toStdString();
            std::lock_guard g(lock);
            EXPECT_TRUE(failed) << c.url.toStdString() << (post ? " post" : " get");
            EXPECT_TRUE(heard.startsWith(c.reason)) << heard.toStdString();
            EXPECT_TRUE(WaitForMainLog("request failed: " + c.url + ": " + heard)) << heard.toStdString();
        }
    }
}

TEST_F(NetworkManagerTest, FormAndFileFormsAreDelivered)
{
    const QString dir = NewTempDir("nm-form");
    ASSERT_TRUE(WriteFile(dir + "/z.zip", "zz"));
    Receiver receiver;
    auto p = std::make_shared<POST_FORM_INFO>();
    p->name = "k";
    p->value = "v";
    p->type = POST_FORM_INFO::kCopyContents;
    NetworkManager::GetInstance()->PostForm(server.Url("/echo"), {p}, 1, &receiver, nullptr, false, 5000, 1);
    NetworkManager::GetInstance()->PostForm(server.Url("/echo"), {p}, 2, &receiver, nullptr, true, 5000, 2);
    NetworkManager::GetInstance()->PostFile(server.Url("/echo"), dir + "/z.zip", 3, &receiver, 5000, 3);
    NetworkManager::GetInstance()->PostFileAndData(server.Url("/echo"), dir + "/z.zip", "s", "r", 4,
                                                   &receiver, 5000, 4);
    ASSERT_TRUE(testsupport::WaitFor([&] { return receiver.replies.size() == 4; }));
    for (const Reply& r : receiver.replies) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.userData.toInt(), int(r.taskId));
        if (r.taskId == 2) {
            EXPECT_TRUE(r.data.startsWith("HTTP/1.1 200"));
        } else {
            EXPECT_TRUE(r.data.startsWith("POST /echo")) << r.data.constData();
        }
    }
}

TEST(NetworkManagerParams, ParameterTextAndSignature)
{
    NetworkManager* nm = NetworkManager::GetInstance();
    EXPECT_EQ(nm->GeneralParamString({}), QString());
    EXPECT_EQ(nm->GeneralParamString({{"b", "2"}, {"a", "x y"}}), QString("a=x y&b=2"));
    EXPECT_EQ(nm->GeneralParamString({{"b", "1"}, {"B", "2"}, {"a", "3"}}), QString("B=2&a=3&b=1"));

    const QString salt = NetworkManager::PhpSignSalt();
    EXPECT_EQ(salt.size(), 64);
    QMap<QString, QString> params{{"uid", "5"}, {"star", "3"}};
    nm->SigniturePhpParam(params);
    EXPECT_EQ(params.value("sign"), Tools::GetStringMd5Value("star=3&uid=5" + salt));

    // An old "sign" is part of the signed text and then replaced.
    QMap<QString, QString> again = params;
    nm->SigniturePhpParam(again);
    EXPECT_EQ(again.value("sign"),
              Tools::GetStringMd5Value("sign=" + params.value("sign") + "&star=3&uid=5" + salt));

    IniManager::SetCommonConfigIniValue("/SIGN/weblog_salt", "other-salt");
    QMap<QString, QString> other{{"a", "1"}};
    nm->SigniturePhpParam(other);
    IniManager::SetCommonConfigIniValue("/SIGN/weblog_salt", "");
    EXPECT_EQ(other.value("sign"), Tools::GetStringMd5Value("a=1other-salt"));
    EXPECT_EQ(NetworkManager::PhpSignSalt(), salt);
}

// A pool's first requests format their dates together on its threads: Qt
// must have made its calendars before then, on one thread, or one request
// can call into a calendar another is still making. In a fresh program,
// with the application object or with a pool and no application.
TEST(NetworkManagerStart, AWorkersFirstDateFindsQtsCalendarsMade)
{
    for (const char* mode : {"application", "pool"}) {
        SCOPED_TRACE(mode);
        QProcess probe;
        probe.start(testsupport::BinDir() + QStringLiteral("/calendar_probe"), {QString::fromLatin1(mode)});
        ASSERT_TRUE(testsupport::Ended(probe, 30000)) << probe.errorString().toStdString();
        const QString said = QString::fromUtf8(probe.readAllStandardError());
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << said.toStdString();
        ASSERT_EQ(probe.exitCode(), 0) << said.toStdString();
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("0"))
            << said.toStdString();
    }
}

} // namespace

#include "http_network_manager_test.moc"
