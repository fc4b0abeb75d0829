#include "codec/BodyCodec.h"

#include "log/TaskLog.h"
#include "str/ImoraStr.h"

#include <ace/Message_Block.h>
#include <algorithm>

namespace imora {

namespace detail {

void WideToWire(const std::wstring& in, std::string& out)
{
    ImoraStr::WideToUtf8(in, out);
}

void WireToWide(const char* data, size_t size, std::wstring& out)
{
    // The wire text is bytes up to the first NUL; data is NUL-free here.
    ImoraStr::Utf8ToWide(std::string(data, size), out);
}

} // namespace detail

namespace {

using detail::IsCountLetter;
using detail::LetterWidth;

bool IsElemLetter(char c)
{
    return LetterWidth(c) != 0 || c == 's' || c == 'S' || c == 'x';
}

bool IsNumberShape(Shape s)
{
    return s == Shape::Number || s == Shape::Fixed || s == Shape::Count;
}

bool IsVectorShape(Shape s)
{
    return s == Shape::NumberVector || s == Shape::StringVector || s == Shape::RecordVector;
}

// The binding expected for a vector of element letter e.
bool VectorMatches(const FieldBinding& b, char e)
{
    if (LetterWidth(e) != 0) {
        return b.shape == Shape::NumberVector && b.storageWidth == LetterWidth(e) &&
               b.floating == (e == 'f' || e == 'd');
    }
    if (e == 's' || e == 'S') {
        return b.shape == Shape::StringVector;
    }
    return b.shape == Shape::RecordVector && b.subLayout() != nullptr;
}

bool Mismatch(const RecordLayout& layout, size_t index, char letter)
{
    LogError("field %u of %s does not match letter %c in packet body struct\n",
             static_cast<unsigned>(index + 1), layout.typeName.c_str(), letter);
    return false;
}

// A format that ends in "v" has no element letter; print nothing for it
// rather than a NUL that would cut the log line.
bool IllegalElement(char e)
{
    const char text[2] = {e, '\0'};
    LogError("illegal character %s in packet body struct\n", text);
    return false;
}

bool TooDeep()
{
    LogError("packet body struct nested deeper than %d levels\n", kMaxRecordDepth);
    return false;
}

bool CountFits(size_t n, unsigned width)
{
    switch (width) {
    case 1:
        return n <= 0xFF;
    case 2:
        return n <= 0xFFFF;
    default:
        return n <= 0x7FFFFFFF;
    }
}

bool OverLimit(const FieldBinding& b, size_t bytes)
{
    if (b.maxBytes != 0 && bytes > b.maxBytes) {
        LogError("string of %zu bytes over the limit of %u in packet body struct\n", bytes, b.maxBytes);
        return true;
    }
    return false;
}

bool CountOverLimit(const FieldBinding& b, uint64_t count)
{
    if (b.maxCount != 0 && count > b.maxCount) {
        LogError("vector of %llu elements over the limit of %u in packet body struct\n",
                 static_cast<unsigned long long>(count), b.maxCount);
        return true;
    }
    return false;
}

bool PutText(ByteWriter& w, const FieldBinding& b, const std::string& text)
{
    if (OverLimit(b, text.size())) {
        return false;
    }
    return w.putString(text.data(), text.size());
}

// Wire string: uint32 n; 0 is the empty text; otherwise n bytes whose text
// runs to the first NUL.
bool ReadText(ByteReader& r, const char*& data, size_t& size)
{
    uint64_t n = 0;
    if (!r.get(4, n)) {
        return false;
    }
    const uint8_t* bytes = nullptr;
    if (!r.getBytes(static_cast<size_t>(n), bytes)) {
        return false;
    }
    data = reinterpret_cast<const char*>(bytes);
    const void* nul = n > 0 ? std::memchr(bytes, 0, static_cast<size_t>(n)) : nullptr;
    size = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes)
                          : static_cast<size_t>(n);
    return true;
}

size_t MinWire(const RecordLayout& layout, int depth)
{
    if (depth > kMaxRecordDepth) {
        return 0;
    }
    size_t total = 0;
    size_t bi = 0;
    const std::string& f = layout.format;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        const FieldBinding* b = bi < layout.fields.size() ? layout.fields[bi].get() : nullptr;
        ++bi;
        if (LetterWidth(c) != 0) {
            total += LetterWidth(c);
        } else if (c == 's' || c == 'S') {
            total += 4;
        } else if (c == 'x') {
            if (b != nullptr && b->shape == Shape::Record && b->subLayout() != nullptr) {
                total += MinWire(*b->subLayout(), depth + 1);
            }
        } else if (c == 'v') {
            ++i; // the count before it is already counted; the vector may be empty
        }
    }
    return total;
}

