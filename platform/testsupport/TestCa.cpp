/*
 * Makes a short-lived test CA and a server certificate signed by it, and writes both certificates
 * and the server's key as PEM files. MakeTestCertificates creates the keys, then the CA, then the
 * server certificate, and writes files only when all of these exist. MakeCert returns its
 * certificate unsigned, because the signature covers the extensions and must come after them.
 */
#include "testsupport/TestCa.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <memory>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testsupport {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr NewKey()
{
    return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context gives OpenSSL the two certificates from which it works out values such as "hash"
    // and "keyid:always". For the CA both are the same certificate.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) {
        return false;
    }
    // X509_add_ext stores a copy, so the extension is freed here whether or not that worked.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer makes the certificate name itself as issuer, as a root does. The caller still has
// to add extensions and sign.
CertPtr MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, long serial)
{
    CertPtr cert(X509_new(), &X509_free);
    if (!cert) {
        return cert;
    }
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Validity starts an hour back, which tolerates a clock slightly behind, and ends a day from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

// The PEM text is built in memory first, so a failed encoding leaves the file at path untouched.
// The callback must return 1 for success, as OpenSSL's PEM writers do.
bool WritePem(const QString& path, const std::function<int(BIO*)>& write)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || write(bio) != 1) {
        BIO_free(bio);
        return false;
    }
    char* data = nullptr;
    // The data pointer refers to the BIO's own memory, so the BIO is freed only after the write.
    const long n = BIO_get_mem_data(bio, &data);
    QFile f(path);
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data, n) == n;
    BIO_free(bio);
    return ok;
}

} // namespace

// The altName is in OpenSSL's notation, such as "DNS:localhost". Both out and error may be null,
// and out is filled only on full success.
bool MakeTestCertificates(const QString& folder, const QString& altName, TestCertFiles* out, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!QDir().mkpath(folder)) {
        return fail(QStringLiteral("cannot make folder %1").arg(folder));
    }
    KeyPtr caKey = NewKey();
    KeyPtr serverKey = NewKey();
    if (!caKey || !serverKey) {
        return fail(QStringLiteral("key generation failed"));
    }
    CertPtr ca = MakeCert(caKey.get(), "Tavlo Test CA", nullptr, 1);
    // The CA's subject key identifier must be there before the server certificate is made, as that
    // one's authority key identifier is taken from it.
    if (!ca || !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
        return fail(QStringLiteral("CA certificate failed"));
    }
    // The serial differs from the CA's, since one issuer's certificates are told apart by it.
    CertPtr server = MakeCert(serverKey.get(), "tavlo-test-server", ca.get(), 2);
    const QByteArray san = altName.toUtf8();
    if (!server || !AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        !AddExtension(server.get(), ca.get(), NID_subject_alt_name, san.constData()) ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
        return fail(QStringLiteral("server certificate failed"));
    }

    TestCertFiles files;
    files.caCert = QDir(folder).filePath(QStringLiteral("ca.pem"));
    files.serverCert = QDir(folder).filePath(QStringLiteral("server.pem"));
    files.serverKey = QDir(folder).filePath(QStringLiteral("server-key.pem"));
    if (!WritePem(files.caCert, [&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); }) ||
        !WritePem(files.serverCert, [&](BIO* b) { return PEM_write_bio_X509(b, server.get()); }) ||
        !WritePem(files.serverKey, [&](BIO* b) {
            // No cipher is given, so the key is written unencrypted and a server can load it
            // without a passphrase. The CA's key is not written at all and is gone when the
            // function returns.
            return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        })) {
        return fail(QStringLiteral("writing PEM files failed"));
    }
    if (out) {
        *out = files;
    }
    return true;
}

} // namespace testsupport
