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
    // The wire text is bytes up to the first NUL.
    const void* nul = std::memchr(data, 0, size);
    ImoraStr::Utf8ToWide(
        data, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size, out);
}

} // namespace detail

namespace {

using detail::IsCountLetter;
using detail::LetterWidth;
using detail::LoadNumber;
using detail::StoreNumber;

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
    // The element layout is not looked up here: a type may hold a vector of
    // itself, and its own layout is still being built.
    return b.shape == Shape::RecordVector && b.elementLayout != nullptr;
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

bool LogFault(const RecordLayout& layout, const CodecStep& s)
{
    switch (s.fault) {
    case StepFault::Mismatch:
        return Mismatch(layout, s.fieldIndex, s.letter);
    case StepFault::NoCountBefore:
        LogError("no elem_num before v%c in packet body struct\n", s.letter);
        return false;
    case StepFault::BadCountLetter:
        LogError("illegal character %c before v%c in packet body struct\n", s.letter, s.faultLetter);
        return false;
    case StepFault::BadElement:
        return IllegalElement(s.letter);
    case StepFault::BadLetter:
    case StepFault::None:
        break;
    }
    LogError("illegal character %c in packet body struct\n", s.letter);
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

bool OverLimit(const CodecStep& s, size_t bytes)
{
    if (s.maxBytes != 0 && bytes > s.maxBytes) {
        LogError("string of %zu bytes over the limit of %u in packet body struct\n", bytes, s.maxBytes);
        return true;
    }
    return false;
}

bool CountOverLimit(const CodecStep& s, uint64_t count)
{
    if (s.maxCount != 0 && count > s.maxCount) {
        LogError("vector of %llu elements over the limit of %u in packet body struct\n",
                 static_cast<unsigned long long>(count), s.maxCount);
        return true;
    }
    return false;
}

template <class M> const M& MemberAt(const char* rec, size_t offset)
{
    return *reinterpret_cast<const M*>(rec + offset);
}
template <class M> M& MemberAt(char* rec, size_t offset)
{
    return *reinterpret_cast<M*>(rec + offset);
}

bool PutText(ByteWriter& w, const CodecStep& s, const std::string& text)
{
    if (OverLimit(s, text.size())) {
        return false;
    }
    return w.putString(text.data(), text.size());
}

// Straight from the wide text into the output, no UTF-8 copy in between.
bool PutText(ByteWriter& w, const CodecStep& s, const std::wstring& text)
{
    const size_t size = ImoraStr::Utf8Size(text.c_str());
    if (OverLimit(s, size)) {
        return false;
    }
    char* at = w.putStringSpace(size);
    if (at == nullptr) {
        return false;
    }
    ImoraStr::EncodeUtf8(text.c_str(), at);
    return true;
}

void SetText(std::string& member, const char* data, size_t size)
{
    // A fresh record's member has no room yet: made at its size, not grown.
    if (size == 0) {
        member.clear();
    } else if (member.capacity() < size) {
        member = std::string(data, size);
    } else {
        member.assign(data, size);
    }
}

void SetText(std::wstring& member, const char* data, size_t size)
{
    ImoraStr::Utf8ToWide(data, size, member);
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

template <class S> bool PackTexts(ByteWriter& w, const CodecStep& s, const void* vector, size_t n)
{
    const auto* texts = static_cast<const S*>(s.vector->data(vector));
    for (size_t j = 0; j < n; ++j) {
        if (!PutText(w, s, texts[j])) {
            return false;
        }
    }
    return true;
}

bool PackSteps(ByteWriter& w, const RecordLayout& layout, const char* rec, int depth)
{
    if (depth > kMaxRecordDepth) {
        return TooDeep();
    }
    for (const CodecStep& s : layout.steps) {
        switch (s.op) {
        case StepOp::Number:
            if (!w.put(LoadNumber(rec + s.offset, s.memberBytes), s.wireBytes)) {
                return false;
            }
            break;
        case StepOp::Fixed:
            if (!w.put(s.fixed, s.wireBytes)) {
                return false;
            }
            break;
        case StepOp::Count: {
            // A count field always carries its vector's size, whatever the
            // record holds in it.
            const size_t n = s.vector->size(rec + s.vectorOffset);
            if (!CountFits(n, s.wireBytes)) {
                LogError("vector of %zu elements does not fit its count field %c in packet body struct\n", n,
                         s.letter);
                return false;
            }
            if (!w.put(n, s.wireBytes)) {
                return false;
            }
            break;
        }
        case StepOp::StrayCount:
            return Mismatch(layout, s.fieldIndex, s.letter);
        case StepOp::Text:
            if (!PutText(w, s, MemberAt<std::string>(rec, s.offset))) {
                return false;
            }
            break;
        case StepOp::WideText:
            if (!PutText(w, s, MemberAt<std::wstring>(rec, s.offset))) {
                return false;
            }
            break;
        case StepOp::Record:
            if (!PackSteps(w, *s.sub, rec + s.offset, depth + 1)) {
                return false;
            }
            break;
        case StepOp::NumberVector:
        case StepOp::TextVector:
        case StepOp::WideTextVector: {
            const void* vector = rec + s.offset;
            const size_t n = s.vector->size(vector);
            if (CountOverLimit(s, n)) {
                return false;
            }
            const bool ok = s.op == StepOp::NumberVector
                                ? w.putNumbers(s.vector->data(vector), n, s.wireBytes)
                            : s.op == StepOp::TextVector ? PackTexts<std::string>(w, s, vector, n)
                                                         : PackTexts<std::wstring>(w, s, vector, n);
            if (!ok) {
                return false;
            }
            break;
        }
        case StepOp::RecordVector: {
            const void* vector = rec + s.offset;
            const size_t n = s.vector->size(vector);
            if (CountOverLimit(s, n)) {
                return false;
            }
            const RecordLayout& sub = s.elementLayout();
            if (n > 0 && sub.minBytes == 0) {
                LogError("vector of %zu records that pack to nothing in packet body struct\n", n);
                return false;
            }
            const char* first =
                n > 0 ? static_cast<const char*>(s.vector->data(vector)) + s.elemOffset : nullptr;
            for (size_t j = 0; j < n; ++j) {
                if (!PackSteps(w, sub, first + j * s.elemBytes, depth + 1)) {
                    LogError("PACKET_VEC_vx_1, i = %d, nElemNum = %d\n", static_cast<int>(j),
                             static_cast<int>(n));
                    return false;
                }
            }
            break;
        }
        case StepOp::Fault:
            return LogFault(layout, s);
        }
    }
    return true;
}

bool UnpackNumberVector(ByteReader& r, const CodecStep& s, void* vector, uint64_t k)
{
    const unsigned w = s.wireBytes;
    // Sizing waits until the bytes are known to be there.
    if (k > r.remaining() / w) {
        return false;
    }
    const VectorOps& ops = *s.vector;
    const uint64_t m = std::min<uint64_t>(k, kFirstStepBytes / w);
    if (!ops.resize(vector, static_cast<size_t>(m)) ||
        !r.getNumbers(ops.mutableData(vector), static_cast<size_t>(m), w)) {
        return false;
    }
    for (uint64_t j = m; j < k; ++j) {
        if (!ops.resize(vector, static_cast<size_t>(j + 1)) ||
            !r.getNumbers(static_cast<uint8_t*>(ops.mutableData(vector)) + j * w, 1, w)) {
            return false;
        }
    }
    return true;
}

template <class S> bool UnpackTexts(ByteReader& r, const CodecStep& s, void* vector, uint64_t k)
{
    // Every wire string takes at least its four length bytes.
    if (k > r.remaining() / 4) {
        return false;
    }
    const VectorOps& ops = *s.vector;
    const uint64_t m = std::min<uint64_t>(k, kFirstStepElements);
    if (!ops.resize(vector, static_cast<size_t>(m))) {
        return false;
    }
    auto* texts = static_cast<S*>(ops.mutableData(vector));
    for (uint64_t j = 0; j < k; ++j) {
        const char* data = nullptr;
        size_t size = 0;
        if (!ReadText(r, data, size) || OverLimit(s, size)) {
            return false;
        }
        if (j >= m) {
            if (!ops.resize(vector, static_cast<size_t>(j + 1))) {
                return false;
            }
            texts = static_cast<S*>(ops.mutableData(vector));
        }
        SetText(texts[j], data, size);
    }
    return true;
}

bool UnpackSteps(ByteReader& r, const RecordLayout& layout, char* rec, int depth);

bool UnpackRecordVector(ByteReader& r, const CodecStep& s, void* vector, uint64_t k, int depth)
{
    const RecordLayout& sub = s.elementLayout();
    if (sub.minBytes == 0) {
        LogError("vector of %llu records that pack to nothing in packet body struct\n",
                 static_cast<unsigned long long>(k));
        return false;
    }
    if (k > r.remaining() / sub.minBytes) {
        return false;
    }
    const VectorOps& ops = *s.vector;
    const uint64_t m = std::min<uint64_t>(k, kFirstStepElements);
    if (!ops.resize(vector, static_cast<size_t>(m))) {
        LogError("function resize_vec() not implement in packet body struct\n");
        return false;
    }
    char* first = static_cast<char*>(ops.mutableData(vector)) + s.elemOffset;
    for (uint64_t j = 0; j < m; ++j) {
        if (!UnpackSteps(r, sub, first + j * s.elemBytes, depth + 1)) {
            LogError("UNPACKET_VEC_vx_1, i = %d, iMin = %d\n", static_cast<int>(j), static_cast<int>(m));
            return false;
        }
    }
    for (uint64_t j = m; j < k; ++j) {
        if (!ops.resize(vector, static_cast<size_t>(j + 1))) {
            LogError("function resize_vec() not implement in packet body struct\n");
            return false;
        }
        first = static_cast<char*>(ops.mutableData(vector)) + s.elemOffset;
        if (!UnpackSteps(r, sub, first + j * s.elemBytes, depth + 1)) {
            LogError("UNPACKET_VEC_vx_2, i = %d, nElemNum = %d\n", static_cast<int>(j), static_cast<int>(k));
            return false;
        }
    }
    return true;
}

bool UnpackSteps(ByteReader& r, const RecordLayout& layout, char* rec, int depth)
{
    if (depth > kMaxRecordDepth) {
        return TooDeep();
    }
    const CodecStep* steps = layout.steps.data();
    const size_t count = layout.steps.size();
    int64_t lastCount = 0;
    for (size_t k = 0; k < count; ++k) {
        const CodecStep& s = steps[k];
        switch (s.op) {
        case StepOp::Number:
        case StepOp::Fixed:
        case StepOp::Count:
        case StepOp::StrayCount: {
            uint64_t raw = 0;
            if (!r.get(s.wireBytes, raw)) {
                return false;
            }
            if (s.memberBytes != 0) {
                StoreNumber(rec + s.offset, s.memberBytes, raw);
            }
            // 8- and 16-bit counts are unsigned, 32-bit ones signed.
            lastCount = s.wireBytes == 4 ? static_cast<int64_t>(static_cast<int32_t>(raw))
                                         : static_cast<int64_t>(raw);
            break;
        }
        case StepOp::Text:
        case StepOp::WideText: {
            const char* data = nullptr;
            size_t size = 0;
            if (!ReadText(r, data, size) || OverLimit(s, size)) {
                return false;
            }
            if (s.op == StepOp::Text) {
                SetText(MemberAt<std::string>(rec, s.offset), data, size);
            } else {
                SetText(MemberAt<std::wstring>(rec, s.offset), data, size);
            }
            break;
        }
        case StepOp::Record:
            if (!UnpackSteps(r, *s.sub, rec + s.offset, depth + 1)) {
                return false;
            }
            break;
        case StepOp::NumberVector:
        case StepOp::TextVector:
        case StepOp::WideTextVector:
        case StepOp::RecordVector: {
            // A count member that holds its vector's size sits in the step before.
            const CodecStep* sized =
                k > 0 && steps[k - 1].op == StepOp::Count && steps[k - 1].sizeCount ? &steps[k - 1] : nullptr;
            void* vector = rec + s.offset;
            if (lastCount <= 0) {
                if (sized != nullptr) {
                    StoreNumber(rec + sized->offset, sized->memberBytes, 0);
                }
                break;
            }
            const auto n = static_cast<uint64_t>(lastCount);
            if (CountOverLimit(s, n)) {
                return false;
            }
            bool ok = false;
            switch (s.op) {
            case StepOp::NumberVector:
                ok = UnpackNumberVector(r, s, vector, n);
                break;
            case StepOp::TextVector:
                ok = UnpackTexts<std::string>(r, s, vector, n);
                break;
            case StepOp::WideTextVector:
                ok = UnpackTexts<std::wstring>(r, s, vector, n);
                break;
            default:
                ok = UnpackRecordVector(r, s, vector, n, depth);
                break;
            }
            if (!ok) {
                return false;
            }
            if (sized != nullptr) {
                StoreNumber(rec + sized->offset, sized->memberBytes, s.vector->size(vector));
            }
            break;
        }
        case StepOp::Fault:
            return LogFault(layout, s);
        }
    }
    return true;
}

} // namespace

namespace detail {

// The one walk of the format text at run time; the compile-time declaration
// check (CheckFormat) walks it too, for declared records.
void CompileSteps(RecordLayout& layout)
{
    std::vector<CodecStep>& steps = layout.steps;
    steps.clear();
    const auto& fields = layout.fields;
    const char* f = layout.format.c_str();
    const size_t fieldCount = fields.size();
    size_t bi = 0;
    auto fault = [&steps](StepFault kind, char letter, char second, size_t index) {
        CodecStep s;
        s.op = StepOp::Fault;
        s.fault = kind;
        s.letter = letter;
        s.faultLetter = second;
        s.fieldIndex = static_cast<uint32_t>(index);
        steps.push_back(s);
    };
    for (size_t i = 0; f[i] != '\0'; ++i) {
        const char c = f[i];
        CodecStep s;
        s.letter = c;
        const unsigned width = LetterWidth(c);
        if (width != 0) {
            const size_t index = bi++;
            if (index >= fieldCount || !IsNumberShape(fields[index]->shape)) {
                fault(StepFault::Mismatch, c, 0, index);
                break;
            }
            const FieldBinding& b = *fields[index];
            const FieldBinding* next = bi < fieldCount ? fields[bi].get() : nullptr;
            s.wireBytes = static_cast<uint8_t>(width);
            s.fieldIndex = static_cast<uint32_t>(index);
            if (f[i + 1] == 'v' && IsCountLetter(c) && next != nullptr && IsVectorShape(next->shape)) {
                s.op = StepOp::Count;
                s.vector = next->vector;
                s.vectorOffset = next->offset;
                if (b.shape == Shape::Number) {
                    s.offset = b.offset;
                    s.memberBytes = static_cast<uint8_t>(b.storageWidth);
                    s.sizeCount = b.sizeCount;
                } else if (b.shape == Shape::Fixed) {
                    s.fixedCount = true;
                    s.fixed = b.number(nullptr);
                }
            } else if (b.shape == Shape::Count) {
                s.op = StepOp::StrayCount;
            } else if (b.shape == Shape::Fixed) {
                s.op = StepOp::Fixed;
                s.fixed = b.number(nullptr);
            } else {
                s.op = StepOp::Number;
                s.offset = b.offset;
                s.memberBytes = static_cast<uint8_t>(b.storageWidth);
            }
        } else if (c == 's' || c == 'S') {
            const size_t index = bi++;
            if (index >= fieldCount || fields[index]->shape != Shape::String) {
                fault(StepFault::Mismatch, c, 0, index);
                break;
            }
            const FieldBinding& b = *fields[index];
            s.op = b.wide ? StepOp::WideText : StepOp::Text;
            s.offset = b.offset;
            s.maxBytes = b.maxBytes;
        } else if (c == 'x') {
            const size_t index = bi++;
            if (index >= fieldCount || fields[index]->shape != Shape::Record ||
                fields[index]->subLayout() == nullptr) {
                fault(StepFault::Mismatch, c, 0, index);
                break;
            }
            const FieldBinding& b = *fields[index];
            s.op = StepOp::Record;
            s.offset = b.offset;
            s.sub = b.subLayout();
        } else if (c == 'v') {
            const char e = f[i + 1];
            if (i == 0) {
                fault(StepFault::NoCountBefore, e, 0, 0);
                break;
            }
            if (!IsCountLetter(f[i - 1])) {
                fault(StepFault::BadCountLetter, f[i - 1], e, 0);
                break;
            }
            if (!IsElemLetter(e)) {
                fault(StepFault::BadElement, e, 0, 0);
                break;
            }
            ++i;
            const size_t index = bi++;
            if (index >= fieldCount || !VectorMatches(*fields[index], e)) {
                fault(StepFault::Mismatch, e, 0, index);
                break;
            }
            const FieldBinding& b = *fields[index];
            s.letter = e;
            s.fieldIndex = static_cast<uint32_t>(index);
            s.offset = b.offset;
            s.vector = b.vector;
            s.maxBytes = b.maxBytes;
            s.maxCount = b.maxCount;
            if (LetterWidth(e) != 0) {
                s.op = StepOp::NumberVector;
                s.wireBytes = static_cast<uint8_t>(LetterWidth(e));
            } else if (e == 's' || e == 'S') {
                s.op = b.wide ? StepOp::WideTextVector : StepOp::TextVector;
            } else {
                s.op = StepOp::RecordVector;
                s.elementLayout = b.elementLayout;
                s.elemBytes = b.elemBytes;
                s.elemOffset = b.elemOffset;
            }
        } else {
            fault(StepFault::BadLetter, c, 0, 0);
            break;
        }
        steps.push_back(s);
    }

    size_t minBytes = 0;
    for (const CodecStep& s : steps) {
        switch (s.op) {
        case StepOp::Number:
        case StepOp::Fixed:
        case StepOp::Count:
        case StepOp::StrayCount:
            minBytes += s.wireBytes;
            break;
        case StepOp::Text:
        case StepOp::WideText:
            minBytes += 4;
            break;
        case StepOp::Record:
            minBytes += s.sub->minBytes;
            break;
        default:
            break; // vectors may be empty
        }
    }
    layout.minBytes = minBytes;
}

} // namespace detail

bool PackRecord(ByteWriter& writer, const RecordLayout& layout, const void* record)
{
    return PackSteps(writer, layout, static_cast<const char*>(record), 0);
}

bool UnpackRecord(ByteReader& reader, const RecordLayout& layout, void* record)
{
    return UnpackSteps(reader, layout, static_cast<char*>(record), 0);
}

size_t MinWireBytes(const RecordLayout& layout)
{
    return layout.minBytes;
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
