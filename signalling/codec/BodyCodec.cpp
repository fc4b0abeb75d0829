/*
 * Turns records in memory into wire bytes and back, driven by a list of steps instead of code
 * written per record type. CompileSteps has to run on a layout first: it checks the format text
 * against the field bindings and fills in the steps, their codec cases, flatSteps and minBytes.
 * PackRecord and UnpackRecord then walk those steps through PackSteps and UnpackSteps, which call
 * themselves for nested records and hand layouts made of plain numbers and texts to PackFlat and
 * UnpackFlat. A flaw in the format becomes a Fault step, which is logged and fails the walk when
 * it is reached. A walk that returns false may have written part of the body or filled part of the
 * record.
 */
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

// The codec's cases (CodecStep::codecCase). A number whose member is as
// wide as its wire field has a case per width: its move is then inline,
// without a second switch on the width in each direction.
constexpr uint8_t CaseFor(StepOp op)
{
    // The values 0 to 4 belong to kFault and the four width cases, so an op's case is its own
    // value plus 4. That stays clear of them as long as no op other than Fault, which CaseOf
    // handles first, has the value 0.
    return static_cast<uint8_t>(4 + static_cast<uint8_t>(op));
}

enum Case : uint8_t
{
    kFault = 0,
    kNumber1,
    kNumber2,
    kNumber4,
    kNumber8,
    // Every other step's case follows from its op.
    kNumber = CaseFor(StepOp::Number), // member wider than the wire field
    kFixed = CaseFor(StepOp::Fixed),
    kCount = CaseFor(StepOp::Count),
    kStrayCount = CaseFor(StepOp::StrayCount),
    kText = CaseFor(StepOp::Text),
    kWideText = CaseFor(StepOp::WideText),
    kRecord = CaseFor(StepOp::Record),
    kNumberVector = CaseFor(StepOp::NumberVector),
    kTextVector = CaseFor(StepOp::TextVector),
    kWideTextVector = CaseFor(StepOp::WideTextVector),
    kRecordVector = CaseFor(StepOp::RecordVector),
};

// Run once per step by CompileSteps, so the walks switch on a ready case. A number of 4 wire bytes
// in a 4-byte member becomes kNumber4; 2 wire bytes in a 4-byte member become kNumber, which takes
// both widths from the step.
uint8_t CaseOf(const CodecStep& s)
{
    if (s.op == StepOp::Fault) {
        return kFault;
    }
    if (s.op == StepOp::Number && s.memberBytes == s.wireBytes) {
        switch (s.wireBytes) {
        case 1:
            return kNumber1;
        case 2:
            return kNumber2;
        case 4:
            return kNumber4;
        case 8:
            return kNumber8;
        default:
            break;
        }
    }
    return CaseFor(s.op);
}

bool IsElemLetter(char c)
{
    // The letters that may follow a 'v'. Another 'v' is not among them, so a vector of vectors
    // needs a record in between.
    return LetterWidth(c) != 0 || c == 's' || c == 'S' || c == 'x';
}

bool IsNumberShape(Shape s)
{
    // Count is let through here although it has no value of its own; CompileSteps then makes it a
    // Count step before a vector and a StrayCount step anywhere else.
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
        // Unlike a single number, a vector element has no width conversion: putNumbers and
        // getNumbers get one width for both sides, so storage and letter must agree. The floating
        // flag tells a floating type from an integer of the same width.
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
    // Field indexes count from 0 in the steps and from 1 in the log. The result is false in each
    // case, so callers can return it directly.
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
    // The fault was found by CompileSteps but is reported only here, when a walk arrives at it.
    // For BadCountLetter the step's letter is the character found before the 'v' and faultLetter
    // the element after it; for NoCountBefore letter is the element itself.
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
        // A 4-byte count stops at 0x7FFFFFFF rather than 0xFFFFFFFF because UnpackSteps reads it
        // as signed and would take a larger one for a negative count, that is, an empty vector.
        return n <= 0x7FFFFFFF;
    }
}

bool OverLimit(const CodecStep& s, size_t bytes)
{
    // A limit of 0 means none, and a text of exactly maxBytes passes. Callers give the size
    // without the closing NUL.
    if (s.maxBytes != 0 && bytes > s.maxBytes) {
        LogError("string of %zu bytes over the limit of %u in packet body struct\n", bytes, s.maxBytes);
        return true;
    }
    return false;
}

bool CountOverLimit(const CodecStep& s, uint64_t count)
{
    // The same rule for element counts: 0 is no limit, and the limit itself is still allowed.
    if (s.maxCount != 0 && count > s.maxCount) {
        LogError("vector of %llu elements over the limit of %u in packet body struct\n",
                 static_cast<unsigned long long>(count), s.maxCount);
        return true;
    }
    return false;
}

