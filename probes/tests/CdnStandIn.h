/*
 * Gives each test its own HTTPS back end. SetUp makes the certificates, starts the process with
 * them and then writes the settings, which take their ports and data folder from the running
 * process. The test URL, the candidate list and the impair request are all built on that process's
 * port, so they are of use only after SetUp has passed.
 */
#pragma once

// The back-end stand-in over HTTPS for the CDN probe's tests: its
// certificate names 127.0.0.1 and localhost, the common config trusts its
// CA, and each Host can be slowed down (/_backend/cdn/impair).
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <curl/curl.h>
#include <gtest/gtest.h>

class CdnStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A failed ASSERT leaves SetUp at once, and GoogleTest then skips the test body, so no
        // test runs against a half-built back end.
        ASSERT_TRUE(testsupport::MakeTestCertificates(testsupport::TempHome() + "/certs",
                                                      "IP:127.0.0.1,DNS:localhost", &m_certs, &error))
            << error.toStdString();
        testsupport::BackendProcess::Options options;
        options.tlsCert = m_certs.serverCert;
        options.tlsKey = m_certs.serverKey;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        standin::Settings settings;
        settings.ports.http = m_backend.HttpPort();
        settings.ports.signalling = m_backend.SignallingPort();
        settings.dataDir = m_backend.DataDir();
        settings.caFile = m_certs.caCert;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    }

    QString TestUrl() const
    {
        return QStringLiteral("https://127.0.0.1:%1/cdn-test/probe.bin").arg(m_backend.HttpPort());
    }

    // The candidate list the gateway would send: the stand-in by number,
    // by name, and a loopback address nobody listens on.
    QByteArray ThreeDomains() const
    {
        // One test URL serves all three domains. Only the first two are names on the certificate.
        return QStringLiteral(R"({"code":0,"res":{"domain_list":["127.0.0.1","localhost","127.0.0.2"],)"
                              R"("test_url_list":["%1"]}})")
            .arg(TestUrl())
            .toUtf8();
    }

    // POST /_backend/cdn/impair; the HTTP status.
    long Impair(const QByteArray& json) const
    {
        CURL* curl = curl_easy_init();
        const QByteArray url =
            QStringLiteral("https://127.0.0.1:%1/_backend/cdn/impair").arg(m_backend.HttpPort()).toUtf8();
        const QByteArray ca = QFile::encodeName(m_certs.caCert);
        const QByteArray admin = testsupport::BackendProcess::AdminHeader() + ": " + m_backend.AdminSecret();
        // libcurl does not copy the header list, so it is freed only after the transfer and the
        // handle's cleanup.
        curl_slist* headers = curl_slist_append(nullptr, admin.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        // libcurl keeps just the pointer and measures the text up to its first zero byte, so json
        // must outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.constData());
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
        // Without this, libcurl would print the reply to stdout. Returning less than the size
        // given would abort the transfer, and the plus makes the lambda a plain function pointer,
        // which a variadic call needs.
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
        // Stays 0 when the transfer itself fails, which no HTTP status can be mistaken for.
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        }
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        return status;
    }

    testsupport::TestCertFiles m_certs;
    testsupport::BackendProcess m_backend;
};
