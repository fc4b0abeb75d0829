#pragma once

#include "codec/BodyCodec.h"

#include <gtest/gtest.h>
#include <string>

namespace svctest {

// The smallest size the codec works out for a record is exact: that many
// zero bytes (every count 0, every text empty) unpack to the last byte, and
// one byte fewer does not unpack.
inline void ExpectSmallestBodyIsExact(const imora::RecordLayout& layout)
{
    SCOPED_TRACE(layout.typeName);
    const std::string zeros(imora::MinWireBytes(layout), '\0');
    auto record = layout.create();
    imora::ByteReader reader(zeros.data(), zeros.size());
    EXPECT_TRUE(imora::UnpackRecord(reader, layout, record->get_body()));
    EXPECT_EQ(reader.remaining(), 0u);
    if (!zeros.empty()) {
        auto cut = layout.create();
        imora::ByteReader shortReader(zeros.data(), zeros.size() - 1);
        EXPECT_FALSE(imora::UnpackRecord(shortReader, layout, cut->get_body()));
    }
}

} // namespace svctest
