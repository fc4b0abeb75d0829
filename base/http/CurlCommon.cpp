#include "http/CurlCommon.h"

#include "config/IniManager.h"
#include "http/HttpSettings.h"
#include "utils/OpenSslFirstSetup.h"
#include "utils/OpenSslThreadEnd.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_settingsLock;
QString g_caBundlePath;
bool g_caBundleSet = false;

} // namespace

void HttpSettings::SetCaBundlePath(const QString& path)
{
    std::lock_guard g(g_settingsLock);
    g_caBundlePath = path;
    g_caBundleSet = true;
}

QString HttpSettings::CaBundlePath()
{
    std::lock_guard g(g_settingsLock);
    if (!g_caBundleSet) {
        // A program that names none (a helper the client starts, say) trusts
        // what the installation's settings name, read once, so no program
        // of the product forgets it.
        QString path;
        IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), path);
        g_caBundlePath = path.trimmed();
        g_caBundleSet = true;
    }
    return g_caBundlePath;
}

namespace http_detail {

bool UrlHasHost(const char* url)
{
    if (url == nullptr) {
        return false;
    }
    const char* rest = std::strstr(url, "://");
    if (rest == nullptr) {
        return false;
    }
    rest += 3;
    return *rest != '\0' && std::strchr("/?#:@", *rest) == nullptr;
}

void EnsureCurlGlobalInit()
{
    openssl_setup::Once();
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
    // Each request's thread runs libcurl's TLS, and the first one its setup.
    openssl_threads::FreeStateWhenThreadEnds();
}

// The library's own calls, under the names every other file gets ours by.
#undef curl_easy_init
#undef curl_multi_init

CURL* NewEasyHandle()
{
    EnsureCurlGlobalInit();
    return TAVLO_CURL(curl_easy_init)();
}

CURLM* NewMultiHandle()
{
    EnsureCurlGlobalInit();
    return TAVLO_CURL(curl_multi_init)();
}

void ApplyTlsVerification(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const QString ca = HttpSettings::CaBundlePath();
    if (!ca.isEmpty()) {
        // libcurl copies the text, so the temporary may go.
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca.toUtf8().constData());
    }
}

} // namespace http_detail
