#pragma once

#include "common/QZExport.h"

#include <QByteArray>

// AES in ECB mode as the stored sign-in data and the token file use it:
// the key is the passphrase's bytes (at most 32) zero-filled to 16, 24 or
// 32 bytes, the smallest that holds them; the data is zero-filled to a
// whole number of 16-byte blocks (no extra block when it already is one).
//
// ECB and zero padding are kept for compatibility with stored files; they
// are not a sound design for new data.
class QZ_API AESDecoder
{
public:
    AESDecoder() = default;

    // *output is allocated here (new[]) and released by the caller with
    // Free; *outLength is the rounded length. False when an argument is
    // missing or length is not positive.
    bool AESEncode(const unsigned char* input, int length, const char* passphrase, unsigned char** output,
                   int* outLength);
    // Decrypts the whole 16-byte blocks of input. *output holds the plain
    // bytes, zero fill included, and one more zero byte after them;
    // *outLength counts the blocks' bytes. False for a missing argument or
    // when there is no whole block.
    bool AESDecode(const unsigned char* input, int length, const char* passphrase, unsigned char** output,
                   int* outLength);
    static void Free(unsigned char* buffer) { delete[] buffer; }

    // Byte-array forms; empty on failure.
    static QByteArray Encrypt(const QByteArray& plain, const QByteArray& passphrase);
    static QByteArray Decrypt(const QByteArray& cipher, const QByteArray& passphrase);
    // The zero-filled key for a passphrase.
    static QByteArray MakeKey(const QByteArray& passphrase);
};
