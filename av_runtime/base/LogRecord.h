#pragma once

// The record format of the runtime's log file, and its trimming.
//
// A record is a 32-byte header of eight little-endian 32-bit words (mark
// 0xFFFE7700, 0, type, key, 0, 0, 0, payload length) and the payload: UTF-16
// text whose 32-bit words are XORed with the key while more than 4 bytes
// remain after a word's start; the last 1 to 4 bytes are stored as they are.
// Type 0 is a line, type 3 a trimming marker. A line's text holds at most
// kRecordLineChars UTF-16 units and ends with CR LF unless it was cut.

#include "redact/LogLine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace avrt {

constexpr std::uint32_t kRecordMark = 0xFFFE7700u;
constexpr std::uint32_t kRecordLine = 0;
constexpr std::uint32_t kRecordMarker = 3;
constexpr std::size_t kRecordHeaderBytes = 32;
constexpr std::size_t kRecordLineChars = 4999;

// A line's form in the file: its stamp ("[yyyy-MM-dd hh:mm:ss.zzz]" on the
// local clock) and its text.
constexpr logline::LineForm kRecordLineForm("[%1]%3");

// Header and scrambled payload of one record.
std::vector<unsigned char> BuildLogRecord(std::uint32_t type, std::uint32_t key, const void* bytes,
                                          std::uint32_t count);
// The XOR step; its own inverse.
void ScrambleLogPayload(unsigned char* bytes, std::size_t count, std::uint32_t key);

// A ready line's text as a record holds it (logline::LineFile's encoding):
// UTF-16, its newline written CR LF, cut to kRecordLineChars units (the line
// end goes first, a character is never halved).
std::u16string RecordText(std::string_view readyLine);
// The line record of a ready line, its payload scrambled with key.
std::string EncodeLineRecord(std::string_view readyLine, std::uint32_t key);

// Keeps the head (40 records) and the earlier markers, drops whole records
// after them until the tail is at most maxTailBytes (a record without the
// mark stops the dropping), writes a new marker and the tail, and cuts the
// file there. False on failure.
bool TrimLog(logline::InPlace& file, int maxTailBytes, std::uint32_t key);

// The marker's text for the count-th trimming.
std::u16string TrimMarkerText(int count);

} // namespace avrt