bool PackFields(ByteWriter& w, const RecordLayout& layout, const void* rec, int depth)
{
    if (depth > kMaxRecordDepth) {
        return TooDeep();
    }
    const char* f = layout.format.c_str();
    const size_t fieldCount = layout.fields.size();
    size_t bi = 0;
    std::string text;
    for (size_t i = 0; f[i] != '\0'; ++i) {
        const char c = f[i];
        const unsigned width = LetterWidth(c);
        if (width != 0) {
            const size_t index = bi++;
            if (index >= fieldCount || !IsNumberShape(layout.fields[index]->shape)) {
                return Mismatch(layout, index, c);
            }
            const FieldBinding& b = *layout.fields[index];
            uint64_t value = b.number(rec);
            // A count field always carries its vector's size, whatever the
            // record holds in it.
            if (f[i + 1] == 'v' && IsCountLetter(c) && bi < fieldCount &&
                IsVectorShape(layout.fields[bi]->shape)) {
                const size_t n = layout.fields[bi]->size(rec);
                if (!CountFits(n, width)) {
                    LogError("vector of %zu elements does not fit its count field %c in packet "
                             "body struct\n",
                             n, c);
                    return false;
                }
                value = n;
            } else if (b.shape == Shape::Count) {
                return Mismatch(layout, index, c);
            }
            if (!w.put(value, width)) {
                return false;
            }
        } else if (c == 's' || c == 'S') {
            const size_t index = bi++;
            if (index >= fieldCount || layout.fields[index]->shape != Shape::String) {
                return Mismatch(layout, index, c);
            }
            const FieldBinding& b = *layout.fields[index];
            const std::string* raw = b.rawText(rec);
            if (raw == nullptr) {
                b.text(rec, text);
                raw = &text;
            }
            if (!PutText(w, b, *raw)) {
                return false;
            }
        } else if (c == 'x') {
            const size_t index = bi++;
            if (index >= fieldCount || layout.fields[index]->shape != Shape::Record ||
                layout.fields[index]->subLayout() == nullptr) {
                return Mismatch(layout, index, c);
            }
            const FieldBinding& b = *layout.fields[index];
            if (!PackFields(w, *b.subLayout(), b.sub(rec), depth + 1)) {
                return false;
            }
        } else if (c == 'v') {
            const char e = f[i + 1];
            if (i == 0) {
                LogError("no elem_num before v%c in packet body struct\n", e);
                return false;
            }
            if (!IsCountLetter(f[i - 1])) {
                LogError("illegal character %c before v%c in packet body struct\n", f[i - 1], e);
                return false;
            }
            if (!IsElemLetter(e)) {
                return IllegalElement(e);
            }
            ++i;
            const size_t index = bi++;
            if (index >= fieldCount || !VectorMatches(*layout.fields[index], e)) {
                return Mismatch(layout, index, e);
            }
            const FieldBinding& b = *layout.fields[index];
            const size_t n = b.size(rec);
            if (CountOverLimit(b, n)) {
                return false;
            }
            if (LetterWidth(e) != 0) {
                if (!w.putNumbers(b.data(rec), n, LetterWidth(e))) {
                    return false;
                }
            } else if (e == 's' || e == 'S') {
                for (size_t j = 0; j < n; ++j) {
                    b.elemText(rec, j, text);
                    if (!PutText(w, b, text)) {
                        return false;
                    }
                }
            } else {
                const RecordLayout& sub = *b.subLayout();
                if (n > 0 && MinWire(sub, 0) == 0) {
                    LogError("vector of %zu records that pack to nothing in packet body struct\n", n);
                    return false;
                }
                for (size_t j = 0; j < n; ++j) {
                    if (!PackFields(w, sub, b.elem(rec, j), depth + 1)) {
                        LogError("PACKET_VEC_vx_1, i = %d, nElemNum = %d\n", static_cast<int>(j),
                                 static_cast<int>(n));
                        return false;
                    }
                }
            }
        } else {
            LogError("illegal character %c in packet body struct\n", c);
            return false;
        }
    }
    return true;
}

