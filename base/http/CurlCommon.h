#pragma once

#include "http/LateCurl.h"

namespace http_detail {

// curl_global_init(CURL_GLOBAL_ALL), once per process.
void EnsureCurlGlobalInit();

// Certificate and host-name verification, with the configured authorities.
void ApplyTlsVerification(CURL* handle);

// True when the http(s) URL names a host: an address built from a host
// setting that is not set has none, and nothing may be sent for it.
bool UrlHasHost(const char* url);

} // namespace http_detail
