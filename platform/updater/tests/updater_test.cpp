// The package checks and the updater QZUpdate against packages that the
// back-end stand-in signs: a good package verifies; tampered, truncated and
// wrongly signed ones, and bad addresses, are refused before any hand-off.
#include "UpdaterMain.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "updater/PackageSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// ASSERT_TRUE returns from the function it stands in, so this one has to be void. A failure ends
// only WriteFile: the test is marked failed but runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A missing file reads as empty, so a log that was never written makes a contains check fail with
// a plain message.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A second Ed25519 public key, not the stand-in's.
QString MakeOtherKey(const QString& folder)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    // data points into the BIO's own memory; the QByteArray below copies it before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    const QString path = folder + "/other.pub.pem";
    WriteFile(path, QByteArray(data, int(size)));
    return path;
}

// The standard Base64 Ed25519 signature, with the private key in pemPath,
// over the 32 bytes of a digest given in hexadecimal; empty on failure.
QString SignDigest(const QString& pemPath, const QString& digestHex)
{
    const QByteArray pem = ReadFile(pemPath);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const QByteArray digest = QByteArray::fromHex(digestHex.toLatin1());
    unsigned char signature[64];
    // Goes in as the room in the buffer and comes back as the length of the signature, 64 for
    // Ed25519.
    size_t size = sizeof signature;
    // The mirror of the check in VerifyPackageWithKeys: no digest type, one call, and the 32 raw
    // bytes as the message. Signing the hex text would give a signature that never verifies there.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(digest.constData()),
                       static_cast<size_t>(digest.size())) != 1) {
        return QString();
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature), int(size)).toBase64());
}

class Updater : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The installer a test runs keeps to the test's HOME, also as root.
        const QByteArray common = (AppPaths::UserDataDir() + "/common").toLocal8Bit();
        ::setenv(AppPaths::kCommonDataEnv, common.constData(), 1);
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        packages = backend.DataDir() + "/packages";
        QDir().mkpath(packages);
        keyFile = backend.DataDir() + "/package_key.pub.pem";
        // QZUpdate is another process and reads the key's path from the common settings, so it has
        // to be written there and not merely held in the fixture.
        IniManager::SetCommonConfigIniValue("/UPDATE/PackageKeyFile", keyFile);
    }

    // Offers a package through update.json and returns the reply's update.
    QJsonObject Offer(const QString& name, const QByteArray& bytes)
    {
        // Both files must be in place before the request, because the reply describes them.
        WriteFile(packages + "/" + name, bytes);
        WriteFile(backend.DataDir() + "/update.json", QJsonDocument(QJsonObject{{"isUpdate", 1},
                                                                                {"updateType", 0},
                                                                                {"updateVersion", "5.3.0.0"},
                                                                                {"package", name}})
                                                          .toJson());
        QByteArray body;
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. On a bad
        // reply the object comes back empty, and the caller's own checks then fail.
        EXPECT_EQ(backend.Get(
                      backend.Seeded(QStringLiteral(
                          "/QzConf/getUserUpdateInfo?relId=20001&token={token:student1}&buildver=5.2.0.16")),
                      &body),
                  200);
        return QJsonDocument::fromJson(body).object()["res"].toObject()["update"].toObject();
    }

    // Runs QZUpdate with the argument vector the main program builds.
    int RunUpdater(const QString& url, const QString& sha256, const QString& signature)
    {
        // Returns -1 when the program has not ended within 20 seconds; the updater's own codes are
        // 0 and 2 to 6, so the two cannot be confused.
        QProcess process;
        process.start(testsupport::BinDir() + "/QZUpdate",
                      {"/SoftURl=" + url, "/SoftVersion=5.3.0.0", "/SoftSize=0", "/SoftMD5=" + sha256,
                       "/UpdateType=0", "/StringItemOne=a", "/StringItemTwo=", "/StringItemThree=",
                       "/Sendlog=localVersion=4.0.0.0&targetVersion=&type=stu",
                       "/Updatelog=", "/SoftSign=" + signature});
        if (!testsupport::Ended(process, 20000)) {
            process.kill();
            return -1;
        }
        return process.exitCode();
    }

    // The path is worked out in the test process. It fits because QZUpdate inherits the same
    // environment.
    QString Log() const { return QString::fromUtf8(ReadFile(updater::LogFilePath())); }

    testsupport::BackendProcess backend;
    // The folder behind "/packages/" on the server. Overwriting a file here after Offer changes
    // what is downloaded, while the announced digest and signature stay as they were.
    QString packages;
    QString keyFile;
};