bool UnpackNumberVector(ByteReader& r, const FieldBinding& b, void* rec, uint64_t k, unsigned w)
{
    // Sizing waits until the bytes are known to be there.
    if (k > r.remaining() / w) {
        return false;
    }
    const uint64_t m = std::min<uint64_t>(k, kFirstStepBytes / w);
    if (!b.resize(rec, static_cast<size_t>(m)) || !r.getNumbers(b.data(rec), static_cast<size_t>(m), w)) {
        return false;
    }
    for (uint64_t j = m; j < k; ++j) {
        if (!b.resize(rec, static_cast<size_t>(j + 1)) ||
            !r.getNumbers(static_cast<uint8_t*>(b.data(rec)) + j * w, 1, w)) {
            return false;
        }
    }
    return true;
}

bool UnpackStringVector(ByteReader& r, const FieldBinding& b, void* rec, uint64_t k)
{
    // Every wire string takes at least its four length bytes.
    if (k > r.remaining() / 4) {
        return false;
    }
    const uint64_t m = std::min<uint64_t>(k, kFirstStepElements);
    if (!b.resize(rec, static_cast<size_t>(m))) {
        return false;
    }
    for (uint64_t j = 0; j < k; ++j) {
        const char* data = nullptr;
        size_t size = 0;
        if (!ReadText(r, data, size) || OverLimit(b, size)) {
            return false;
        }
        if (j >= m && !b.resize(rec, static_cast<size_t>(j + 1))) {
            return false;
        }
        b.setElemText(rec, static_cast<size_t>(j), data, size);
    }
    return true;
}

bool UnpackFields(ByteReader& r, const RecordLayout& layout, void* rec, int depth);

bool UnpackRecordVector(ByteReader& r, const FieldBinding& b, void* rec, uint64_t k, int depth)
{
    const RecordLayout& sub = *b.subLayout();
    const size_t minBytes = MinWire(sub, 0);
    if (minBytes == 0) {
        LogError("vector of %llu records that pack to nothing in packet body struct\n",
                 static_cast<unsigned long long>(k));
        return false;
    }
    if (k > r.remaining() / minBytes) {
        return false;
    }
    const uint64_t m = std::min<uint64_t>(k, kFirstStepElements);
    if (!b.resize(rec, static_cast<size_t>(m))) {
        LogError("function resize_vec() not implement in packet body struct\n");
        return false;
    }
    for (uint64_t j = 0; j < m; ++j) {
        if (!UnpackFields(r, sub, b.elem(rec, static_cast<size_t>(j)), depth + 1)) {
            LogError("UNPACKET_VEC_vx_1, i = %d, iMin = %d\n", static_cast<int>(j), static_cast<int>(m));
            return false;
        }
    }
    for (uint64_t j = m; j < k; ++j) {
        if (!b.resize(rec, static_cast<size_t>(j + 1))) {
            LogError("function resize_vec() not implement in packet body struct\n");
            return false;
        }
        if (!UnpackFields(r, sub, b.elem(rec, static_cast<size_t>(j)), depth + 1)) {
            LogError("UNPACKET_VEC_vx_2, i = %d, nElemNum = %d\n", static_cast<int>(j), static_cast<int>(k));
            return false;
        }
    }
    return true;
}

