// tavlo-pack as scripts/package runs it: a small tree at the fast level made
// into a setup program with its payload, signed, verified and unpacked.
#include "common/Payload.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "updater/PackageSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// A code of -1 stands for a run that timed out or crashed, which no normal exit status can be
// mistaken for.
struct ToolRun
{
    int code = -1;
    QJsonObject out;
    QString err;
};

// Runs the tool to its end and collects both streams. Output that isn't a JSON object leaves an
// empty one, whose numbers read as 0 and strings as empty, so the callers' expectations fail on
// it.
ToolRun Pack(const QStringList& args)
{
    QProcess p;
    p.start(testsupport::BinDir() + "/tavlo-pack", args);
    ToolRun r;
    if (!testsupport::Ended(p, 60000)) {
        p.kill();
        // Waits after the kill so that the QProcess isn't destroyed while its child is still
        // running.
        testsupport::Ended(p, 30000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Makes the missing parent folders first, which lets the tests name files deep in a tree that
// doesn't exist yet.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Another Ed25519 key pair in PEM, of the stand-in's form.
bool MakeKeyPair(const QString& privatePath, const QString& publicPath)
{
    EVP_PKEY* key = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
        return false;
    }
    // Takes ownership only once generation has succeeded; until then there is no key to free.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> pub(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher and no passphrase are given, so the private key is written unencrypted.
    if (PEM_write_bio_PrivateKey(priv.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(pub.get(), key) != 1) {
        return false;
    }
    // BIO_get_mem_data only points into the BIO's own buffer. QByteArray copies the bytes, so the
    // pointer can be used again for the public half.
    char* data = nullptr;
    const long privLength = BIO_get_mem_data(priv.get(), &data);
    const QByteArray privPem(data, static_cast<int>(privLength));
    const long pubLength = BIO_get_mem_data(pub.get(), &data);
    return WriteFile(privatePath, privPem) &&
           WriteFile(publicPath, QByteArray(data, static_cast<int>(pubLength)));
}

TEST(PackTool, MakesSignsVerifiesAndUnpacksASetupProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath("staging");
    ASSERT_TRUE(WriteFile(tree + "/5.2.0.16/bin/QZClient", QByteArray("client").repeated(1000)));
    ASSERT_TRUE(WriteFile(tree + "/5.2.0.16/lib/libQZRoom.so", "room"));
    const QString program = dir.filePath("QZSetup.in");
    ASSERT_TRUE(WriteFile(program, "stand-in setup program"));
    const QString setupFile = dir.filePath("QZSetup-5.2.0.16");

    ToolRun r = Pack({"make", program, tree, setupFile, "--level", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out["entries"].toInt(), 5);
    EXPECT_EQ(r.out["unpackedBytes"].toInt(), 6004);
    setup::PayloadTrailer trailer;
    ASSERT_TRUE(setup::ReadPayloadTrailer(setupFile, &trailer));
    // What make prints is the digest kept in the trailer, while sign below prints the digest of
    // the whole setup file.
    EXPECT_EQ(r.out["sha256"].toString(), QString::fromLatin1(trailer.sha256.toHex()));
    EXPECT_LT(trailer.size, 6004u); // compressed

    // Signed with the back-end stand-in's own key pair, made at its start.
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString privateKey = backend.DataDir() + "/package_key.pem";
    const QString publicKey = backend.DataDir() + "/package_key.pub.pem";
    ASSERT_TRUE(QFile::exists(privateKey));
    r = Pack({"sign", setupFile, privateKey});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString digest = pkgsig::Sha256HexOfFile(setupFile);
    EXPECT_EQ(r.out["sha256"].toString(), digest);
    QFile sums(setupFile + ".sha256");
    ASSERT_TRUE(sums.open(QIODevice::ReadOnly));
    // The layout sha256sum reads: digest, two spaces, then the bare file name, so the pair can be
    // checked in whatever folder it lies.
    EXPECT_EQ(sums.readAll(), (digest + "  QZSetup-5.2.0.16\n").toLatin1());
    QFile sig(setupFile + ".sig");
    ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
    // Checks the tool's signature with the updater's own verifier, so that both sides agree on the
    // format. Trimming drops a line break around the signature text.
    EXPECT_EQ(
        pkgsig::VerifyPackage(setupFile, digest, QString::fromLatin1(sig.readAll().trimmed()), publicKey),
        pkgsig::Verdict::Verified);

    r = Pack({"verify", setupFile, publicKey});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out["entries"].toInt(), 5);

    r = Pack({"extract", setupFile, dir.filePath("Active.7z")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The target folder doesn't exist yet; unpack has to make it with its parents.
    r = Pack({"unpack", dir.filePath("Active.7z"), dir.filePath("install/tavlo")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile client(dir.filePath("install/tavlo/5.2.0.16/bin/QZClient"));
    ASSERT_TRUE(client.open(QIODevice::ReadOnly));
    EXPECT_EQ(client.readAll(), QByteArray("client").repeated(1000));

    // Another key's public half refuses it.
    ASSERT_TRUE(MakeKeyPair(dir.filePath("other.pem"), dir.filePath("other.pub.pem")));
    EXPECT_EQ(Pack({"verify", setupFile, dir.filePath("other.pub.pem")}).code, 1);

    // One flipped byte anywhere: the signature check refuses the file.
    {
        QFile f(setupFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Offset 3 lies in the 22 bytes of the program, ahead of the payload, so a check of the
        // payload alone would miss the change. The block closes the file, which writes the byte
        // out before the tool reads it.
        f.seek(3);
        f.putChar('X');
    }
    r = Pack({"verify", setupFile, publicKey});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("QZSetup-5.2.0.16")) << r.err.toStdString();

    // A tree with a link out of it is not packed, and no half archive stays.
    ASSERT_EQ(QFile::link("/etc/hostname", tree + "/escape"), true);
    r = Pack({"pack", tree, dir.filePath("bad.7z")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.7z")));
    // A missing argument exits with 2, apart from the 1 of work that failed.
    EXPECT_EQ(Pack({"pack", tree}).code, 2);
}

} // namespace