// The package is 200000 letters "p", which no system can start as a program. kInstallerMissing is
// therefore the good result: Run returns it only after the download and the verification have
// succeeded.
TEST_F(Updater, GoodPackageVerifiesAndWaitsForTheInstaller)
{
    const QByteArray bytes(200000, 'p');
    const QJsonObject update = Offer("client-5.3.0.0.bin", bytes);
    ASSERT_TRUE(update["packageurl"].toString().startsWith(backend.HttpUrl("/packages/")));
    // "package" is a field of update.json for the server's own use and must not reach the client.
    EXPECT_FALSE(update.contains("package"));
    EXPECT_EQ(update["packageSha256"].toString(), pkgsig::Sha256HexOfFile(packages + "/client-5.3.0.0.bin"));
    // Signed once: a second offer announces the same signature.
    EXPECT_EQ(Offer("client-5.3.0.0.bin", bytes)["packageSignature"], update["packageSignature"]);

    EXPECT_EQ(RunUpdater(update["packageurl"].toString(), update["packageSha256"].toString(),
                         update["packageSignature"].toString()),
              updater::kInstallerMissing);
    EXPECT_TRUE(Log().contains("package client-5.3.0.0.bin verified, installer not available"))
        << Log().toStdString();
    EXPECT_FALSE(QFile::exists(updater::PackageFolder() + "/client-5.3.0.0.bin"))
        << "a package not run is not kept either";
}

// Runs a program to its end and gives its exit code, or -1 after 60 seconds; packing and
// installing get more time than RunUpdater allows.
int RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!testsupport::Ended(p, 60000)) {
        p.kill();
        return -1;
    }
    return p.exitCode();
}

// Covers the whole road with a package that really starts: pack, first install, update through
// QZUpdate, and a refused update at the end. The steps build on each other, so their order
// matters.
TEST_F(Updater, RunsAVerifiedInstallerSilentlyAndHearsItsWord)
{
    // A real installer package of a small tree, installed once already
    // into the test's folder, so the update ("/S" alone) goes there.
    testsupport::InstallDir road;
    ASSERT_TRUE(road.isValid());
    const QString folder = road.path() + "/update-road";
    const QString tree = folder + "/tree";
    QDir().mkpath(tree + "/5.3.0.0/bin");
    // Scripts that do nothing are enough, since the test looks only at which files are installed.
    for (const char* program : {"/QZLaunch", "/QZUninstall", "/5.3.0.0/bin/QZClient"}) {
        QString why;
        ASSERT_TRUE(testsupport::WriteProgram(tree + program, "#!/bin/sh\n", &why)) << why.toStdString();
    }
    const QString package = folder + "/QZSetup-5.3.0.0";
    ASSERT_EQ(RunProgram(testsupport::BinDir() + "/tavlo-pack",
                         {"make", testsupport::BinDir() + "/QZSetup", tree, package, "--level", "1"}),
              0);
    // Signed by the stand-in as it offers it; the first install runs it
    // as a user would, with its signature beside it.
    const QJsonObject update = Offer("QZSetup-5.3.0.0", ReadFile(package));
    // The same two files, in the same layout, that the updater writes beside a package before it
    // starts it.
    WriteFile(package + ".sha256", update["packageSha256"].toString().toLatin1() + "  QZSetup-5.3.0.0\n");
    WriteFile(package + ".sig", update["packageSignature"].toString().toLatin1() + "\n");
    ASSERT_EQ(RunProgram(package, {"/S", "/Quiet", "/D=" + folder + "/prefix"}), 0);
    const QString manifest = folder + "/prefix/tavlo/install-manifest.json";
    ASSERT_TRUE(QFile::exists(manifest));
    // With this file gone, its return below proves that the update really wrote the tree again.
    QFile::remove(folder + "/prefix/tavlo/5.3.0.0/bin/QZClient");

    // Removed so that the log checks below see the lines of this run only.
    QFile::remove(updater::LogFilePath());
    EXPECT_EQ(RunUpdater(update["packageurl"].toString(), update["packageSha256"].toString(),
                         update["packageSignature"].toString()),
              0)
        << Log().toStdString();
    // Exit code 0 depends on the word "1" arriving over the socket, so this line shows that the
    // frame was received and accepted.
    EXPECT_TRUE(Log().contains("the installer says 1")) << Log().toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/prefix/tavlo/5.3.0.0/bin/QZClient")) << "the update went in place";
    EXPECT_FALSE(QFile::exists(updater::PackageFolder())) << "the installed package is removed";

    // A package that does not verify is never run: the install stays as it is.
    QFile::remove(folder + "/prefix/tavlo/5.3.0.0/bin/QZClient");
    QByteArray tampered = ReadFile(package);
    // Flips one bit in the middle. The length stays the same and the byte is sure to differ, so
    // the announced digest no longer fits.
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
    WriteFile(packages + "/QZSetup-5.3.0.0", tampered);
    QFile::remove(updater::LogFilePath());
    EXPECT_EQ(RunUpdater(update["packageurl"].toString(), update["packageSha256"].toString(),
                         update["packageSignature"].toString()),
              updater::kRefused);
    // InstallWaiter's lines about an ended or speaking installer hold these words, so their
    // absence shows that nothing was started.
    EXPECT_FALSE(Log().contains("the installer")) << Log().toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/prefix/tavlo/5.3.0.0/bin/QZClient"));
}