template <class M> const M& MemberAt(const char* rec, size_t offset)
{
    // Nothing checks the type here: M has to be the member's real type, which the step's case
    // stands for, and the offset must come from the same binding.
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
    // The limit is in UTF-8 bytes, not in wide characters: one accented Latin letter is a single
    // wide character but counts as 2.
    const size_t size = ImoraStr::Utf8Size(text.data(), text.size());
    if (OverLimit(s, size)) {
        return false;
    }
    char* at = w.putStringSpace(size);
    if (at == nullptr) {
        return false;
    }
    ImoraStr::EncodeUtf8(text.data(), text.size(), at);
    return true;
}

void SetTextBytes(std::string& member, const char* data, size_t size)
{
    // Room the member already has is used again, which spares an allocation when one record is
    // filled over and over.
    if (member.capacity() >= size) {
        member.assign(data, size);
        return;
    }
    // A fresh record's member has no room yet: made at its size, not grown,
    // and made in place. Moving a new string in would read its length and
    // room back as one word just after they were stored apart (a stall per
    // text).
    member.~basic_string();
    // Between the destructor above and the new string no object lives in the member. If making the
    // string throws, an empty one is put in its place before the exception goes on, so that the
    // record's own destructor still finds a string to destroy.
    try {
        ::new (static_cast<void*>(&member)) std::string(data, size);
    } catch (...) {
        ::new (static_cast<void*>(&member)) std::string();
        throw;
    }
}

inline void SetText(std::string& member, const char* data, size_t size)
{
    if (size == 0) {
        member.clear();
    } else {
        SetTextBytes(member, data, size);
    }
}

void SetText(std::wstring& member, const char* data, size_t size)
{
    ImoraStr::Utf8ToWide(data, size, member);
}

} // namespace

namespace detail {

void SetWireText(std::string& member, const char* data, size_t size)
{
    // Gives code outside the unnamed namespace access to SetTextBytes. Size 0 needs no case of its
    // own: it fits the room at hand, and assign then empties the member.
    SetTextBytes(member, data, size);
}

} // namespace detail

