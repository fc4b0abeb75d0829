#pragma once

#include <QString>

namespace testsupport {

// PEM files of a throw-away certificate authority and of one server
// certificate it signed.
struct TestCertFiles
{
    QString caCert;
    QString serverCert;
    QString serverKey;
};

// Makes a fresh CA and a server certificate whose subject alternative name
// is altName ("IP:127.0.0.1", "DNS:example.test"), valid for a day, and
// writes them into folder (ca.pem, server.pem, server-key.pem). False with
// *error filled when anything fails.
bool MakeTestCertificates(const QString& folder, const QString& altName, TestCertFiles* out,
                          QString* error = nullptr);

} // namespace testsupport
