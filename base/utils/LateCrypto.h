#pragma once

// libcrypto's calls, opened at the first (utils/LateLibrary.h): a program
// of ours that signs and deciphers nothing (the system monitor) does not
// map it; the ones whose transfers use TLS have it from libcurl anyway.
#include "utils/LateLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#define TAVLO_CRYPTO(name) TAVLO_LATE_CALL("libcrypto.so.3", name)

#define EVP_CIPHER_CTX_new TAVLO_CRYPTO(EVP_CIPHER_CTX_new)
#define EVP_CIPHER_CTX_free TAVLO_CRYPTO(EVP_CIPHER_CTX_free)
#define EVP_CIPHER_CTX_set_padding TAVLO_CRYPTO(EVP_CIPHER_CTX_set_padding)
#define EVP_CipherInit_ex TAVLO_CRYPTO(EVP_CipherInit_ex)
#define EVP_CipherUpdate TAVLO_CRYPTO(EVP_CipherUpdate)
#define EVP_CipherFinal_ex TAVLO_CRYPTO(EVP_CipherFinal_ex)
#define EVP_aes_128_ecb TAVLO_CRYPTO(EVP_aes_128_ecb)
#define EVP_aes_192_ecb TAVLO_CRYPTO(EVP_aes_192_ecb)
#define EVP_aes_256_ecb TAVLO_CRYPTO(EVP_aes_256_ecb)
#define EVP_sha1 TAVLO_CRYPTO(EVP_sha1)
#define HMAC TAVLO_CRYPTO(HMAC)