namespace {

// Wire string: uint32 n; 0 is the empty text; otherwise n bytes whose text
// runs to the first NUL.
inline __attribute__((always_inline)) bool ReadText(ByteReader& r, const char*& data, size_t& size)
{
    uint64_t n = 0;
    if (!r.get(4, n)) {
        return false;
    }
    const uint8_t* bytes = nullptr;
    if (!r.getBytes(static_cast<size_t>(n), bytes)) {
        return false;
    }
    // No copy is made: data points into the reader's own bytes, so it has to be used while those
    // are there. With n = 3 and the bytes 'a', 'b', NUL the text is 2 bytes long, yet the reader
    // has moved on by 7.
    data = reinterpret_cast<const char*>(bytes);
    size = TextBytes(bytes, static_cast<size_t>(n));
    return true;
}

template <class S> bool PackTexts(ByteWriter& w, const CodecStep& s, const void* vector, size_t n)
{
    // S must be the vector's element type, which CompileSteps settled when it chose between
    // TextVector and WideTextVector. The number of texts is not written here; the Count step
    // before it has done that.
    const auto* texts = static_cast<const S*>(s.vector->data(vector));
    for (size_t j = 0; j < n; ++j) {
        if (!PutText(w, s, texts[j])) {
            return false;
        }
    }
    return true;
}

// A number whose member is W bytes, as its wire field, into the room at p;
// false (with the value and width for the writer) when it does not fit.
template <unsigned W>
inline bool PutSame(const char* member, uint8_t*& p, size_t room, uint64_t& value, unsigned& width)
{
    // Set before the room is tested, because PackFlat passes the value and width on to the writer
    // when this returns false.
    value = LoadNumber(member, W);
    width = W;
    if (room < W) {
        return false;
    }
    StoreBE(p, value, W);
    p += W;
    return true;
}

// A text of a flat record into the room at p: 1 written, 0 short of room
// (the writer then takes it), -1 over its limit (logged).
template <class S> inline int PutFlatText(uint8_t*& p, size_t room, const CodecStep& s, const char* rec)
{
    const S& text = MemberAt<S>(rec, s.offset);
    size_t size = 0;
    if constexpr (std::is_same<S, std::string>::value) {
        size = text.size();
    } else {
        // Encoded in one pass into the room at hand, its size known after
        // (nothing is committed when it is over its limit or short of room).
        char* const at = room >= 5 ? reinterpret_cast<char*>(p + 4) : nullptr;
        // The end given to the encoder keeps 5 bytes back, 4 for the length in front and 1 for the
        // NUL behind. With 20 bytes of room the text may take 15.
        const char* const end =
            at != nullptr ? ImoraStr::EncodeUtf8(text.data(), text.size(), at, at + (room - 5)) : nullptr;
        if (end != nullptr) {
            size = static_cast<size_t>(end - at);
            if (OverLimit(s, size)) {
                return -1;
            }
            // The length on the wire includes the NUL: "ab" goes out as length 3, two letters and
            // the NUL, 7 bytes in all, which is the size + 5 that p moves by.
            StoreBE(p, size + 1, 4);
            p[4 + size] = 0;
            p += size + 5;
            return 1;
        }
        size = ImoraStr::Utf8Size(text.data(), text.size());
    }
    // The limit comes before the room, so a text over its limit is refused here and does not make
    // the writer grow its block first.
    if (OverLimit(s, size)) {
        return -1;
    }
    // room < 5 has to be asked first: both values are unsigned, and room - 5 would wrap to a huge
    // number.
    if (room < 5 || size > room - 5) {
        return 0;
    }
    StoreBE(p, size + 1, 4);
    if constexpr (std::is_same<S, std::string>::value) {
        CopyText(p + 4, text.data(), size);
    } else {
        ImoraStr::EncodeUtf8(text.data(), text.size(), reinterpret_cast<char*>(p + 4));
    }
    p[4 + size] = 0;
    p += size + 5;
    return 1;
}

// The same through the writer, which grows its block or fails.
template <class S> bool PutWriterText(ByteWriter& w, const CodecStep& s, const char* rec)
{
    const S& text = MemberAt<S>(rec, s.offset);
    // No limit check here: PackFlat calls this only after PutFlatText returned 0, and by then the
    // text has passed its limit.
    if constexpr (std::is_same<S, std::string>::value) {
        return w.putString(text.data(), text.size());
    } else {
        char* at = w.putStringSpace(ImoraStr::Utf8Size(text.data(), text.size()));
        if (at != nullptr) {
            ImoraStr::EncodeUtf8(text.data(), text.size(), at);
        }
        return at != nullptr;
    }
}

// A flat layout's records (numbers and texts only), n of them stride bytes
// apart from first: the write position stays in locals from field to field
// (the writer's own members are reloaded after every byte stored through
// it), and the commonest fields are told apart by tests before a jump
// table (one indirect jump per field is often mispredicted). A field that
// does not fit the room at hand goes through the writer, which grows the
// block or fails. False on the first failure, with its record's index in
// failed.
bool PackFlat(ByteWriter& w, const RecordLayout& layout, const char* first, size_t n, size_t stride,
              size_t& failed)
{
    const CodecStep* const stepsBegin = layout.steps.data();
    const CodecStep* const stepsEnd = stepsBegin + layout.steps.size();
    // Bytes between base and p are written but unknown to the writer until commit is called. Each
    // way out of the loop, and each call that lets the writer write, therefore has to commit p -
    // base first.
    uint8_t* base = w.at();
    uint8_t* p = base;
    uint8_t* limit = base + w.room();
    for (size_t j = 0; j < n; ++j) {
        if (layout.packTyped != nullptr) {
            // packTyped returns how many whole records it wrote and has to leave p behind the last
            // of them. If it does 4 of 10, record 4 goes through the steps below and the next
            // round offers it records 5 to 9.
            j += layout.packTyped(p, limit, stepsBegin, first + j * stride, n - j, stride);
            if (j == n) {
                break;
            }
        }
        const char* rec = first + j * stride;
        for (const CodecStep* s = stepsBegin; s != stepsEnd; ++s) {
            const size_t room = static_cast<size_t>(limit - p);
            uint64_t value = 0;
            // Stays 0 for a text, which is how the slow path below tells a number that did not fit
            // from a text that did not.
            unsigned width = 0;
            int text = 0;
            const uint8_t c = s->codecCase;
            if (c == kNumber8) {
                if (PutSame<8>(rec + s->offset, p, room, value, width)) {
                    continue;
                }
            } else if (c == kNumber4) {
                if (PutSame<4>(rec + s->offset, p, room, value, width)) {
                    continue;
                }
            } else if (c == kText) {
                text = PutFlatText<std::string>(p, room, *s, rec);
            } else {
                switch (c) {
                case kNumber1:
                    if (PutSame<1>(rec + s->offset, p, room, value, width)) {
                        continue;
                    }
                    break;
                case kNumber2:
                    if (PutSame<2>(rec + s->offset, p, room, value, width)) {
                        continue;
                    }
                    break;
                case kNumber:
                case kFixed:
                    // Loaded at the member's width and stored at the wire's, which may differ in
                    // this case. A fixed field takes its value from the step and does not touch
                    // the record.
                    value = c == kFixed ? s->fixed : LoadNumber(rec + s->offset, s->memberBytes);
                    width = s->wireBytes;
                    if (room >= width) {
                        StoreBE(p, value, width);
                        p += width;
                        continue;
                    }
                    break;
                case kWideText:
                    text = PutFlatText<std::wstring>(p, room, *s, rec);
                    break;
                default:
                    // CompileSteps sets flatSteps only when each step has one of the cases above,
                    // so a layout it built does not come here.
                    w.commit(static_cast<size_t>(p - base));
                    failed = j;
                    return LogFault(layout, *s);
                }
            }
            if (text == 1) {
                continue;
            }
            // The writer must know of the bytes written so far before it adds its own behind them;
            // without this commit it would write over them.
            w.commit(static_cast<size_t>(p - base));
            // Short of room: through the writer, then on from where it is.
            const bool ok = text < 0     ? false
                            : width != 0 ? w.put(value, width)
                            : c == kText ? PutWriterText<std::string>(w, *s, rec)
                                         : PutWriterText<std::wstring>(w, *s, rec);
            if (!ok) {
                failed = j;
                return false;
            }
            // The writer may have moved to a larger block, so the old pointers are void and all
            // three are taken anew.
            base = p = w.at();
            limit = base + w.room();
        }
    }
    w.commit(static_cast<size_t>(p - base));
    return true;
}

bool PackSteps(ByteWriter& w, const RecordLayout& layout, const char* rec, int depth)
{
    // The outermost record is at depth 0, so kMaxRecordDepth levels may be nested below it. The
    // check comes before the flat shortcut because PackFlat has no depth to look at.
    if (depth > kMaxRecordDepth) {
        return TooDeep();
    }
    if (layout.flatSteps) {
        size_t failed = 0;
        // One record, so the stride does not matter and the failed index tells nothing new.
        return PackFlat(w, layout, rec, 1, 0, failed);
    }
    for (const CodecStep& s : layout.steps) {
        switch (s.codecCase) {
        case kNumber1:
        case kNumber2:
        case kNumber4:
        case kNumber8:
        case kNumber:
            if (!w.put(LoadNumber(rec + s.offset, s.memberBytes), s.wireBytes)) {
                return false;
            }
            break;
        case kFixed:
            if (!w.put(s.fixed, s.wireBytes)) {
                return false;
            }
            break;
        case kCount: {
            // A count field always carries its vector's size, whatever the
            // record holds in it.
            const size_t n = s.vector->size(rec + s.vectorOffset);
            // Refused rather than cut short: 300 elements in a 1-byte count would go out as 44,
            // and the reader would take the other 256 for the fields that follow.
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
        case kStrayCount:
            // Such a field gets its value from the vector behind it, and with none there is
            // nothing to send. UnpackSteps does not fail on it but reads past its bytes.
            return Mismatch(layout, s.fieldIndex, s.letter);
        case kText:
            if (!PutText(w, s, MemberAt<std::string>(rec, s.offset))) {
                return false;
            }
            break;
        case kWideText:
            if (!PutText(w, s, MemberAt<std::wstring>(rec, s.offset))) {
                return false;
            }
            break;
        case kRecord:
            // A nested record lies in the body with no length or mark around it, so both sides
            // need the same layout to find where it ends.
            if (!PackSteps(w, *s.sub, rec + s.offset, depth + 1)) {
                return false;
            }
            break;
        case kNumberVector:
        case kTextVector:
        case kWideTextVector: {
            const void* vector = rec + s.offset;
            const size_t n = s.vector->size(vector);
            // The count field is already written by now, so a vector over its limit fails the
            // whole body, not just this field.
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
        case kRecordVector: {
            const void* vector = rec + s.offset;
            const size_t n = s.vector->size(vector);
            if (CountOverLimit(s, n)) {
                return false;
            }
            // Looked up at packing time, when the element's layout can be complete even for a type
            // that holds a vector of itself.
            const RecordLayout& sub = s.elementLayout();
            // The reader bounds a count by dividing the bytes left by minBytes, which cannot work
            // for 0, and it refuses such records. Refusing them here keeps the two sides alike; an
            // empty vector is still fine.
            if (n > 0 && sub.minBytes == 0) {
                LogError("vector of %zu records that pack to nothing in packet body struct\n", n);
                return false;
            }
            // Records begin elemOffset into the first element and follow each other elemBytes
            // apart. An empty vector gets a null pointer, which is not used because both loops
            // below then run zero times.
            const char* first =
                n > 0 ? static_cast<const char*>(s.vector->data(vector)) + s.elemOffset : nullptr;
            // PackFlat does not check the depth, so it is tested here. Records too deep go to
            // PackSteps, which logs that and fails on the first of them.
            if (sub.flatSteps && depth + 1 <= kMaxRecordDepth) {
                size_t failed = 0;
                if (!PackFlat(w, sub, first, n, s.elemBytes, failed)) {
                    LogError("PACKET_VEC_vx_1, i = %d, nElemNum = %d\n", static_cast<int>(failed),
                             static_cast<int>(n));
                    return false;
                }
                break;
            }
            for (size_t j = 0; j < n; ++j) {
                if (!PackSteps(w, sub, first + j * s.elemBytes, depth + 1)) {
                    LogError("PACKET_VEC_vx_1, i = %d, nElemNum = %d\n", static_cast<int>(j),
                             static_cast<int>(n));
                    return false;
                }
            }
            break;
        }
        default:
            return LogFault(layout, s);
        }
    }
    return true;
}

bool UnpackNumberVector(ByteReader& r, const CodecStep& s, void* vector, uint64_t k)
{
    // One width serves wire and memory, as VectorMatches let through only elements whose storage
    // is as wide as their letter.
    const unsigned w = s.wireBytes;
    // Sizing waits until the bytes are known to be there.
    if (k > r.remaining() / w) {
        return false;
    }
    const VectorOps& ops = *s.vector;
    // Elements up to kFirstStepBytes are sized and read in one go, the rest one at a time. k has
    // passed the check above: with 20 bytes left and 8-byte elements, a count of 3 is refused
    // because 20 / 8 is 2.
    const uint64_t m = std::min<uint64_t>(k, kFirstStepBytes / w);
    if (!ops.resize(vector, static_cast<size_t>(m)) ||
        !r.getNumbers(ops.mutableData(vector), static_cast<size_t>(m), w)) {
        return false;
    }
    for (uint64_t j = m; j < k; ++j) {
        // mutableData is asked for again after each resize, since growing may move the elements.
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
    // The count may be large while its texts are short, so at most kFirstStepElements strings are
    // made before reading starts, whatever the count says. Past that the vector grows only after
    // the next text has been read.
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
            // The resize may have moved the strings, and the old pointer must not be used after
            // it.
            texts = static_cast<S*>(ops.mutableData(vector));
        }
        SetText(texts[j], data, size);
    }
    return true;
}

bool UnpackSteps(ByteReader& r, const RecordLayout& layout, char* rec, int depth);

// A number whose member is W bytes, as its wire field, from the left bytes
// at p; false when they are too few.
template <unsigned W> inline bool GetSame(const uint8_t*& p, size_t left, char* member)
{
    if (left < W) {
        return false;
    }
    // Read at the wire's width and stored at the same one, with no conversion between them; CaseOf
    // hands out the width cases only when the two agree.
    StoreNumber(member, W, LoadBE(p, W));
    p += W;
    return true;
}

// A text of a flat record from the left bytes at p; false when they are too
// few or the text is over its limit (logged).
template <class S> inline bool GetFlatText(const uint8_t*& p, size_t left, const CodecStep& s, char* rec)
{
    if (left < 4) {
        return false;
    }
    const auto bytes = static_cast<size_t>(LoadBE(p, 4));
    p += 4;
    // left - 4 cannot wrap, as at least 4 bytes were there. Comparing this way also avoids adding
    // 4 to a length that came off the wire.
    if (bytes > left - 4) {
        return false;
    }
    const char* data = reinterpret_cast<const char*>(p);
    const size_t size = TextBytes(p, bytes);
    // p passes the full length even when the text ends early: length 5 with 'a', 'b', NUL and two
    // more bytes gives a text of 2, and p has moved 9 in all.
    p += bytes;
    if (OverLimit(s, size)) {
        return false;
    }
    SetText(MemberAt<S>(rec, s.offset), data, size);
    return true;
}

// A flat layout's records, n of them stride bytes apart from first, read
// with the read position in locals and the commonest fields told apart by
// tests (as PackFlat writes). False on the first failure, with its
// record's index in failed; that record is half-filled.
bool UnpackFlat(ByteReader& r, const RecordLayout& layout, char* first, size_t n, size_t stride,
                size_t& failed, std::string* pool = nullptr, size_t pooled = 0)
{
    const CodecStep* const stepsBegin = layout.steps.data();
    const CodecStep* const stepsEnd = stepsBegin + layout.steps.size();
    // The reader itself stays at start while p runs ahead. Each return below moves it on with
    // skip, so it ends where the reading stopped, on failure too.
    const uint8_t* const start = r.position();
    const uint8_t* p = start;
    const uint8_t* const end = start + r.remaining();
    for (size_t j = 0; j < n; ++j) {
        if (layout.unpackTyped != nullptr && j < pooled) {
            // The first pooled records have texts ready in pool, typedTexts strings for each, so
            // record j's begin at j * typedTexts. With 3 texts a record, record 2 uses strings 6
            // to 8.
            const size_t done = layout.unpackTyped(p, end, stepsBegin, first + j * stride, pooled - j, stride,
                                                   pool + j * layout.typedTexts);
            j += done;
            if (j == n) {
                break;
            }
        }
        if (layout.unpackTyped != nullptr) {
            // Takes what the pooled call left over, with no pool. With n = 10 and 6 pooled records
            // all done, it is offered the last 4; if the pooled call stopped at 3, it is offered
            // 7. Whatever record it stops at goes through the steps below.
            j += layout.unpackTyped(p, end, stepsBegin, first + j * stride, n - j, stride, nullptr);
            if (j == n) {
                break;
            }
        }
        char* rec = first + j * stride;
        for (const CodecStep* s = stepsBegin; s != stepsEnd; ++s) {
            const size_t left = static_cast<size_t>(end - p);
            const uint8_t c = s->codecCase;
            bool ok = false;
            if (c == kNumber8) {
                ok = GetSame<8>(p, left, rec + s->offset);
            } else if (c == kNumber4) {
                ok = GetSame<4>(p, left, rec + s->offset);
            } else if (c == kText) {
                ok = GetFlatText<std::string>(p, left, *s, rec);
            } else {
                switch (c) {
                case kNumber1:
                    ok = GetSame<1>(p, left, rec + s->offset);
                    break;
                case kNumber2:
                    ok = GetSame<2>(p, left, rec + s->offset);
                    break;
                case kNumber:
                case kFixed:
                    ok = left >= s->wireBytes;
                    if (ok) {
                        // A step without a member has its bytes passed over. For a fixed field the
                        // value received is not compared with the one expected.
                        if (s->memberBytes != 0) {
                            StoreNumber(rec + s->offset, s->memberBytes, LoadBE(p, s->wireBytes));
                        }
                        p += s->wireBytes;
                    }
                    break;
                case kWideText:
                    ok = GetFlatText<std::wstring>(p, left, *s, rec);
                    break;
                default:
                    r.skip(static_cast<size_t>(p - start));
                    failed = j;
                    return LogFault(layout, *s);
                }
            }
            if (!ok) {
                r.skip(static_cast<size_t>(p - start));
                failed = j;
                return false;
            }
        }
    }
    r.skip(static_cast<size_t>(p - start));
    return true;
}

bool UnpackRecordVector(ByteReader& r, const CodecStep& s, void* vector, uint64_t k, int depth)
{
    const RecordLayout& sub = s.elementLayout();
    // A size of 0 would make the division below a division by zero, and no number of bytes could
    // then bound the count.
    if (sub.minBytes == 0) {
        LogError("vector of %llu records that pack to nothing in packet body struct\n",
                 static_cast<unsigned long long>(k));
        return false;
    }
    // Refuses a count the bytes left cannot hold before memory is taken for it: with 100 bytes
    // left and records of at least 12, more than 8 cannot be there. Dividing avoids a product that
    // could overflow.
    if (k > r.remaining() / sub.minBytes) {
        return false;
    }
    const VectorOps& ops = *s.vector;
    const uint64_t m = std::min<uint64_t>(k, kFirstStepElements);
    // UnpackFlat has no depth check, so deeper records go to UnpackSteps, which logs and fails.
    const bool flat = sub.flatSteps && depth + 1 <= kMaxRecordDepth;
    // The records' texts are made before the vector is sized: asked for
    // first, the vector's large block makes the heap sort its freed small
    // blocks, and every text after it then comes the slow way.
    // A vector that already holds the elements (a kept record's) is filled
    // where it is, its texts' room reused.
    thread_local std::vector<std::string> tTexts;
    size_t pooled = 0;
    // Gathering pays only when the resize below has to make new elements; a vector that already
    // has m of them keeps its own strings.
    if (flat && sub.gatherTyped != nullptr && sub.typedTexts != 0 && ops.size(vector) < m) {
        const size_t want = static_cast<size_t>(m) * sub.typedTexts;
        // The pool belongs to the thread and stays between calls. 100 records of 3 texts ask for
        // 300 strings; a want above 4096 does not grow it, and gatherTyped is then given the size
        // the pool has and returns how many records it covered.
        if (tTexts.size() < want && want <= 4096) {
            tTexts.resize(want);
        }
        // gatherTyped gets the position as a plain pointer and does not move the reader, so
        // UnpackFlat goes over the same bytes again to fill the records.
        pooled = sub.gatherTyped(r.position(), r.position() + r.remaining(), sub.steps.data(),
                                 static_cast<size_t>(m), tTexts.data(), tTexts.size());
    }
    if (!ops.resize(vector, static_cast<size_t>(m))) {
        LogError("function resize_vec() not implement in packet body struct\n");
        return false;
    }
    // Taken after the resize, which may have moved the elements.
    char* first = static_cast<char*>(ops.mutableData(vector)) + s.elemOffset;
    size_t failed = 0;
    if (flat &&
        !UnpackFlat(r, sub, first, static_cast<size_t>(m), s.elemBytes, failed, tTexts.data(), pooled)) {
        LogError("UNPACKET_VEC_vx_1, i = %d, iMin = %d\n", static_cast<int>(failed), static_cast<int>(m));
        return false;
    }
    // With flat records the loop starts at m and does nothing, because UnpackFlat has filled those
    // already.
    for (uint64_t j = flat ? m : 0; j < m; ++j) {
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
        // Elements past the first m are added one by one, so the start is taken again each time.
        // They are read without the pool, whose texts belong to the first m records.
        first = static_cast<char*>(ops.mutableData(vector)) + s.elemOffset;
        if (flat ? !UnpackFlat(r, sub, first + j * s.elemBytes, 1, 0, failed)
                 : !UnpackSteps(r, sub, first + j * s.elemBytes, depth + 1)) {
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
    if (layout.flatSteps) {
        size_t failed = 0;
        return UnpackFlat(r, layout, rec, 1, 0, failed);
    }
    const CodecStep* steps = layout.steps.data();
    const size_t count = layout.steps.size();
    // The last number read, kept for a vector step that may follow it.
    int64_t lastCount = 0;
    for (size_t k = 0; k < count; ++k) {
        const CodecStep& s = steps[k];
        switch (s.codecCase) {
        case kNumber1:
        case kNumber2:
        case kNumber4:
        case kNumber8:
        case kNumber:
        case kFixed:
        case kCount:
        case kStrayCount: {
            uint64_t raw = 0;
            if (!r.get(s.wireBytes, raw)) {
                return false;
            }
            // Count-shaped and fixed fields have no member, so their bytes are read and not
            // stored; the number still serves as the count below.
            if (s.memberBytes != 0) {
                StoreNumber(rec + s.offset, s.memberBytes, raw);
            }
            // 8- and 16-bit counts are unsigned, 32-bit ones signed.
            lastCount = s.wireBytes == 4 ? static_cast<int64_t>(static_cast<int32_t>(raw))
                                         : static_cast<int64_t>(raw);
            break;
        }
        case kText: {
            const char* data = nullptr;
            size_t size = 0;
            if (!ReadText(r, data, size) || OverLimit(s, size)) {
                return false;
            }
            SetText(MemberAt<std::string>(rec, s.offset), data, size);
            break;
        }
        case kWideText: {
            const char* data = nullptr;
            size_t size = 0;
            if (!ReadText(r, data, size) || OverLimit(s, size)) {
                return false;
            }
            SetText(MemberAt<std::wstring>(rec, s.offset), data, size);
            break;
        }
        case kRecord:
            // The nested record lies inside this one's memory at its offset. It keeps a last count
            // of its own, so numbers read in it do not alter this level's.
            if (!UnpackSteps(r, *s.sub, rec + s.offset, depth + 1)) {
                return false;
            }
            break;
        case kNumberVector:
        case kTextVector:
        case kWideTextVector:
        case kRecordVector: {
            // A count member that holds its vector's size sits in the step before.
            const CodecStep* sized =
                k > 0 && steps[k - 1].op == StepOp::Count && steps[k - 1].sizeCount ? &steps[k - 1] : nullptr;
            void* vector = rec + s.offset;
            // A negative count ends here as well: 0xFFFFFFFF in a 4-byte field reads as -1, while
            // 0xFFFF in a 2-byte field is 65535. No element bytes are read in this case.
            if (lastCount <= 0) {
                // Empty, whatever it held (a kept record's vector holds fresh elements).
                s.vector->resize(vector, 0);
                // The count member was stored as received and may be negative at this point;
                // writing 0 makes it agree with the emptied vector.
                if (sized != nullptr) {
                    StoreNumber(rec + sized->offset, sized->memberBytes, 0);
                }
                break;
            }
            const auto n = static_cast<uint64_t>(lastCount);
            // Checked before the vector is sized, so a count over the limit takes no memory.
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
        default:
            return LogFault(layout, s);
        }
    }
    return true;
}

} // namespace

namespace detail {

namespace {

void SlotHeader(RecordLayout& layout)
{
    layout.headerInCount = 0;
    layout.headerOutCount = 0;
    layout.headerSlotted = false;
    size_t in = 0;
    size_t out = 0;
    // A field that goes both ways counts on both sides: two fields that only come in and one that
    // does both make in 3 and out 1.
    for (const auto& h : layout.header) {
        in += h->flow != HeaderFlow::Out ? 1 : 0;
        out += h->flow != HeaderFlow::In ? 1 : 0;
    }
    // Too many fields for the slots on either side leaves both counts at 0 and headerSlotted
    // false. No half-filled slot table is left that way, and layout.header still has the fields.
    if (in > RecordLayout::kHeaderSlots || out > RecordLayout::kHeaderSlots) {
        return;
    }
    for (const auto& h : layout.header) {
        RecordLayout::HeaderSlot slot;
        slot.offset = h->offset;
        slot.field = h->field;
        slot.width = static_cast<uint8_t>(h->width);
        slot.isSigned = h->isSigned;
        if (h->flow != HeaderFlow::Out) {
            layout.headerIn[layout.headerInCount++] = slot;
        }
        if (h->flow != HeaderFlow::In) {
            layout.headerOut[layout.headerOutCount++] = slot;
        }
    }
    layout.headerSlotted = true;
}

} // namespace

// The one walk of the format text at run time; the compile-time declaration
// check (CheckFormat) walks it too, for declared records.
void CompileSteps(RecordLayout& layout)
{
    std::vector<CodecStep>& steps = layout.steps;
    // Clearing first lets a layout be compiled again without doubling its steps.
    steps.clear();
    const auto& fields = layout.fields;
    const char* f = layout.format.c_str();
    const size_t fieldCount = fields.size();
    // i runs over the format's characters and bi over the bindings. They part at vectors: a count
    // letter, a 'v' and an element letter are three characters but two bindings and two steps.
    size_t bi = 0;
    // A fault is stored as a step, and each caller then leaves the loop, so it is the last step of
    // the layout. The fields before it still pack and unpack until a walk reaches it.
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
            // bi has already moved on, so next is the vector's binding. The step keeps that
            // vector's offset and operations, because PackSteps writes the vector's size and not
            // the member. Whether the element letter fits is checked in the next round.
            if (f[i + 1] == 'v' && IsCountLetter(c) && next != nullptr && IsVectorShape(next->shape)) {
                s.op = StepOp::Count;
                s.vector = next->vector;
                s.vectorOffset = next->offset;
                // With a member, reading stores the count in the record too, and sizeCount lets
                // UnpackSteps correct it to the vector's final size. A Count binding sets neither,
                // as it has no member.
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
                // A fixed value does not depend on a record, so the binding is asked with a null
                // one.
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
            // The nested layout is needed now, not at the first use: its minBytes is added up
            // below, so it has to have been compiled before this one.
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
            // Has to come before the look at f[i - 1] below, which would read in front of the
            // text.
            if (i == 0) {
                fault(StepFault::NoCountBefore, e, 0, 0);
                break;
            }
            if (!IsCountLetter(f[i - 1])) {
                fault(StepFault::BadCountLetter, f[i - 1], e, 0);
                break;
            }
            // At the end of the format e is the NUL, which is no element letter. Leaving here,
            // before i moves on, keeps the loop from running past the end of the text.
            if (!IsElemLetter(e)) {
                fault(StepFault::BadElement, e, 0, 0);
                break;
            }
            // Takes the element letter together with the 'v', so it is not read as a field of its
            // own in the next round.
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

    SlotHeader(layout);
    layout.flatSteps = true;
    // Goes through all steps even once flatSteps is false, because each still needs its codecCase.
    // Counts, nested records, vectors and faults each make a layout not flat.
    for (CodecStep& s : steps) {
        s.codecCase = CaseOf(s);
        switch (s.codecCase) {
        case kNumber1:
        case kNumber2:
        case kNumber4:
        case kNumber8:
        case kNumber:
        case kFixed:
        case kText:
        case kWideText:
            break;
        default:
            layout.flatSteps = false;
            break;
        }
    }
    // The fewest bytes one record can take, by which UnpackRecordVector bounds a count. A 4-byte
    // number, a text and a 2-byte count with its vector give 4 + 4 + 2 = 10.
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
            // Only the length, since a length of 0 is read as an empty text. PutFlatText sends 5
            // bytes for one, a length of 1 and the NUL, so 4 is the bound for reading.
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
    // The record is taken as raw memory, so it must be an object of the very type the layout was
    // built for.
    return PackSteps(writer, layout, static_cast<const char*>(record), 0);
}

bool UnpackRecord(ByteReader& reader, const RecordLayout& layout, void* record)
{
    // Fields the walk did not reach keep what the record held before; after a false result it is a
    // mix of new and old values.
    return UnpackSteps(reader, layout, static_cast<char*>(record), 0);
}

size_t MinWireBytes(const RecordLayout& layout)
{
    return layout.minBytes;
}

bool PackToBytes(const RecordLayout& layout, const void* record, std::string& out)
{
    // 1024 bytes is only the starting size; the writer is given kMaxPlainBodyBytes as its limit.
    ACE_Message_Block block(1024);
    ByteWriter writer(&block, kMaxPlainBodyBytes);
    if (!PackRecord(writer, layout, record)) {
        return false;
    }
    // Copied only after a complete pack, so a failure leaves out as the caller had it.
    out.assign(block.rd_ptr(), block.length());
    return true;
}

} // namespace imora