// Each row departs from a good package in its own way and names the exit code and the words
// expected in the log, so a refusal for the wrong reason fails too.
TEST_F(Updater, RefusesWhatDoesNotVerify)
{
    const QByteArray bytes(50000, 'q');
    const QJsonObject update = Offer("pack.bin", bytes);
    const QString url = update["packageurl"].toString();
    const QString sha = update["packageSha256"].toString();
    const QString sig = update["packageSignature"].toString();
    QByteArray flipped = bytes;
    // The bytes are all "q", so "x" is sure to be a change.
    flipped[100] = 'x';

    struct Case
    {
        const char* what;
        QByteArray served;   // empty: as signed
        bool announceServed; // the announced digest follows what is served
        QString signature;
        bool otherKey;
        int exitCode;
        const char* logged;
    };
    // Swaps the first two characters for others that are sure to differ, "BB" when the signature
    // begins with "AA". It still decodes to 64 bytes, so it passes the format check and is refused
    // by the keys.
    const QString forged = QString(sig).replace(0, 2, sig.startsWith("AA") ? "BB" : "AA");
    const Case cases[] = {
        {"tampered", flipped, false, sig, false, updater::kRefused, "digest mismatch"},
        {"truncated", bytes.left(4000), false, sig, false, updater::kRefused, "digest mismatch"},
        {"re-announced", flipped, true, sig, false, updater::kRefused, "bad signature"},
        {"forged signature", QByteArray(), false, forged, false, updater::kRefused, "bad signature"},
        {"wrong key", QByteArray(), false, sig, true, updater::kRefused, "bad signature"},
        {"no signature", QByteArray(), false, QString(), false, updater::kBadArguments, "no package digest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(packages + "/pack.bin", c.served.isEmpty() ? bytes : c.served);
        // Taken after the file is written. In the "re-announced" row the digest fits the altered
        // bytes, and only the signature, made over the old digest, is left to refuse them.
        const QString announced = c.announceServed ? pkgsig::Sha256HexOfFile(packages + "/pack.bin") : sha;
        // Set anew in each round, so the other key of one row does not linger in the next. With
        // that key in place the built-in key is tried as well, and the row expects both to fail.
        IniManager::SetCommonConfigIniValue("/UPDATE/PackageKeyFile",
                                            c.otherKey ? MakeOtherKey(backend.DataDir()) : keyFile);
        QFile::remove(updater::LogFilePath());
        EXPECT_EQ(RunUpdater(url, announced, c.signature), c.exitCode);
        const QString log = Log();
        EXPECT_TRUE(log.contains("refused") && log.contains(c.logged)) << log.toStdString();
        EXPECT_FALSE(log.contains("verified, installer")) << log.toStdString();
        // The row without a signature is left out: Run turns it away before it touches the package
        // folder.
        if (c.exitCode == updater::kRefused) {
            EXPECT_FALSE(QFile::exists(updater::PackageFolder() + "/pack.bin"))
                << "a refused package is not kept";
        }
    }
    // An address whose file name would leave the package folder.
    IniManager::SetCommonConfigIniValue("/UPDATE/PackageKeyFile", keyFile);
    // "%2E%2E" decodes to "..", for which SafeFileNameOfUrl gives an empty name, so Run stops
    // before the download with kBadArguments.
    EXPECT_EQ(RunUpdater(backend.HttpUrl("/packages/%2E%2E"), sha, sig), updater::kBadArguments);
}

// A machine whose profile names no package key, or another one, takes a
// package the maker signed: the key built into the programs verifies it.
TEST_F(Updater, TakesAPackageTheMakerSignedWithoutTheConfiguredKey)
{
    const QString makerKey = QStringLiteral(TAVLO_MAKER_PRIVATE_KEY);
    if (!QFileInfo::exists(makerKey)) {
        GTEST_SKIP() << "the build's key pair is kept elsewhere";
    }
    const QJsonObject update = Offer("maker.bin", QByteArray(30000, 'm'));
    const QString sha = update["packageSha256"].toString();
    const QString signature = SignDigest(makerKey, sha);
    ASSERT_FALSE(signature.isEmpty());
    // With the empty setting the built-in key is the only one in the list. With the other key the
    // first attempt fails, and the loop in VerifyPackageWithKeys must go on to the second.
    for (const QString& configured : {QString(), MakeOtherKey(backend.DataDir())}) {
        SCOPED_TRACE(configured.toStdString());
        IniManager::SetCommonConfigIniValue("/UPDATE/PackageKeyFile", configured);
        QFile::remove(updater::LogFilePath());
        // This code is the success here: the package verified, but its bytes are no program that
        // could start.
        EXPECT_EQ(RunUpdater(update["packageurl"].toString(), sha, signature), updater::kInstallerMissing);
        EXPECT_TRUE(Log().contains("package maker.bin verified")) << Log().toStdString();
    }
}

// Calls the checks directly, with no server and no second process. Each call passes the checks
// that come before the one it is meant to fail, so the verdicts also pin down their order.
TEST(PackageSignature, LocalChecks)
{
    const QString folder = testsupport::TempHome() + "/sig";
    QDir().mkpath(folder);
    WriteFile(folder + "/p.bin", "abc");
    const QString sha = pkgsig::Sha256HexOfFile(folder + "/p.bin");
    // The well-known SHA-256 of "abc", written out so that the hash is not compared with itself;
    // it also fixes the lower-case form.
    EXPECT_EQ(sha, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 64 bytes of value 1: the right length to pass the format check, with no key behind them.
    const QString sig(QByteArray(64, '\1').toBase64());
    using V = pkgsig::Verdict;
    EXPECT_EQ(pkgsig::VerifyPackage(folder + "/none.bin", sha, sig, ""), V::MissingFile);
    // 60 digits are 30 bytes, so the digest is refused as malformed although it is a true
    // beginning of the right one.
    EXPECT_EQ(pkgsig::VerifyPackage(folder + "/p.bin", sha.left(60), sig, ""), V::BadDigest);
    EXPECT_EQ(pkgsig::VerifyPackage(folder + "/p.bin", sha, "not base64!", ""), V::BadSignature);
    // Proper Base64 this time, but one byte short of 64.
    EXPECT_EQ(pkgsig::VerifyPackage(folder + "/p.bin", sha, QByteArray(63, '\1').toBase64(), ""),
              V::BadSignature);
    // The package itself serves as the key file: it can be read but holds no PEM, so the verdict
    // is NoKey and not BadSignature.
    EXPECT_EQ(pkgsig::VerifyPackage(folder + "/p.bin", sha, sig, folder + "/p.bin"), V::NoKey);

    struct NameCase
    {
        const char* url;
        const char* name;
    };
    // The first row shows the query dropped and "%20" decoded. "..%2F..%2Fetc" is cut at its last
    // decoded slash and leaves "etc", while the decoded backslashes and the newline empty the
    // whole name. An address without a path gives an empty name as well.
    const NameCase names[] = {
        {"http://h/packages/client%205.bin?x=1", "client 5.bin"},
        {"http://h/packages/", ""},
        {"http://h/packages/..", ""},
        {"http://h/packages/%2E%2E", ""},
        {"http://h/a/..%2F..%2Fetc", "etc"},
        {"http://h/a/x%5C..%5Cy", ""},
        {"http://h/a/x%0Ay", ""},
        {"http://h", ""},
    };
    for (const NameCase& n : names) {
        EXPECT_EQ(pkgsig::SafeFileNameOfUrl(QUrl(n.url)), QString(n.name)) << n.url;
    }
}

} // namespace
