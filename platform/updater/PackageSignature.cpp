/*
 * Decides whether a downloaded package may be used. The narrower Verify functions only build a
 * list of key bytes with names and pass it to VerifyPackageWithKeys, which tests in a fixed order:
 * file present, digest well formed, digest equal, signature well formed, then the keys in turn.
 * The signature covers the raw digest bytes, so one reading of the file serves however many keys
 * are tried. No state is kept between calls; a refusal leaves as a Verdict and a sentence in *why.
 */
#include "updater/PackageSignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace pkgsig {

namespace {

constexpr int kDigestBytes = 32;
constexpr int kSignatureBytes = 64;
constexpr qint64 kKeyFileMaxBytes = 16 * 1024;

// Hashes through the open device, so a large package is not held in memory whole. An empty array
// stands for a file that cannot be opened or read to its end; it can never equal a digest of 32
// bytes.
QByteArray Sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return QByteArray();
    }
    return hash.result();
}

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Gives null for empty or oversized text, for text without a PEM public key and for a key of
// another type, so callers have one test for an unusable key. The type has to be asked for:
// PEM_read_bio_PUBKEY takes RSA and EC keys just as well.
std::unique_ptr<EVP_PKEY, PkeyFree> ParsePublicKey(const QByteArray& pem)
{
    if (pem.isEmpty() || pem.size() > kKeyFileMaxBytes) {
        return nullptr;
    }
    // The BIO reads from pem's own memory without a copy, so pem must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    if (!bio) {
        return nullptr;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        return nullptr;
    }
    return key;
}

void Say(QString* why, const QString& text)
{
    if (why != nullptr) {
        *why = text;
    }
}

// A missing, unreadable or oversized file gives an empty array. ParsePublicKey refuses that later,
// so a bad path counts as an unusable key and needs no error of its own.
QByteArray ReadKeyFile(const QString& pemPath)
{
    QFile file(pemPath);
    if (pemPath.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kKeyFileMaxBytes) {
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

QString Sha256HexOfFile(const QString& path)
{
    return QString::fromLatin1(Sha256OfFile(path).toHex());
}

Verdict VerifyPackage(const QString& path, const QString& digestHex, const QString& signatureBase64,
                      const QString& publicKeyPemPath, QString* why)
{
    return VerifyPackageWithKey(path, digestHex, signatureBase64, ReadKeyFile(publicKeyPemPath),
                                QStringLiteral("\"%1\"").arg(publicKeyPemPath), why);
}

Verdict VerifyPackageWithKey(const QString& path, const QString& digestHex, const QString& signatureBase64,
                             const QByteArray& publicKeyPem, const QString& keyName, QString* why)
{
    return VerifyPackageWithKeys(path, digestHex, signatureBase64, {{publicKeyPem, keyName}}, why);
}

Verdict VerifyProductPackage(const QString& path, const QString& digestHex, const QString& signatureBase64,
                             const QString& configuredKeyFile, QString* why)
{
    QList<QPair<QByteArray, QString>> keys;
    const QString configured = configuredKeyFile.trimmed();
    if (!configured.isEmpty()) {
        // An unreadable key file is still added, with empty bytes: the refusal text then names it,
        // and the built-in key gets its turn all the same.
        keys.append({ReadKeyFile(configured), QStringLiteral("the key %1").arg(configured)});
    }
    keys.append({BuiltInPackageKey(), QStringLiteral("the built-in key")});
    return VerifyPackageWithKeys(path, digestHex, signatureBase64, keys, why);
}

Verdict VerifyPackageWithKeys(const QString& path, const QString& digestHex, const QString& signatureBase64,
                              const QList<QPair<QByteArray, QString>>& keys, QString* why)
{
    if (!QFileInfo(path).isFile()) {
        Say(why, QStringLiteral("no package file %1").arg(path));
        return Verdict::MissingFile;
    }
    const QByteArray announced = QByteArray::fromHex(digestHex.trimmed().toLatin1());
    // fromHex skips characters that are not hex digits, so the text's length is tested too: 32
    // pairs with spaces between them decode to 32 bytes but are 95 characters long, and are
    // refused.
    if (announced.size() != kDigestBytes || digestHex.trimmed().size() != 2 * kDigestBytes) {
        Say(why, QStringLiteral("the announced digest is malformed"));
        return Verdict::BadDigest;
    }
    const QByteArray actual = Sha256OfFile(path);
    // A file that became unreadable has an empty digest here and so ends as BadDigest.
    if (actual != announced) {
        Say(why, QStringLiteral("the package's SHA-256 %1 is not the announced one")
                     .arg(QString::fromLatin1(actual.toHex())));
        return Verdict::BadDigest;
    }
    // Without the abort flag Qt skips characters foreign to Base64, and a damaged signature could
    // still decode to something.
    const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kSignatureBytes) {
        Say(why, QStringLiteral("the signature is malformed"));
        return Verdict::BadSignature;
    }
    const QByteArray& signature = decoded.decoded;
    QStringList refusals;
    // NoKey stays only while no key could be parsed. With an unreadable configured key and a
    // built-in key that does not verify, the verdict is BadSignature and *why holds both refusals.
    Verdict verdict = Verdict::NoKey;
    for (const auto& [pem, keyName] : keys) {
        const auto key = ParsePublicKey(pem);
        if (!key) {
            refusals << QStringLiteral("no Ed25519 public key in %1").arg(keyName);
            continue;
        }
        std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
        // Ed25519 does its own hashing, so the digest type is null and the message goes in with
        // one call. The message is the 32 raw bytes, not their hex text. The calls may return zero
        // or a negative number on failure, hence the comparison with 1.
        const bool good =
            ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                             std::size_t(signature.size()),
                             reinterpret_cast<const unsigned char*>(actual.constData()),
                             std::size_t(actual.size())) == 1;
        if (good) {
            Say(why, QString());
            return Verdict::Verified;
        }
        verdict = Verdict::BadSignature;
        refusals << QStringLiteral("the signature does not verify with %1").arg(keyName);
    }
    Say(why, refusals.join(QStringLiteral("; ")));
    return verdict;
}

QString VerdictText(Verdict verdict)
{
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a Verdict is added.
    switch (verdict) {
    case Verdict::Verified:
        return QStringLiteral("verified");
    case Verdict::MissingFile:
        return QStringLiteral("missing file");
    case Verdict::BadDigest:
        return QStringLiteral("digest mismatch");
    case Verdict::BadSignature:
        return QStringLiteral("bad signature");
    case Verdict::NoKey:
        return QStringLiteral("no public key");
    }
    return QStringLiteral("unknown");
}

// Decodes before it splits, so an encoded slash separates like a plain one: "/a/..%2F..%2Fetc"
// becomes "/a/../../etc" and gives "etc". The query is not part of the path and drops out.
QString SafeFileNameOfUrl(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) {
        return QString();
    }
    // A newline in the name would split the updater's log line and the line it writes to the
    // ".sha256" file.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return QString();
        }
    }
    return name;
}

} // namespace pkgsig
