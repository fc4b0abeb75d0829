#pragma once

// What the setup programs' tests share: programs run as child processes,
// small payload trees packed by the real tavlo-pack, and the stand-in over
// HTTPS with the setup settings pointing at it the way a tester's
// TestMode.ini does.
#include "common/AppPaths.h"
#include "common/SetupIni.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <vector>

namespace setuptest {

// The common folder inside the test's HOME for this process and every
// program it starts: a run as root would otherwise write the system's.
class PrivateCommonFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QByteArray dir = (AppPaths::UserDataDir() + "/common").toLocal8Bit();
        ::setenv(AppPaths::kCommonDataEnv, dir.constData(), 1);
    }
};
inline ::testing::Environment* const kPrivateCommonFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateCommonFolder);

struct Finished
{
    int code = -1;
    QString out;
    QString err;
};

inline Finished Run(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                    int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Finished f;
    if (!testsupport::Ended(p, timeoutMs)) {
        p.kill();
        testsupport::Ended(p, 30000);
        return f;
    }
    f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.out = QString::fromUtf8(p.readAllStandardOutput());
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

// The modes the build's install gives (0755, 0644), whatever the umask of
// the test: a tree packed from here is what the package would be.
constexpr QFile::Permissions kInstalledProgramMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                     QFile::ExeOther;

inline bool Write(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    if (executable) {
        QString why;
        const bool written = testsupport::WriteProgram(path, bytes, &why, kInstalledProgramMode);
        EXPECT_TRUE(written) << why.toStdString();
        return written;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        return false;
    }
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

inline QString Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline bool CopyProgram(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    QString why;
    const bool copied = testsupport::CopyProgram(from, to, &why, kInstalledProgramMode);
    EXPECT_TRUE(copied) << why.toStdString();
    return copied;
}

// Where the stand-in QZClient writes its arguments: the user's data folder,
// as a real client writes nothing into its program folder.
inline QString ClientArgsPath()
{
    return AppPaths::UserDataDir() + "/client-args";
}

// A stand-in QZClient: writes its arguments, one a line, to ClientArgsPath().
inline QByteArray ClientScript()
{
    return "#!/bin/sh\nout=\"${XDG_DATA_HOME:-$HOME/.local/share}/Tavlo/client-args\"\n"
           "mkdir -p \"$(dirname \"$out\")\"\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
           "mv \"$out.tmp\" \"$out\"\n";
}

// The install tree of a package: the real launcher and uninstaller at the
// top when real is set (else scripts), the version folder with a stand-in
// client and a library.
inline QString MakeTree(const QString& dir, const QString& version, bool real)
{
    const QString tree = dir + "/staging";
    if (real) {
        CopyProgram(testsupport::BinDir() + "/QZLaunch", tree + "/QZLaunch");
        CopyProgram(testsupport::BinDir() + "/QZLaunchBox", tree + "/QZLaunchBox");
        CopyProgram(testsupport::BinDir() + "/QZUninstall", tree + "/QZUninstall");
    } else {
        Write(tree + "/QZLaunch", "#!/bin/sh\n", true);
        Write(tree + "/QZUninstall", "#!/bin/sh\n", true);
    }
    Write(tree + "/" + version + "/bin/QZClient", ClientScript(), true);
    Write(tree + "/" + version + "/lib/libQZRoom.so", "room");
    return tree;
}

// The tests' package key pair, made once in the test's HOME; the public
// half is the package key setting of the tester's TestMode.ini (the
// common config.ini, where the updates' key is set, stays as it was).
inline QString PackageKey()
{
    const QString dir = testsupport::TempHome() + "/package-key";
    const QString key = dir + "/package_key.pem";
    const QString pub = dir + "/package_key.pub.pem";
    if (!QFileInfo::exists(pub)) {
        QDir().mkpath(dir);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pair(
            EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
        auto pem = [&pair](bool secret) {
            std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
            if (secret) {
                PEM_write_bio_PrivateKey(bio.get(), pair.get(), nullptr, nullptr, 0, nullptr, nullptr);
            } else {
                PEM_write_bio_PUBKEY(bio.get(), pair.get());
            }
            char* data = nullptr;
            const long size = BIO_get_mem_data(bio.get(), &data);
            return QByteArray(data, static_cast<int>(size));
        };
        Write(key, pem(true));
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
        Write(pub, pem(false));
    }
    setup::WriteIniText(AppPaths::TestModeIniPath(), "Setup", "PackageKeyFile", pub);
    return key;
}

// Signs a setup program as scripts/package does (<file>.sha256, <file>.sig).
inline bool SignSetupProgram(const QString& file)
{
    return Run(testsupport::BinDir() + "/tavlo-pack", {"sign", file, PackageKey()}).code == 0;
}

// QZSetup with the payload of tree at out, signed.
inline bool PackSetupProgram(const QString& tree, const QString& out)
{
    const Finished f = Run(testsupport::BinDir() + "/tavlo-pack",
                           {"make", testsupport::BinDir() + "/QZSetup", tree, out, "--level", "1"});
    return f.code == 0 && SignSetupProgram(out);
}

// QZSetup with the tree's payload, signed; empty on failure.
inline QString MakeSetupProgram(const QString& dir, const QString& version, bool real = false)
{
    const QString out = dir + "/QZSetup-" + version;
    return PackSetupProgram(MakeTree(dir, version, real), out) ? out : QString();
}

// The stand-in over HTTPS (statistics, error reports) and plain HTTP
// (status words), and TestMode.ini [Setup] pointing at it.
class Backend
{
public:
    bool Start()
    {
        if (!testsupport::MakeTestCertificates(m_certs.path(), "IP:127.0.0.1", &m_files)) {
            return false;
        }
        testsupport::BackendProcess::Options options;
        options.tlsCert = m_files.serverCert;
        options.tlsKey = m_files.serverKey;
        options.extraArgs = QStringList{"--plain-http-port", "0"};
        if (!m_backend.Start(options)) {
            return false;
        }
        const QString ini = AppPaths::TestModeIniPath();
        const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(m_backend.HttpPort());
        setup::WriteIniText(ini, "Setup", "MqUrl", base + "message/");
        setup::WriteIniText(ini, "Setup", "ErrorUrl", base);
        setup::WriteIniText(ini, "Setup", "CaBundle", m_files.caCert);
        setup::WriteIniText(ini, "Setup", "StatusHost",
                            QStringLiteral("127.0.0.1:%1").arg(m_backend.PlainHttpPort()));
        return true;
    }
    QString Statistics() const { return Read(m_backend.DataDir() + "/messages/va-vevu-vedureziv.log"); }
    QString Errors() const { return Read(m_backend.DataDir() + "/install_errors.jsonl"); }
    QStringList StatusWords() const
    {
        QStringList words;
        for (const QString& line : Read(m_backend.DataDir() + "/install_status.jsonl").split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (!o.isEmpty()) {
                words << o.value("kind").toString() + ":" + o.value("status").toString();
            }
        }
        return words;
    }
    testsupport::BackendProcess& Process() { return m_backend; }

private:
    QTemporaryDir m_certs;
    testsupport::TestCertFiles m_files;
    testsupport::BackendProcess m_backend;
};

} // namespace setuptest
