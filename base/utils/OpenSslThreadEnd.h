#pragma once

namespace openssl_threads {

// OpenSSL keeps state of its own for each thread that calls it (its error
// queue among it) and frees it from a key destructor once the thread has
// ended. A Qt thread tells its waiters it has finished before that runs,
// so a program that ends right after waiting for its workers (a pool at
// exit) can run OpenSSL's cleanup first, and that thread's state is then
// never freed. Called on a thread that uses OpenSSL, this frees the state
// as the thread finishes, before Qt lets its waiters go.
void FreeStateWhenThreadEnds();
// The same now, for a thread that nobody waits for (a detached one that
// says it is done and then ends): called before it says so, its end has
// nothing of OpenSSL's left to free while the program's exit cleans up.
// A later call of OpenSSL on the thread makes its state again.
void FreeStateNow();

} // namespace openssl_threads
