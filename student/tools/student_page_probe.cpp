// student-page-probe: one student web page in a window, against the
// back-end stand-in, for trying the pages by hand and for tests.
//
//   student-page-probe --page NAME [--url URL] [--account NAME --password PASSWORD]
//
// NAME is one of questions, questions-before, review, picturebook, unittask,
// tokopark, details. Without --url the page is the stand-in's
// "https://<StudentWebHost>/pages/student/<file>.html" (the demo writes the
// host). It prints one JSON line per event: "loadEnd", "loadError" (code),
// "call" (id, content), "goBack", "quit"; it ends at the page's quit signal
// or when the window is closed. With --account the probe first signs the
// account in (through the sign-in address of the settings), so that the
// page's signed requests (uploads, song resources) carry its token.
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/HttpSettings.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "student/StudentWebPages.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>

namespace {

void Emit(const QJsonObject& line)
{
    std::fprintf(stdout, "%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

struct PageKind
{
    const char* file;
    std::function<StudentCefPage*(const QString&, QWidget*)> make;
    const char* quit;
};

const std::map<QString, PageKind>& Kinds()
{
    static const std::map<QString, PageKind> kinds = {
        {"questions",
         {"questions", [](const QString& u, QWidget* p) { return new AfterClassQuestionsWidget(u, p); },
          SIGNAL(SignalQuitAfterClassQuestionsWidget())}},
        {"questions-before",
         {"questions", [](const QString& u, QWidget* p) { return new BeforeClassQuestionsWidget(u, p); },
          SIGNAL(SignalQuitBeforeClassQuestionsWidget())}},
        {"review",
         {"review", [](const QString& u, QWidget* p) { return new AfterClassReviewWidget(u, p); },
          SIGNAL(QuitAfterClassReviewWidget())}},
        {"picturebook",
         {"picturebook", [](const QString& u, QWidget* p) { return new PictureBookMusicWidget(u, p); },
          SIGNAL(QuitPictureBookMusicWidget())}},
        {"unittask",
         {"unittask", [](const QString& u, QWidget* p) { return new UnitTaskWidget(u, p); },
          SIGNAL(QuitUnitTaskWidget())}},
        {"tokopark",
         {"tokopark", [](const QString& u, QWidget* p) { return new TokoParkWidget(u, p); },
          SIGNAL(QuitTokoParkWidget())}},
        {"details",
         {"common", [](const QString& u, QWidget* p) { return new ClassDetailsCommonWebWidget(u, p); }, ""}},
    };
    return kinds;
}

QString Argument(const QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// Signs the account in and keeps its record as the client's sign-in does;
// the failure text, or empty.
QString SignIn(const QString& name, const QString& password)
{
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
    QString url;
    QZUrlManager::GetInstance()->GetLoginQZUrl(name, digest, url);
    QEventLoop loop;
    QString failure = QStringLiteral("no answer");
    QObject context;
    NetworkManager::GetInstance()->PostFor(
        &context, url, QByteArray(),
        [&](const QString& body) {
            const QJsonObject user = jsontext::Parse(body.toUtf8())
                                         .object()
                                         .value(QStringLiteral("res"))
                                         .toObject()
                                         .value(QStringLiteral("userInfo"))
                                         .toObject();
            failure = !user.value(QStringLiteral("chatToken")).toString().isEmpty() &&
                              SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(user)
                          ? QString()
                          : QStringLiteral("sign-in refused: ") + body.left(200);
            loop.quit();
        },
        [&](const QString& error) {
            failure = QStringLiteral("sign-in request failed: ") + error;
            loop.quit();
        },
        nullptr, 30000);
    QTimer::singleShot(35000, &loop, &QEventLoop::quit);
    loop.exec();
    if (failure.isEmpty()) {
        DataProvider::GetInstance()->SetStudyCenter(true);
        DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
    }
    return failure;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    const QStringList args = app.arguments();
    const auto kind = Kinds().find(Argument(args, "--page"));
    if (kind == Kinds().end()) {
        std::fprintf(stderr, "usage: student-page-probe --page questions|questions-before|review|picturebook|"
                             "unittask|tokopark|details [--url URL] [--account NAME --password PASSWORD]\n");
        return 1;
    }
    QString url = Argument(args, "--url");
    if (url.isEmpty()) {
        const QString host = HostTable::Read(HostKey::StudentWebHost);
        if (host.isEmpty()) {
            std::fprintf(stderr, "student-page-probe: no --url and no /HTTPHOST/StudentWebHost setting\n");
            return 1;
        }
        url = QStringLiteral("https://%1/pages/student/%2.html").arg(host, kind->second.file);
    }
    // The product's CA setting for its own transfers, as the client's start
    // reads it.
    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    if (!caBundle.trimmed().isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
    }
    const QString account = Argument(args, "--account");
    if (!account.isEmpty()) {
        const QString failure = SignIn(account, Argument(args, "--password"));
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "student-page-probe: %s\n", failure.toLocal8Bit().constData());
            return 1;
        }
        Emit({{"signal", "signedIn"}, {"account", account}});
    }
    IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());

    // The window goes when closed, and with it the page and the program.
    auto* window = new QWidget();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Student page: ") + kind->first);
    window->resize(1024, 640);
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit, Qt::QueuedConnection);
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    StudentCefPage* page = kind->second.make(url, window);
    layout->addWidget(page);
    QZCefQt* cef = page->Browser();
    QObject::connect(cef, &QZCefQt::OnLoadEnd, [](QString u, bool main, int status) {
        Emit({{"signal", "loadEnd"}, {"url", u}, {"main", main}, {"status", status}});
    });
    QObject::connect(cef, &QZCefQt::OnLoadError, [](QString u, bool main, int code) {
        Emit({{"signal", "loadError"}, {"url", u}, {"main", main}, {"code", code}});
    });
    QObject::connect(cef, &QZCefQt::OnJsCallCPlus, [](QString, QString id, QString content) {
        Emit({{"signal", "call"}, {"id", id}, {"content", content}});
    });
    QObject::connect(
        cef, &QZCefQt::OnJsCallCPlusCallback, [](QString, QString id, QString content, int callback) {
            Emit({{"signal", "call"}, {"id", id}, {"content", content}, {"callbackId", callback}});
        });
    QObject::connect(page, &OutClassCefBaseWidget::SignalGobackLastPage, window, [window] {
        Emit({{"signal", "goBack"}});
        window->close();
    });
    if (*kind->second.quit) {
        // The quit signal by its signature: a relay object that goes with it.
        auto* relay = new QObject(&app);
        QObject::connect(page, kind->second.quit, relay, SLOT(deleteLater()));
        QObject::connect(relay, &QObject::destroyed, window, [window] {
            Emit({{"signal", "quit"}});
            window->close();
        });
    }
    window->show();
    page->show();
    return app.exec();
}
