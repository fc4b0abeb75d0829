#pragma once

// The secret masker every log writer runs its lines through, and what the
// HTTP client's request log uses (RequestLogRedactor is its Qt face). No Qt
// and nothing else of the base library, so that the runtime stack's writer,
// the signalling library's and the helper programs' run it too.
//
// One table of key names (compared without letter case). A value of such a
// key is replaced by "***" wherever the key stands:
//   key=value, key: value      query strings, form bodies, text (a scope,
//                              "Token::Refresh", is no key: value)
//   "key": "value" | number    JSON, also escaped inside a JSON string
//   key%3Dvalue, %22key%22%3A  an address or JSON carried URL-encoded
//   Authorization: ...         header lines: the rest of the line
// A short key that is also a word (at, st, sid, sign) followed by ":"
// outside JSON is text ("failed at: 3"). The key stays, so a line still shows what was sent; an empty value
// (and null, true, false, and the words "empty" and "exists" of a line that tells whether there is one)
// stays, since "token=" tells that none was sent. A value cut off at the end of the text (a line cut to its
// length) is masked to the end.
//
// Threads: every function may be called from any thread.

#include <string>
#include <string_view>

namespace redact {

inline constexpr std::string_view kMask = "***";

// True for a parameter, member or form-part name whose value is secret.
bool IsSecretKey(std::string_view name);
bool IsSecretKey(std::u16string_view name);

std::string Redact(std::string_view text);
std::u16string Redact(std::u16string_view text);

// Only when the text holds something to mask: writers call it on every
// line, and most lines have nothing.
bool MaskInPlace(std::string& text);
bool MaskInPlace(std::u16string& text);

} // namespace redact
