#include "PackTool.h"

#include "common/Payload.h"
#include "updater/PackageSignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace setup {
namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

int Fail(const QString& text)
{
    std::fprintf(stderr, "tavlo-pack: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int Usage()
{
    std::fputs("usage: tavlo-pack pack FOLDER ARCHIVE [--level N]\n"
               "       tavlo-pack make PROGRAM FOLDER OUTPUT [--level N]\n"
               "       tavlo-pack sign FILE PRIVATE_KEY_PEM\n"
               "       tavlo-pack verify FILE PUBLIC_KEY_PEM\n"
               "       tavlo-pack extract PROGRAM ARCHIVE\n"
               "       tavlo-pack unpack ARCHIVE FOLDER\n",
               stderr);
    return 2;
}

void Print(const QJsonObject& object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Takes "--level N" out of args; false when N is not 0..9.
bool TakeLevel(QStringList* args, int* level)
{
    const int at = args->indexOf(QStringLiteral("--level"));
    if (at < 0) {
        return true;
    }
    if (at + 1 >= args->size()) {
        return false;
    }
    bool ok = false;
    *level = args->at(at + 1).toInt(&ok);
    args->erase(args->begin() + at, args->begin() + at + 2);
    return ok && *level >= 0 && *level <= 9;
}

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024) {
        return QByteArray();
    }
    return file.readAll();
}

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QJsonObject StatsObject(const PackStats& stats)
{
    return QJsonObject{{"entries", static_cast<double>(stats.entries)},
                       {"unpackedBytes", static_cast<double>(stats.unpackedBytes)}};
}

} // namespace

QByteArray SignFileDigest(const QString& path, const QString& privateKeyPem, QString* digestHex,
                          QString* error)
{
    const QString hex = pkgsig::Sha256HexOfFile(path);
    if (hex.isEmpty()) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return QByteArray();
    }
    const QByteArray pem = ReadSmallFile(privateKeyPem);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        *error = QStringLiteral("no Ed25519 private key in %1").arg(privateKeyPem);
        return QByteArray();
    }
    const QByteArray digest = QByteArray::fromHex(hex.toLatin1());
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    size_t length = sizeof signature;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(digest.constData()),
                       static_cast<size_t>(digest.size())) != 1) {
        *error = QStringLiteral("signing failed");
        return QByteArray();
    }
    if (digestHex) {
        *digestHex = hex;
    }
    return QByteArray(reinterpret_cast<const char*>(signature), static_cast<int>(length)).toBase64();
}

int RunPackTool(const QStringList& argsIn)
{
    QStringList args = argsIn;
    int level = 1;
    if (!TakeLevel(&args, &level) || args.isEmpty()) {
        return Usage();
    }
    const QString command = args.takeFirst();
    QString error;
    if (command == QLatin1String("pack") && args.size() == 2) {
        PackStats stats;
        if (!PackTree(args[0], args[1], level, &stats, &error)) {
            QFile::remove(args[1]);
            return Fail(error);
        }
        Print(StatsObject(stats));
        return 0;
    }
    if (command == QLatin1String("make") && args.size() == 3) {
        QTemporaryDir work(QFileInfo(args[2]).absolutePath() + "/.tavlo-pack-XXXXXX");
        if (!work.isValid()) {
            return Fail(QStringLiteral("no work folder beside %1").arg(args[2]));
        }
        const QString archive = work.filePath("payload.7z");
        PackStats stats;
        if (!PackTree(args[1], archive, level, &stats, &error) ||
            !AttachPayload(args[0], archive, stats, args[2], &error)) {
            return Fail(error);
        }
        PayloadTrailer trailer;
        ReadPayloadTrailer(args[2], &trailer);
        QJsonObject out = StatsObject(stats);
        out["payloadBytes"] = static_cast<double>(trailer.size);
        out["sha256"] = QString::fromLatin1(trailer.sha256.toHex());
        Print(out);
        return 0;
    }
    if (command == QLatin1String("sign") && args.size() == 2) {
        QString hex;
        const QByteArray signature = SignFileDigest(args[0], args[1], &hex, &error);
        const QString name = QFileInfo(args[0]).fileName();
        if (signature.isEmpty()) {
            return Fail(error);
        }
        if (!WriteText(args[0] + ".sha256", hex.toLatin1() + "  " + name.toUtf8() + "\n") ||
            !WriteText(args[0] + ".sig", signature + "\n")) {
            return Fail(QStringLiteral("cannot write beside %1").arg(args[0]));
        }
        Print(QJsonObject{{"sha256", hex}, {"signature", QString::fromLatin1(signature)}});
        return 0;
    }
    if (command == QLatin1String("verify") && args.size() == 2) {
        const QByteArray hex = ReadSmallFile(args[0] + ".sha256").split(' ').value(0).trimmed();
        const QByteArray signature = ReadSmallFile(args[0] + ".sig").trimmed();
        QString why;
        const pkgsig::Verdict verdict = pkgsig::VerifyPackage(args[0], QString::fromLatin1(hex),
                                                              QString::fromLatin1(signature), args[1], &why);
        if (verdict != pkgsig::Verdict::Verified) {
            return Fail(QStringLiteral("%1: %2 (%3)").arg(args[0], pkgsig::VerdictText(verdict), why));
        }
        QTemporaryDir work;
        PayloadTrailer trailer;
        const int code =
            work.isValid() ? WritePayloadFile(args[0], work.filePath("payload.7z"), &trailer) : 122;
        if (code != 0) {
            return Fail(QStringLiteral("%1: payload refused (%2)").arg(args[0]).arg(code));
        }
        Print(QJsonObject{{"verified", true}, {"entries", static_cast<double>(trailer.entries)}});
        return 0;
    }
    if (command == QLatin1String("extract") && args.size() == 2) {
        PayloadTrailer trailer;
        const int code = WritePayloadFile(args[0], args[1], &trailer);
        if (code != 0) {
            return Fail(QStringLiteral("payload of %1 refused (%2)").arg(args[0]).arg(code));
        }
        Print(QJsonObject{{"entries", static_cast<double>(trailer.entries)},
                          {"unpackedBytes", static_cast<double>(trailer.unpackedBytes)}});
        return 0;
    }
    if (command == QLatin1String("unpack") && args.size() == 2) {
        UnzipOptions options;
        QString failure;
        options.report = [&failure](int code, const QString& text) {
            failure = QStringLiteral("%1 %2").arg(code).arg(text);
        };
        int entries = 0;
        options.progress = [&entries](int, int) { ++entries; };
        QDir().mkpath(args[1]);
        if (!Unzip7zip(args[0], args[1], options)) {
            return Fail(QStringLiteral("unpack failed: %1").arg(failure));
        }
        Print(QJsonObject{{"entries", entries}});
        return 0;
    }
    return Usage();
}

} // namespace setup
