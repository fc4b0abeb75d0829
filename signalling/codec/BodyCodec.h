#pragma once

#include "codec/ByteStream.h"
#include "imora/Record.h"

#include <string>

namespace imora {

// Elements sized ahead at most, before further ones are read one at a time.
constexpr size_t kFirstStepBytes = 16777216;
constexpr size_t kFirstStepElements = 10240;
// Deeper nesting than any declared record needs is refused as bad input.
constexpr int kMaxRecordDepth = 32;

// Writes the record's fields by its format, big-endian, no alignment. False
// on the first failure, after its log line where there is one.
bool PackRecord(ByteWriter& writer, const RecordLayout& layout, const void* record);
// Reads the fields into the record by its format. Every count is bounded by
// the bytes left before anything is sized, and every vector ends at the
// count read (empty for one that is not positive), whatever it held. False on the first failure, after
// its log line where there is one; the record is then half-filled.
bool UnpackRecord(ByteReader& reader, const RecordLayout& layout, void* record);

// Fewest bytes the record can pack to (vectors empty, strings empty but for
// their length field).
size_t MinWireBytes(const RecordLayout& layout);

template <class T> bool PackToBytes(const T& record, std::string& out);
template <class T> bool UnpackFromBytes(const void* data, size_t size, T& record)
{
    ByteReader reader(data, size);
    return UnpackRecord(reader, LayoutOf<T>(), &record);
}

bool PackToBytes(const RecordLayout& layout, const void* record, std::string& out);

template <class T> bool PackToBytes(const T& record, std::string& out)
{
    return PackToBytes(LayoutOf<T>(), &record, out);
}

} // namespace imora
