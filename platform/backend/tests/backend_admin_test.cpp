// The stand-in on a machine with other accounts: its control routes answer
// only the admin secret it wrote into its data folder, and that folder (the
// seed's passwords, the issued tokens, the keys) is its owner's alone. Tried
// as another local account would: a child that drops to an unprivileged uid.
#include "BackendHttpTest.h"
#include "Router.h"
#include "standin/AdminSecret.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kOtherUid = 65534;

// One thing the other account tries: an HTTP request (its bytes) to a port,
// or, without a request, opening a path. Made before the fork: the child
// only makes system calls.
struct Attempt
{
    std::string what;
    uint16_t port = 0;
    std::string request;
    std::string path;
};

// The status code, or 0 without an answer.
int TryRequest(uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    char head[12] = {};
    size_t got = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        while (got < sizeof(head)) {
            const ssize_t n = ::recv(fd, head + got, sizeof(head) - got, 0);
            if (n <= 0) {
                break;
            }
            got += size_t(n);
        }
    }
    ::close(fd);
    // "HTTP/1.1 401"
    if (got < sizeof(head)) {
        return 0;
    }
    return (head[9] - '0') * 100 + (head[10] - '0') * 10 + (head[11] - '0');
}

// As uid/gid kOtherUid without groups: each attempt's result (a status
// code, or for a path 0 when it opened and errno when not).
std::vector<int> TryAsOtherAccount(const std::vector<Attempt>& attempts)
{
    int results[2] = {-1, -1};
    if (::pipe2(results, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(results[0]);
        // Raw system calls: the forked child of a threaded process.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, kOtherUid, kOtherUid, kOtherUid) != 0 ||
            ::syscall(SYS_setresuid, kOtherUid, kOtherUid, kOtherUid) != 0) {
            ::_exit(3);
        }
        for (const Attempt& a : attempts) {
            int result = 0;
            if (!a.request.empty()) {
                result = TryRequest(a.port, a.request);
            } else {
                const int fd = ::open(a.path.c_str(), O_RDONLY | O_CLOEXEC);
                result = fd >= 0 ? 0 : errno;
                if (fd >= 0) {
                    ::close(fd);
                }
            }
            if (::write(results[1], &result, sizeof(result)) != ssize_t(sizeof(result))) {
                ::_exit(4);
            }
        }
        ::_exit(0);
    }
    ::close(results[1]);
    std::vector<int> out;
    int result = 0;
    while (::read(results[0], &result, sizeof(result)) == ssize_t(sizeof(result))) {
        out.push_back(result);
    }
    ::close(results[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other account's child: " << status;
    return out;
}

std::string HttpRequest(const std::string& method, const std::string& path, const std::string& extraHeader)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeader +
           "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
}

int Mode(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

TEST(BackendAdmin, AnotherAccountReachesNoControlRouteAndReadsNothingOfTheDataFolder)
{
    TAVLO_SKIP_UNLESS_ROOT("acting as a second account needs root (setresuid)");
    // Every control route the stand-in serves, from its own table.
    std::vector<backend::Router::Listed> adminRoutes;
    {
        const QTemporaryDir tableDir;
        backend::BackendOptions options;
        options.dataDir = tableDir.path().toStdString();
        backend::Backend table(options);
        std::string error;
        ASSERT_TRUE(table.Start(&error)) << error;
        for (const backend::Router::Listed& route : table.Routes().List()) {
            if (route.admin) {
                adminRoutes.push_back(route);
            }
        }
        table.Stop();
    }
    ASSERT_GE(adminRoutes.size(), 30u);

    // A data folder in a place every account can walk through, left open by
    // an older stand-in.
    QTemporaryDir place(QStringLiteral("/tmp/tavlo-admin-XXXXXX"));
    ASSERT_TRUE(place.isValid());
    ASSERT_TRUE(testsupport::SetFolderMode(place.path(), 0755));
    testsupport::BackendProcess::Options options;
    options.dataDir = place.filePath(QStringLiteral("data"));
    options.extraArgs << QStringLiteral("--plain-http-port") << QStringLiteral("0");
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    ASSERT_TRUE(backend.Stop());
    ASSERT_TRUE(testsupport::SetFolderMode(options.dataDir, 0755));
    ASSERT_EQ(::chmod(QFile::encodeName(options.dataDir + "/seed.json").constData(), 0644), 0);
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    // Its owner gets in with the secret; a token is issued (sessions.json).
    QByteArray secrets;
    ASSERT_EQ(backend.Get(QStringLiteral("/_backend/issued_secrets"), &secrets), 200);
    EXPECT_TRUE(secrets.contains(QByteArray::fromStdString(backendtest::Password("student1"))));
    ASSERT_FALSE(backend.AdminSecret().isEmpty());
    EXPECT_EQ(
        backend.Post(QStringLiteral("/_backend/login/token"), R"({"relId": 20001, "state": "expired"})"),
        200);

    // The folder and each file in it are the owner's alone.
    EXPECT_EQ(Mode(options.dataDir), 0700);
    std::vector<Attempt> attempts;
    QDirIterator files(options.dataDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int fileCount = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        attempts.push_back({"read " + path.toStdString(), 0, {}, path.toStdString()});
        ++fileCount;
    }
    for (const char* name : {"seed.json", "sessions.json", "package_key.pem", standin::kAdminSecretFile}) {
        EXPECT_EQ(Mode(options.dataDir + "/" + name), 0600) << name;
    }
    EXPECT_GE(fileCount, 4);

    // Controls: the other account reaches the server and walks the place.
    const size_t firstRoute = attempts.size();
    attempts.push_back(
        {"a public route", backend.HttpPort(), HttpRequest("GET", "/no/such/endpoint", {}), {}});
    attempts.push_back({"the place", 0, {}, place.path().toStdString()});
    const std::string wrong = std::string(standin::kAdminSecretHeader) + ": " +
                              std::string(size_t(backend.AdminSecret().size()), '0') + "\r\n";
    for (const auto& route : adminRoutes) {
        const std::string method = route.method.empty() ? "GET" : route.method;
        const std::string path = route.pattern + (route.prefix ? "x" : "");
        // The plain port serves the setup programs' table: of the controls
        // only those under the prefix, which refuses before any look-up.
        const bool underPrefix = route.pattern.rfind(standin::kAdminRoutePrefix, 0) == 0;
        std::vector<uint16_t> ports{backend.HttpPort()};
        if (underPrefix) {
            ports.push_back(backend.PlainHttpPort());
        }
        for (const uint16_t port : ports) {
            attempts.push_back({method + " " + path, port, HttpRequest(method, path, {}), {}});
            attempts.push_back(
                {method + " " + path + " (a guessed secret)", port, HttpRequest(method, path, wrong), {}});
        }
    }
    attempts.push_back(
        {"an unknown control route", backend.HttpPort(), HttpRequest("GET", "/_backend/no/such", {}), {}});
    attempts.push_back({"the folder", 0, {}, options.dataDir.toStdString()});

    const std::vector<int> results = TryAsOtherAccount(attempts);
    ASSERT_EQ(results.size(), attempts.size());
    for (size_t i = 0; i < attempts.size(); ++i) {
        const Attempt& a = attempts[i];
        if (i == firstRoute) {
            EXPECT_EQ(results[i], 404) << a.what;
        } else if (i == firstRoute + 1) {
            EXPECT_EQ(results[i], 0) << a.what;
        } else if (a.request.empty()) {
            EXPECT_EQ(results[i], EACCES) << a.what;
        } else {
            EXPECT_EQ(results[i], 401) << a.what;
        }
    }
    ASSERT_TRUE(backend.Stop());
    EXPECT_TRUE(backend.StdErr().contains("refused without the admin secret"));
}

// Every control route of the table, those beside the clients' paths too,
// answers 401 without the secret and with a wrong one; the impairment and the
// push publish work with it.
class BackendControlRoutes : public backendtest::BackendTest
{
};

TEST_F(BackendControlRoutes, EveryControlRouteWantsTheAdminSecret)
{
    StartIn(QStringLiteral("control-routes"));
    const std::string secret = standin::ReadAdminSecret(dir.toStdString());
    ASSERT_FALSE(secret.empty());
    std::set<std::string> admin;
    for (const backend::Router::Listed& route : server->Routes().List()) {
        const bool underPrefix = route.pattern.rfind(standin::kAdminRoutePrefix, 0) == 0;
        EXPECT_TRUE(!underPrefix || route.admin) << route.pattern;
        if (!route.admin) {
            continue;
        }
        admin.insert(route.pattern);
        const std::string method = route.method.empty() ? "GET" : route.method;
        const std::string path = route.pattern + (route.prefix ? "x" : "");
        EXPECT_EQ(backendtest::Request(server->HttpPort(), method, path, "{}", "application/json").status,
                  401)
            << method << " " << path;
        EXPECT_EQ(backendtest::Request(server->HttpPort(), method, path, "{}", "application/json",
                                       std::string(secret.size(), '0'))
                      .status,
                  401)
            << method << " " << path << " (a guessed secret)";
    }
    // The controls outside the prefix: a new one joins this list.
    for (const char* control : {"/media/impair", "/push/pub"}) {
        EXPECT_EQ(admin.count(control), 1u) << control << " is served without the admin secret";
    }

    const struct
    {
        std::string target;
        std::string body;
    } uses[] = {
        {"/media/impair", R"({"session": "room-900001", "kind": 8, "lossPercent": 100})"},
        {"/push/pub?topics=struna", R"({"cmd":16711742,"strategyPath":"./static/lists/standin.json"})"},
    };
    for (const auto& use : uses) {
        EXPECT_EQ(
            backendtest::Request(server->HttpPort(), "POST", use.target, use.body, "application/json").status,
            401)
            << use.target;
        EXPECT_EQ(Send("POST", use.target, use.body, "application/json").status, 200) << use.target;
    }
    // The refused ones changed nothing: one publish, so version 1.
    const backendtest::Reply sync =
        Send("POST", "/push/sync", R"({"sync":[{"key":"struna","val":"","ver":0}]})", "application/json");
    ASSERT_EQ(sync.status, 200) << sync.body;
    EXPECT_EQ(sync.Json()->getArray("list")->size(), 1u) << sync.body;
}