bool UnpackFields(ByteReader& r, const RecordLayout& layout, void* rec, int depth)
{
    if (depth > kMaxRecordDepth) {
        return TooDeep();
    }
    const char* f = layout.format.c_str();
    const size_t fieldCount = layout.fields.size();
    size_t bi = 0;
    int64_t lastCount = 0;
    for (size_t i = 0; f[i] != '\0'; ++i) {
        const char c = f[i];
        const unsigned width = LetterWidth(c);
        if (width != 0) {
            const size_t index = bi++;
            if (index >= fieldCount || !IsNumberShape(layout.fields[index]->shape)) {
                return Mismatch(layout, index, c);
            }
            uint64_t raw = 0;
            if (!r.get(width, raw)) {
                return false;
            }
            const FieldBinding& b = *layout.fields[index];
            if (b.shape == Shape::Number) {
                b.setNumber(rec, raw);
            }
            // 8- and 16-bit counts are unsigned, 32-bit ones signed.
            lastCount =
                width == 4 ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
        } else if (c == 's' || c == 'S') {
            const size_t index = bi++;
            if (index >= fieldCount || layout.fields[index]->shape != Shape::String) {
                return Mismatch(layout, index, c);
            }
            const FieldBinding& b = *layout.fields[index];
            const char* data = nullptr;
            size_t size = 0;
            if (!ReadText(r, data, size) || OverLimit(b, size)) {
                return false;
            }
            b.setText(rec, data, size);
        } else if (c == 'x') {
            const size_t index = bi++;
            if (index >= fieldCount || layout.fields[index]->shape != Shape::Record ||
                layout.fields[index]->subLayout() == nullptr) {
                return Mismatch(layout, index, c);
            }
            const FieldBinding& b = *layout.fields[index];
            if (!UnpackFields(r, *b.subLayout(), b.sub(rec), depth + 1)) {
                return false;
            }
        } else if (c == 'v') {
            const char e = f[i + 1];
            if (i == 0) {
                LogError("no elem_num before v%c in packet body struct\n", e);
                return false;
            }
            if (!IsCountLetter(f[i - 1])) {
                LogError("illegal character %c before v%c in packet body struct\n", f[i - 1], e);
                return false;
            }
            if (!IsElemLetter(e)) {
                return IllegalElement(e);
            }
            ++i;
            const size_t index = bi++;
            if (index >= fieldCount || !VectorMatches(*layout.fields[index], e)) {
                return Mismatch(layout, index, e);
            }
            const FieldBinding& b = *layout.fields[index];
            const FieldBinding& count = *layout.fields[index - 1];
            if (lastCount <= 0) {
                if (count.sizeCount) {
                    count.setNumber(rec, 0);
                }
                continue;
            }
            const auto k = static_cast<uint64_t>(lastCount);
            if (CountOverLimit(b, k)) {
                return false;
            }
            bool ok = false;
            if (LetterWidth(e) != 0) {
                ok = UnpackNumberVector(r, b, rec, k, LetterWidth(e));
            } else if (e == 's' || e == 'S') {
                ok = UnpackStringVector(r, b, rec, k);
            } else {
                ok = UnpackRecordVector(r, b, rec, k, depth);
            }
            if (!ok) {
                return false;
            }
            if (count.sizeCount) {
                count.setNumber(rec, b.size(rec));
            }
        } else {
            LogError("illegal character %c in packet body struct\n", c);
            return false;
        }
    }
    return true;
}

} // namespace

bool PackRecord(ByteWriter& writer, const RecordLayout& layout, const void* record)
{
    return PackFields(writer, layout, record, 0);
}

bool UnpackRecord(ByteReader& reader, const RecordLayout& layout, void* record)
{
    return UnpackFields(reader, layout, record, 0);
}

size_t MinWireBytes(const RecordLayout& layout)
{
    return MinWire(layout, 0);
}

bool PackToBytes(const RecordLayout& layout, const void* record, std::string& out)
{
    ACE_Message_Block block(1024);
    ByteWriter writer(&block, kMaxPlainBodyBytes);
    if (!PackRecord(writer, layout, record)) {
        return false;
    }
    out.assign(block.rd_ptr(), block.length());
    return true;
}

} // namespace imora
