#pragma once

// The one door of JSON text into a document, for every decoder of the
// product: replies, notices, files, pipes.
//
// Qt's parser keeps the last value of a key an object repeats and drops the
// earlier ones; Qt 5.15's removal of those members loses track of arrays and
// objects (a dropped one is never freed, and among many members a kept one
// too), so a peer that repeats keys grows the process without bound. Parse
// reads text exactly as QJsonDocument::fromJson does (the same documents, the
// last of a repeated key kept, the same errors at the same offsets) without
// that leak: the earlier members of a repeated key are blanked out before Qt
// reads the text, so Qt meets no repeated key.
//
// Two refusals of its own, each said on Qt's warning channel:
// - a dropped member inside 32 other dropped members (each is read once
//   more on its own, so the depth bounds the work) gives
//   QJsonParseError::DeepNesting at that member's offset;
// - an object with an array or object among its members and keys Qt cannot
//   compare as text (a NUL byte written as is, which Qt compares as a C
//   string and so merges distinct keys; an escaped lone surrogate, or
//   escaped surrogate pairs beside escaped letters from U+E000 up, which Qt
//   orders two ways and then keeps twice) gives
//   QJsonParseError::IllegalValue at the object's offset, once Qt's read
//   would reach its end.
//
// Threads: no state; any thread.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace jsontext {

QJsonDocument Parse(const QByteArray& text, QJsonParseError* error = nullptr);

// How deep dropped members may sit inside dropped members.
constexpr int kDroppedNestingLimit = 32;

} // namespace jsontext
