// Every record the library declares against a table of its wire form,
// written from the declarations as they stood when their formats were still
// typed by hand: the body format, the command id, and the bytes a record
// filled from a fixed seed packs to. A record declared since has no row and
// fails until it is given one; a row whose record is gone fails too.
//
// IMORA_WRITE_RECORD_WIRE=FILE writes the table of the declarations as they
// are now into FILE instead of checking them.

#include "AllRecordHeaders.inc"
#include "codec/BodyCodec.h"
#include "helpers/Bytes.h"
#include "helpers/FillRecord.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace svctest;

namespace {

struct Declared
{
    const char* type;
    const imora::RecordLayout* layout;
};

#define IMORA_WIRE_ROW(T) Declared{#T, &imora::LayoutOf<T>()},
const Declared kDeclared[] = {
#include "AllRecords.inc"
};
#undef IMORA_WIRE_ROW

struct WireRow
{
    std::string wireName;
    uint32_t cmdId = 0;
    std::string format;
    std::string bytes;
};

// "-" stands for an empty format or body.
std::string Field(const std::string& text)
{
    return text.empty() ? "-" : text;
}
std::string Unfield(const std::string& text)
{
    return text == "-" ? std::string() : text;
}

std::string HexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string PackFilled(const imora::RecordLayout& layout)
{
    auto record = layout.create();
    uint64_t seed = 1;
    Fill(layout, record->get_body(), seed);
    std::string bytes;
    EXPECT_TRUE(imora::PackToBytes(layout, record->get_body(), bytes)) << layout.typeName;
    return bytes;
}

bool ReadTable(std::map<std::string, WireRow>& rows)
{
    std::ifstream in(IMORA_RECORD_WIRE);
    if (!in) {
        ADD_FAILURE() << "cannot read " << IMORA_RECORD_WIRE;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string type, id, format, hex;
        WireRow row;
        if (!(fields >> type >> row.wireName >> id >> format >> hex)) {
            ADD_FAILURE() << "malformed row: " << line;
            return false;
        }
        row.cmdId = static_cast<uint32_t>(std::stoul(id, nullptr, 16));
        row.format = Unfield(format);
        row.bytes = Hex(Unfield(hex).c_str());
        if (!rows.emplace(type, row).second) {
            ADD_FAILURE() << "two rows for " << type;
            return false;
        }
    }
    return true;
}

bool WriteTable(const char* path)
{
    std::ofstream out(path);
    out << "# record wire-name command-id format bytes (hex; \"-\": empty)\n";
    for (const Declared& d : kDeclared) {
        char id[16];
        std::snprintf(id, sizeof(id), "0x%06x", d.layout->cmdId);
        out << d.type << ' ' << d.layout->wireName << ' ' << id << ' ' << Field(d.layout->format) << ' '
            << Field(HexOf(PackFilled(*d.layout))) << '\n';
    }
    return static_cast<bool>(out);
}

TEST(RecordWire, EveryDeclaredRecordKeepsItsWireForm)
{
    if (const char* path = std::getenv("IMORA_WRITE_RECORD_WIRE")) {
        ASSERT_TRUE(WriteTable(path)) << path;
        GTEST_SKIP() << "wrote " << path;
    }
    std::map<std::string, WireRow> rows;
    ASSERT_TRUE(ReadTable(rows));
    ASSERT_GT(sizeof(kDeclared) / sizeof(kDeclared[0]), 250u) << "the declarations were not found";

    for (const Declared& d : kDeclared) {
        SCOPED_TRACE(d.type);
        const auto it = rows.find(d.type);
        if (it == rows.end()) {
            ADD_FAILURE() << "no row for " << d.type;
            continue;
        }
        const WireRow& row = it->second;
        const imora::RecordLayout& layout = *d.layout;
        EXPECT_EQ(layout.format, row.format);
        EXPECT_EQ(layout.cmdId, row.cmdId);
        EXPECT_EQ(layout.wireName, row.wireName);
        EXPECT_EQ(ToHex(PackFilled(layout)), ToHex(row.bytes));

        // The row's bytes read back to the same record, to the last byte.
        auto read = layout.create();
        imora::ByteReader reader(row.bytes.data(), row.bytes.size());
        ASSERT_TRUE(imora::UnpackRecord(reader, layout, read->get_body()));
        EXPECT_EQ(reader.remaining(), 0u);
        std::string again;
        ASSERT_TRUE(imora::PackToBytes(layout, read->get_body(), again));
        EXPECT_EQ(ToHex(again), ToHex(row.bytes));
        rows.erase(it);
    }
    for (const auto& stale : rows) {
        ADD_FAILURE() << "a row for " << stale.first << ", which is not declared";
    }
}

} // namespace
