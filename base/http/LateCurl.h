#pragma once

// libcurl's calls, opened at the first request (utils/LateLibrary.h): the
// library and its TLS, compression and name-lookup chain are not mapped
// while the program starts.
#include "utils/LateLibrary.h"

#include <curl/curl.h>

#define TAVLO_CURL(name) TAVLO_LATE_CALL("libcurl.so.4", name)

namespace http_detail {

// Every handle is made through these, on the thread of its transfers: the
// first sets libcurl up for the process, and each thread that makes one
// has OpenSSL's state of that thread freed as it finishes
// (utils/OpenSslThreadEnd.h), whoever started the thread.
CURL* NewEasyHandle();
CURLM* NewMultiHandle();

} // namespace http_detail

#define curl_global_init TAVLO_CURL(curl_global_init)
#define curl_easy_init http_detail::NewEasyHandle
// curl.h wraps these two in macros that only check the argument count.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#define curl_easy_setopt TAVLO_CURL(curl_easy_setopt)
#define curl_easy_perform TAVLO_CURL(curl_easy_perform)
#define curl_easy_getinfo TAVLO_CURL(curl_easy_getinfo)
#define curl_easy_strerror TAVLO_CURL(curl_easy_strerror)
#define curl_easy_cleanup TAVLO_CURL(curl_easy_cleanup)
#define curl_slist_append TAVLO_CURL(curl_slist_append)
#define curl_slist_free_all TAVLO_CURL(curl_slist_free_all)
#define curl_mime_init TAVLO_CURL(curl_mime_init)
#define curl_mime_addpart TAVLO_CURL(curl_mime_addpart)
#define curl_mime_name TAVLO_CURL(curl_mime_name)
#define curl_mime_data TAVLO_CURL(curl_mime_data)
#define curl_mime_filedata TAVLO_CURL(curl_mime_filedata)
#define curl_mime_free TAVLO_CURL(curl_mime_free)
#define curl_multi_init http_detail::NewMultiHandle
#define curl_multi_add_handle TAVLO_CURL(curl_multi_add_handle)
#define curl_multi_remove_handle TAVLO_CURL(curl_multi_remove_handle)
#define curl_multi_perform TAVLO_CURL(curl_multi_perform)
#define curl_multi_poll TAVLO_CURL(curl_multi_poll)
#define curl_multi_wakeup TAVLO_CURL(curl_multi_wakeup)
#define curl_multi_info_read TAVLO_CURL(curl_multi_info_read)
#define curl_multi_cleanup TAVLO_CURL(curl_multi_cleanup)
