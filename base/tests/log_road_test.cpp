// A target that names its own log and qualified function names (as the
// browser layer does through tavlo_log_module TYPE ... QUALIFIED): its plain
// QZ_LOG lines land in that log under "ns::Class::method".
#define QZ_LOG_TYPE LogManager::LOG_CEF_BROWSER
#define QZ_LOG_QUALIFIED

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace road {

// One full life with a single Load call writes five lines in this order: made, load, later, named,
// gone. Both tests below count on that number and order, so a log call added here changes their
// expectations too.
class Page
{
public:
    Page() { QZ_LOG(LogLevel::Plain, QStringLiteral("made")); }
    ~Page() { QZ_LOG(LogLevel::Plain, QStringLiteral("gone")); }
    void Load()
    {
        QZ_LOG(LogLevel::Info, QStringLiteral("load"));
        // A plain QZ_LOG inside a lambda is logged under the enclosing function, so the first test
        // expects "[road::Page::Load] later".
        const std::function<void()> later = [] { QZ_LOG(LogLevel::Plain, QStringLiteral("later")); };
        later();
        // The name given here is written as it stands: the expected line has "Page::Load::lambda"
        // without the "road::" in front.
        QZ_LOG_FN(QStringLiteral("Page::Load::lambda"), LogLevel::Plain, QStringLiteral("named"));
    }
};

} // namespace road

namespace {

// Reads a log back without its time and thread id, which differ from run to run. A file that
// cannot be opened gives an empty list, so a missing log and an empty one look the same to the
// caller.
QStringList Lines(LogManager::LOG_TYPE type)
{
    LogManager::Flush();
    QFile f(LogManager::LogFilePath(type));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList out;
    // "[time][module][function][tid] text" -> "[module][function] text"
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        // For "[t][m][f][9] x" module is 3 and tid is 9: the two pieces are "[m][f]" and " x". A
        // ']' inside a module or function name would shift the cut.
        const int module = line.indexOf(']') + 1;
        const int tid = line.indexOf('[', line.indexOf(']', line.indexOf(']', module) + 1));
        out << line.mid(module, tid - module) + line.mid(line.indexOf(']', tid) + 1);
    }
    return out;
}

// Each case starts with no log files (a process's files keep their names).
class LogRoadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir(AppPaths::LogsDir()).removeRecursively()); }
    void TearDown() override { LogManager::UninitInstance(); }
};

const QString kModule = QStringLiteral("[" QZ_LOG_MODULE "]");

TEST_F(LogRoadTest, TargetLogTakesQualifiedNames)
{
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
    {
        // The inner block ends the page's life before the log is read, so that the destructor's
        // line is there to compare.
        road::Page page;
        page.Load();
    }
    // Plain lines carry no level, while the Info line has "[Info]" before its text.
    EXPECT_EQ(Lines(LogManager::LOG_CEF_BROWSER),
              QStringList({kModule + "[road::Page::Page] made", kModule + "[road::Page::Load] [Info] load",
                           kModule + "[road::Page::Load] later", kModule + "[Page::Load::lambda] named",
                           kModule + "[road::Page::~Page] gone"}));
    EXPECT_TRUE(Lines(LogManager::LOG_MAIN).isEmpty()) << "the target's lines stay out of the main log";
}

// The browser layer and the render end run in programs that keep another
// log: their lines go there rather than nowhere.
TEST_F(LogRoadTest, BrowserAndRenderLinesFallBackWhereTheProgramKeepsThem)
{
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER_OSR});
    // The temporary dies at the end of this statement, so its "gone" line is the fifth one counted
    // below.
    road::Page().Load();
    LogManager::Write(LogManager::LOG_CEF_RENDERER, LogLevel::Error, QStringLiteral("R"),
                      QStringLiteral("client::v8handler::H::Run"), QStringLiteral("lost"));
    EXPECT_EQ(Lines(LogManager::LOG_CEF_BROWSER_OSR).size(), 5);
    EXPECT_EQ(Lines(LogManager::LOG_MAIN), QStringList({"[R][client::v8handler::H::Run] [Error] lost"}));
}

TEST(LogFunctionNames, ScopesWithAndWithoutNamespaces)
{
    // The short name keeps the last scope and the function, the qualified one keeps the namespaces
    // as well. Return type, arguments, a trailing const and a lambda's tail are dropped. The
    // std::map row has spaces and "(int)" in its return type, so cutting at the first space or
    // bracket would give a wrong name.
    const struct
    {
        const char* pretty;
        const char* name;
        const char* qualified;
    } cases[] = {
        {"virtual void client::QBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser>, int)",
         "QBrowserHandler::OnLoadEnd", "client::QBrowserHandler::OnLoadEnd"},
        {"client::v8handler::QCefV8Handler::~QCefV8Handler()", "QCefV8Handler::~QCefV8Handler",
         "client::v8handler::QCefV8Handler::~QCefV8Handler"},
        {"QCefSubWidget::ControlBrowserCount()::<lambda()>", "QCefSubWidget::ControlBrowserCount",
         "QCefSubWidget::ControlBrowserCount"},
        {"std::map<int, std::function<void(int)> > ns::Tab::Handlers() const", "Tab::Handlers",
         "ns::Tab::Handlers"},
        {"void {anonymous}::Helper(int)", "{anonymous}::Helper", "{anonymous}::Helper"},
        {"int main(int, char**)", "main", "main"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogManager::FunctionName(c.pretty), QString(c.name)) << c.pretty;
        EXPECT_EQ(LogManager::QualifiedFunctionName(c.pretty), QString(c.qualified)) << c.pretty;
    }
    EXPECT_TRUE(LogManager::QualifiedFunctionName(nullptr).isEmpty());
}

} // namespace
