#pragma once

namespace openssl_setup {

// OpenSSL's first setup (its cipher tables sorted in place, its engines and
// configuration loaded) is not safe against another thread's first use of
// OpenSSL. Every road that may be first passes through here before it:
// libcurl's setup for the transfers, and the media layer's start before its
// framework loads plug-ins that use OpenSSL on their own thread. Once for
// the process, on the first caller's thread; libssl is opened then, not
// while the program starts.
void Once();

} // namespace openssl_setup
