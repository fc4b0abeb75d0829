#pragma once

#include <curl/curl.h>

namespace http_detail {

// curl_global_init(CURL_GLOBAL_ALL), once per process.
void EnsureCurlGlobalInit();

// Certificate and host-name verification, with the configured authorities.
void ApplyTlsVerification(CURL* handle);

} // namespace http_detail
