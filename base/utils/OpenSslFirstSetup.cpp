#include "utils/OpenSslFirstSetup.h"

#include "utils/LateLibrary.h"

#include <cstdint>
#include <mutex>
#include <openssl/ssl.h>

namespace openssl_setup {

void Once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // What libcurl's own setup asks for, so that its later call finds
        // every part done.
        uint64_t parts = OPENSSL_INIT_LOAD_CONFIG;
#ifdef OPENSSL_INIT_ENGINE_ALL_BUILTIN
        parts |= OPENSSL_INIT_ENGINE_ALL_BUILTIN;
#endif
        TAVLO_LATE_CALL("libssl.so.3", OPENSSL_init_ssl)(parts, nullptr);
    });
}

} // namespace openssl_setup
