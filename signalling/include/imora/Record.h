#pragma once

// Wire records are declared once and packed, unpacked and dumped by one
// codec (BodyCodec.h) driven by a step list per record (RecordLayout::steps).
// A declaration names the C++ type, the protocol's record name, the command
// id (CommandIds.def) and the fields in body order; the body format is made
// from the fields' types, so the layout is written once:
//
//   struct TChatMsg : CSvcDataBase {
//       int64_t senderId = 0; int64_t targetId = 0; uint64_t value = 0;
//       std::wstring text1, text2;
//   };
//   IMORA_RECORD(TChatMsg, "CChatMsg", imora::kCmdChatMsg,   // body "GWss"
//       imora::Fixed<uint64_t>(0),           // body field with no member
//       imora::As<uint32_t>(&TChatMsg::value), // u64 member, 32 bits on the wire
//       &TChatMsg::text1, &TChatMsg::text2,  // wide: UTF-8 on the wire
//       imora::Header(&TChatMsg::context, imora::HeaderField::Context, imora::HeaderFlow::Both),
//       imora::Header(&TChatMsg::senderId, imora::HeaderField::Sender, imora::HeaderFlow::In));
//
// Body fields, one per format field (a "v" and its element letter are one):
//   &T::m                number, string, embedded record, or std::vector of
//                        numbers / strings / declared records; members may
//                        sit in any order in the struct. A number travels
//                        at its member's width and the dump shows it
//                        unsigned (B H W G, f d).
//   imora::As<W>(&T::m)  a number member that travels as integer type W: no
//                        wider than the member (a wider member is cut on
//                        the wire and zero-filled on receipt), shown with
//                        W's sign (b h w g for a signed W). On a vector, W
//                        is its elements' type on the wire, of their width.
//   imora::Field(&T::m).MaxBytes(n) / .MaxCount(n)
//                        the same with a size limit: a longer string (in
//                        UTF-8 bytes) or vector fails packing and unpacking
//   imora::Field(&T::m).Utf8()
//                        a std::string that holds UTF-8 text: kept as the
//                        bytes received (a receiver converts where it shows
//                        it), marked so that tools treat it as text
//   imora::Count<W>()    a count field of integer type W (8 to 32 bits)
//                        before a vector that the record does not keep; its
//                        vector's size stands for it. A number member in
//                        that place is a kept count: it receives the count
//                        read, and packing always writes the vector's size.
//   imora::Count(&T::m)  a count member that holds its vector's size: set to
//                        the number of elements read, whatever the count
//                        field said (a negative 32-bit count reads as 0)
//   imora::Field(&T::v).ElementsAs<B>()
//                        a vector of records whose elements travel in the
//                        layout of their declared base B (the derived
//                        members stay as constructed on receipt)
//   imora::Fixed<V>(v)   a number of type V sent as v and dropped on receipt
// Not body fields:
//   imora::Header(&T::m, HeaderField, HeaderFlow)
//                        a member that travels in the packet header
//
// Member types: integers (and enums), float, double; std::string holds
// bytes unchanged (raw narrow text), std::wstring is converted to and from
// UTF-8. IMORA_RECORD refuses at compile time a field list that makes no
// sound format (a vector with no count before it, a count with no vector
// after it, a wire type wider than its member). Use it at namespace scope,
// in the namespace of the type.

#include "imora/ImoraExport.h"
#include "imora/WireBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

class SPacketBodyBase;

namespace imora {

class RecordLayout;

enum class Shape : uint8_t
{
    Number = 1,
    String,
    Record,
    NumberVector,
    StringVector,
    RecordVector,
    Fixed,
    Count,
};

enum class HeaderField : uint8_t
{
    Context = 1,
    Sender,
    Target
};
// In: filled from the header on unpack; Out: put into the header on pack.
enum class HeaderFlow : uint8_t
{
    In = 1,
    Out,
    Both
};

// Typed operations on one std::vector member, called once per vector.
struct VectorOps
{
    size_t (*size)(const void* vector);
    const void* (*data)(const void* vector);
    void* (*mutableData)(void* vector);
    // False when memory runs out.
    bool (*resize)(void* vector, size_t count);
    // Moves the vector at from into the one at into (whose elements go),
    // every element made fresh again but keeping its room (KeptRecord).
    void (*keepRoom)(void* from, void* into);
};

// Type-erased access to one member of a declared record. The step list
// (CodecStep) is compiled from these and the format; tools that fill or
// inspect records by their layout use the virtual accessors.
class IMORA_API FieldBinding
{
public:
    virtual ~FieldBinding() = default;

    Shape shape = Shape::Number;
    // Bytes of a number member or of a vector element; 0 for other shapes.
    unsigned storageWidth = 0;
    bool floating = false;
    uint32_t maxBytes = 0; // 0: no limit
    uint32_t maxCount = 0; // 0: no limit
    // A count member that receives its vector's size on unpack.
    bool sizeCount = false;

    // Where the member lives, for direct access by the step list.
    size_t offset = 0;
    // Texts and text elements held as std::wstring (UTF-8 on the wire).
    bool wide = false;
    // A byte text declared UTF-8 (Field(&T::m).Utf8()): it travels and is
    // held as the bytes received, never converted, but stands for text.
    bool utf8 = false;
    const VectorOps* vector = nullptr;
    // Record vectors: bytes of one element, where the part that travels
    // starts in it, and the layout of that part.
    size_t elemBytes = 0;
    size_t elemOffset = 0;
    const RecordLayout& (*elementLayout)() = nullptr;

    // Numbers: raw bits, low bits hold the value (floats as their bit pattern).
    virtual uint64_t number(const void* record) const = 0;
    virtual void setNumber(void* record, uint64_t raw) const = 0;
    // Strings: the bytes that go on the wire.
    virtual void text(const void* record, std::string& out) const = 0;
    virtual const std::string* rawText(const void* record) const = 0;
    virtual void setText(void* record, const char* data, size_t size) const = 0;
    // Embedded record, and elements of record vectors.
    virtual const RecordLayout* subLayout() const = 0;
    virtual void* sub(void* record) const = 0;
    virtual const void* sub(const void* record) const = 0;
    // Vectors. resize() is false when memory runs out.
    virtual size_t size(const void* record) const = 0;
    virtual bool resize(void* record, size_t count) const = 0;
    virtual void* data(void* record) const = 0;
    virtual const void* data(const void* record) const = 0;
    virtual void elemText(const void* record, size_t index, std::string& out) const = 0;
    virtual void setElemText(void* record, size_t index, const char* data, size_t size) const = 0;
    virtual void* elem(void* record, size_t index) const = 0;
    virtual const void* elem(const void* record, size_t index) const = 0;
};

class IMORA_API HeaderBinding
{
public:
    virtual ~HeaderBinding() = default;
    HeaderField field = HeaderField::Context;
    HeaderFlow flow = HeaderFlow::Both;
    // The member, for direct access: where, how wide, signed or not.
    size_t offset = 0;
    unsigned width = 0;
    bool isSigned = false;
    virtual uint64_t get(const void* record) const = 0;
    virtual void set(void* record, uint64_t value) const = 0;
};

// One field of a record's format with its member resolved, compiled once
// per layout: packing, unpacking, sizing and the dump walk these instead of
// the format text.
enum class StepOp : uint8_t
{
    Number = 1,   // a number member
    Fixed,        // a constant, dropped on receipt
    Count,        // the count before a vector: the vector's size goes out
    StrayCount,   // a count placeholder with no vector after it
    Text,         // std::string, bytes unchanged
    WideText,     // std::wstring, UTF-8 on the wire
    Record,       // an embedded record
    NumberVector, // vectors: the number step before gives their count
    TextVector,
    WideTextVector,
    RecordVector,
    Fault, // the format does not match the fields: refused here
};

enum class StepFault : uint8_t
{
    None = 0,
    Mismatch = 1,   // field index does not match letter
    NoCountBefore,  // "v" first
    BadCountLetter, // "v" after a letter that cannot count
    BadElement,     // "v" with no element letter after it
    BadLetter,      // unknown letter
};

struct CodecStep
{
    StepOp op = StepOp::Fault;
    // The format letter (a vector's element letter).
    char letter = 0;
    // Bytes on the wire of a number, a count or one number-vector element.
    uint8_t wireBytes = 0;
    // Bytes of the number member (a count's kept member; 0: none).
    uint8_t memberBytes = 0;
    // A count member set to its vector's size on receipt.
    bool sizeCount = false;
    // A count sent from a Fixed field (the dump shows its value).
    bool fixedCount = false;
    StepFault fault = StepFault::None;
    // The codec's own case for the step (BodyCodec.cpp): op, with numbers
    // split by width, so that one switch reaches a field's code.
    uint8_t codecCase = 0;
    // Fault texts: the second letter, and the 0-based field index.
    char faultLetter = 0;
    uint32_t fieldIndex = 0;
    uint32_t maxBytes = 0; // texts and text elements; 0: no limit
    uint32_t maxCount = 0; // vectors; 0: no limit
    // The member's place in the record.
    size_t offset = 0;
    // Fixed: the value sent.
    uint64_t fixed = 0;
    // Vectors, and the vector a Count counts (at vectorOffset).
    const VectorOps* vector = nullptr;
    size_t vectorOffset = 0;
    // Record: the embedded layout. Record vectors: the element layout,
    // found on use (a type may hold a vector of itself), element bytes and
    // the offset of the travelling part in an element.
    const RecordLayout* sub = nullptr;
    const RecordLayout& (*elementLayout)() = nullptr;
    size_t elemBytes = 0;
    size_t elemOffset = 0;
};

// The runtime description of one declared record.
class IMORA_API RecordLayout
{
public:
    template <class T, class... Args>
    static RecordLayout Build(const char* typeName, const char* wireName, uint32_t cmdId, const char* format,
                              Args... args);

    RecordLayout(RecordLayout&&) = default;

    uint32_t cmdId = 0;
    std::string typeName;
    std::string wireName;
    std::string format;
    size_t objectSize = 0;
    std::vector<std::unique_ptr<FieldBinding>> fields;
    std::vector<std::unique_ptr<HeaderBinding>> header;
    // The format compiled against the fields; a faulty format ends in a
    // Fault step.
    std::vector<CodecStep> steps;
    // Fewest bytes the record packs to (vectors empty, texts empty).
    size_t minBytes = 0;
    // Only numbers and texts: no counts, vectors, embedded records or
    // faults (the codec then takes a tighter road through the steps).
    bool flatSteps = false;
    // A fresh, value-initialised record of this type behind the codec's face.
    std::unique_ptr<SPacketBodyBase> create() const { return factory(*this); }
    std::unique_ptr<SPacketBodyBase> (*factory)(const RecordLayout&) = nullptr;
    // Flat records of a declaration that has only numbers, byte texts,
    // constants and header members: code made for its parts that packs
    // (unpacks) up to n records stride bytes apart at p without taking the
    // steps one by one, and says how many it did. It stops at a record it
    // leaves to the steps (no room, a limit to report, bytes short), which
    // take that one again from its start. Null otherwise.
    size_t (*packTyped)(uint8_t*& p, const uint8_t* limit, const CodecStep* steps, const char* first,
                        size_t n, size_t stride) = nullptr;
    size_t (*unpackTyped)(const uint8_t*& p, const uint8_t* end, const CodecStep* steps, char* first,
                          size_t n, size_t stride, std::string* pool) = nullptr;
    size_t (*gatherTyped)(const uint8_t* p, const uint8_t* end, const CodecStep* steps, size_t n,
                          std::string* pool, size_t room) = nullptr;
    // Byte texts in one record (for gatherTyped's pool).
    size_t typedTexts = 0;
    // The header members as plain entries, those filled from the header (In
    // and Both) apart from those put into it (Out and Both): the codec binds
    // them per packet without reaching through header's bindings. More than
    // kHeaderSlots either way leaves headerSlotted false, and the codec
    // walks header.
    struct HeaderSlot
    {
        size_t offset = 0;
        HeaderField field = HeaderField::Context;
        uint8_t width = 0;
        bool isSigned = false;
    };
    static constexpr size_t kHeaderSlots = 4;
    HeaderSlot headerIn[kHeaderSlots] = {};
    HeaderSlot headerOut[kHeaderSlots] = {};
    uint8_t headerInCount = 0;
    uint8_t headerOutCount = 0;
    bool headerSlotted = false;

private:
    RecordLayout() = default;
};

// ---------------------------------------------------------- declaration parts

template <class C, class M, class B> struct ElementsAsSpec
{
    M C::*member;
    uint32_t maxCount;
};

template <class C, class M> struct FieldSpec
{
    M C::*member;
    uint32_t maxBytes;
    uint32_t maxCount;
    bool utf8 = false;
    constexpr FieldSpec MaxBytes(uint32_t n) const { return FieldSpec{member, n, maxCount, utf8}; }
    constexpr FieldSpec MaxCount(uint32_t n) const { return FieldSpec{member, maxBytes, n, utf8}; }
    constexpr FieldSpec Utf8() const
    {
        static_assert(std::is_same<M, std::string>::value, "Utf8 takes a std::string member");
        return FieldSpec{member, maxBytes, maxCount, true};
    }
    template <class B> constexpr ElementsAsSpec<C, M, B> ElementsAs() const
    {
        return ElementsAsSpec<C, M, B>{member, maxCount};
    }
};
template <class C, class M> constexpr FieldSpec<C, M> Field(M C::*member)
{
    return FieldSpec<C, M>{member, 0, 0, false};
}

// W: the count's wire type (its width, and how the dump shows it).
template <class W> struct CountSpec
{
};
template <class W> constexpr CountSpec<W> Count()
{
    static_assert(std::is_integral<W>::value && !std::is_same<W, bool>::value && sizeof(W) <= 4,
                  "a count travels as an integer of 8 to 32 bits");
    return CountSpec<W>{};
}

// A member that travels as W rather than as its own type: a narrower
// number, or a number (vector element) the dump shows with W's sign.
template <class W, class C, class M> struct AsSpec
{
    M C::*member;
};
template <class W, class C, class M> constexpr AsSpec<W, C, M> As(M C::*member)
{
    static_assert(std::is_integral<W>::value && !std::is_same<W, bool>::value, "As takes an integer type");
    return AsSpec<W, C, M>{member};
}

template <class C, class M> struct SizeCountSpec
{
    M C::*member;
};
template <class C, class M> constexpr SizeCountSpec<C, M> Count(M C::*member)
{
    return SizeCountSpec<C, M>{member};
}

template <class V> struct FixedSpec
{
    V value;
};
template <class V> constexpr FixedSpec<V> Fixed(V value)
{
    static_assert(std::is_integral<V>::value || std::is_enum<V>::value, "Fixed takes integers");
    return FixedSpec<V>{value};
}

template <class C, class M> struct HeaderSpec
{
    M C::*member;
    HeaderField field;
    HeaderFlow flow;
};
template <class C, class M>
constexpr HeaderSpec<C, M> Header(M C::*member, HeaderField field, HeaderFlow flow)
{
    return HeaderSpec<C, M>{member, field, flow};
}

namespace detail {

// Poison overload: only a declared type finds an exact match by ADL.
void imoraLayoutOf(const void*) = delete;

template <class T, class = void> struct IsDeclared : std::false_type
{
};
template <class T>
struct IsDeclared<T, std::void_t<decltype(imoraLayoutOf(static_cast<const T*>(nullptr)))>> : std::true_type
{
};

template <class T> const RecordLayout& LayoutOf()
{
    return imoraLayoutOf(static_cast<const T*>(nullptr));
}

template <class M> struct IsVector : std::false_type
{
};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type
{
    using Elem = E;
};

template <class M>
constexpr bool IsString = std::is_same<M, std::string>::value || std::is_same<M, std::wstring>::value;

template <class M>
constexpr bool
    IsInteger = (std::is_integral<M>::value && !std::is_same<M, bool>::value) || std::is_enum<M>::value;

template <class M>
constexpr bool IsNumber = IsInteger<M> || std::is_same<M, float>::value || std::is_same<M, double>::value;

template <class M> uint64_t ToRaw(const M& v)
{
    if constexpr (std::is_same<M, float>::value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return bits;
    } else if constexpr (std::is_same<M, double>::value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return bits;
    } else if constexpr (std::is_enum<M>::value) {
        return static_cast<uint64_t>(static_cast<std::underlying_type_t<M>>(v));
    } else {
        return static_cast<uint64_t>(v);
    }
}

template <class M> void FromRaw(M& v, uint64_t raw)
{
    if constexpr (std::is_same<M, float>::value) {
        const auto bits = static_cast<uint32_t>(raw);
        std::memcpy(&v, &bits, 4);
    } else if constexpr (std::is_same<M, double>::value) {
        std::memcpy(&v, &raw, 8);
    } else if constexpr (std::is_enum<M>::value) {
        v = static_cast<M>(static_cast<std::underlying_type_t<M>>(raw));
    } else {
        v = static_cast<M>(raw);
    }
}

IMORA_API void WideToWire(const std::wstring& in, std::string& out);
IMORA_API void WireToWide(const char* data, size_t size, std::wstring& out);

template <class S> void StringOut(const S& s, std::string& out)
{
    if constexpr (std::is_same<S, std::wstring>::value) {
        WideToWire(s, out);
    } else {
        out = s;
    }
}

template <class S> void StringIn(S& s, const char* data, size_t size)
{
    if constexpr (std::is_same<S, std::wstring>::value) {
        WireToWide(data, size, s);
    } else {
        s.assign(data, size);
    }
}

template <class V> struct VectorOpsOf
{
    static size_t Size(const void* v) { return static_cast<const V*>(v)->size(); }
    static const void* Data(const void* v) { return static_cast<const V*>(v)->data(); }
    static void* MutableData(void* v) { return static_cast<V*>(v)->data(); }
    static bool Resize(void* v, size_t count)
    {
        using E = typename V::value_type;
        try {
            V& vector = *static_cast<V*>(v);
            if constexpr (std::is_class<E>::value && std::is_copy_constructible<E>::value) {
                // Copies of one value-initialised element: for a record this
                // costs less than value-initialising each in place (a block
                // clear per element before its constructor runs).
                if (count > vector.size()) {
                    const E initial{};
                    vector.resize(count, initial);
                    return true;
                }
            }
            vector.resize(count);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
    }
    static void KeepRoom(void* from, void* into)
    {
        using E = typename V::value_type;
        V& kept = *static_cast<V*>(into);
        kept.swap(*static_cast<V*>(from));
        if constexpr (std::is_move_assignable<E>::value && std::is_default_constructible<E>::value) {
            // A fresh element moved in keeps the room of the element's texts.
            for (E& e : kept) {
                e = E{};
            }
        } else {
            kept.clear();
        }
    }
    static constexpr VectorOps ops{&Size, &Data, &MutableData, &Resize, &KeepRoom};
};

// A number member's bytes, zero-extended.
inline uint64_t LoadNumber(const void* at, unsigned bytes)
{
    switch (bytes) {
    case 1:
        return *static_cast<const uint8_t*>(at);
    case 2: {
        uint16_t v = 0;
        std::memcpy(&v, at, 2);
        return v;
    }
    case 4: {
        uint32_t v = 0;
        std::memcpy(&v, at, 4);
        return v;
    }
    default: {
        uint64_t v = 0;
        std::memcpy(&v, at, 8);
        return v;
    }
    }
}

// The low bytes of raw into a number member (a float takes the bit pattern).
inline void StoreNumber(void* at, unsigned bytes, uint64_t raw)
{
    switch (bytes) {
    case 1:
        *static_cast<uint8_t*>(at) = static_cast<uint8_t>(raw);
        break;
    case 2: {
        const auto v = static_cast<uint16_t>(raw);
        std::memcpy(at, &v, 2);
        break;
    }
    case 4: {
        const auto v = static_cast<uint32_t>(raw);
        std::memcpy(at, &v, 4);
        break;
    }
    default:
        std::memcpy(at, &raw, 8);
        break;
    }
}

// Compiles layout.format against layout.fields into layout.steps (BodyCodec.cpp).
IMORA_API void CompileSteps(RecordLayout& layout);

template <class T, class C, class M> size_t OffsetIn(const T& probe, M C::*member)
{
    return static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                               reinterpret_cast<const char*>(&probe));
}

// Default answers, so each binding only fills in what its shape uses.
class BindingBase : public FieldBinding
{
public:
    uint64_t number(const void*) const override { return 0; }
    void setNumber(void*, uint64_t) const override {}
    void text(const void*, std::string& out) const override { out.clear(); }
    const std::string* rawText(const void*) const override { return nullptr; }
    void setText(void*, const char*, size_t) const override {}
    const RecordLayout* subLayout() const override { return nullptr; }
    void* sub(void*) const override { return nullptr; }
    const void* sub(const void*) const override { return nullptr; }
    size_t size(const void*) const override { return 0; }
    bool resize(void*, size_t) const override { return false; }
    void* data(void*) const override { return nullptr; }
    const void* data(const void*) const override { return nullptr; }
    void elemText(const void*, size_t, std::string& out) const override { out.clear(); }
    void setElemText(void*, size_t, const char*, size_t) const override {}
    void* elem(void*, size_t) const override { return nullptr; }
    const void* elem(const void*, size_t) const override { return nullptr; }
};

// The type whose layout a vector's record elements travel in: the element
// itself, or the base V it is declared to travel as.
template <class E, class V> using ElementView = std::conditional_t<std::is_void<V>::value, E, V>;

// One class per member type (not per record and member): the member is
// reached through its offset, so a file that declares many records
// instantiates a binding only for each distinct member type.
template <class M, class V = void> class MemberBinding final : public BindingBase
{
public:
    MemberBinding()
    {
        if constexpr (IsNumber<M>) {
            shape = Shape::Number;
            storageWidth = sizeof(M);
            floating = std::is_floating_point<M>::value;
        } else if constexpr (IsString<M>) {
            shape = Shape::String;
            wide = std::is_same<M, std::wstring>::value;
        } else if constexpr (IsVector<M>::value) {
            using E = typename IsVector<M>::Elem;
            vector = &VectorOpsOf<M>::ops;
            if constexpr (IsNumber<E>) {
                shape = Shape::NumberVector;
                storageWidth = sizeof(E);
                floating = std::is_floating_point<E>::value;
            } else if constexpr (IsString<E>) {
                shape = Shape::StringVector;
                wide = std::is_same<E, std::wstring>::value;
            } else {
                using View = ElementView<E, V>;
                static_assert(IsDeclared<View>::value, "vector elements must be declared records");
                shape = Shape::RecordVector;
                elemBytes = sizeof(E);
                elementLayout = &LayoutOf<View>;
                if constexpr (!std::is_same<View, E>::value) {
                    const E probe{};
                    elemOffset =
                        static_cast<size_t>(reinterpret_cast<const char*>(static_cast<const View*>(&probe)) -
                                            reinterpret_cast<const char*>(&probe));
                }
            }
        } else {
            static_assert(IsDeclared<M>::value, "member type has no wire form");
            shape = Shape::Record;
        }
    }

    uint64_t number(const void* r) const override
    {
        if constexpr (IsNumber<M>) {
            return ToRaw(get(r));
        } else {
            return 0;
        }
    }
    void setNumber(void* r, uint64_t raw) const override
    {
        if constexpr (IsNumber<M>) {
            FromRaw(get(r), raw);
        }
    }
    void text(const void* r, std::string& out) const override
    {
        if constexpr (IsString<M>) {
            StringOut(get(r), out);
        }
    }
    const std::string* rawText(const void* r) const override
    {
        if constexpr (std::is_same<M, std::string>::value) {
            return &get(r);
        } else {
            return nullptr;
        }
    }
    void setText(void* r, const char* data, size_t size) const override
    {
        if constexpr (IsString<M>) {
            StringIn(get(r), data, size);
        }
    }
    const RecordLayout* subLayout() const override
    {
        if constexpr (IsVector<M>::value) {
            using E = typename IsVector<M>::Elem;
            if constexpr (!IsNumber<E> && !IsString<E>) {
                return &LayoutOf<ElementView<E, V>>();
            }
            return nullptr;
        } else if constexpr (!IsNumber<M> && !IsString<M>) {
            return &LayoutOf<M>();
        } else {
            return nullptr;
        }
    }
    void* sub(void* r) const override { return &get(r); }
    const void* sub(const void* r) const override { return &get(r); }
    size_t size(const void* r) const override
    {
        if constexpr (IsVector<M>::value) {
            return get(r).size();
        } else {
            return 0;
        }
    }
    bool resize(void* r, size_t count) const override
    {
        if constexpr (IsVector<M>::value) {
            try {
                get(r).resize(count);
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            } catch (const std::length_error&) {
                return false;
            }
        } else {
            return false;
        }
    }
    void* data(void* r) const override
    {
        if constexpr (IsVector<M>::value) {
            return static_cast<void*>(get(r).data());
        } else {
            return nullptr;
        }
    }
    const void* data(const void* r) const override
    {
        if constexpr (IsVector<M>::value) {
            return static_cast<const void*>(get(r).data());
        } else {
            return nullptr;
        }
    }
    void elemText(const void* r, size_t i, std::string& out) const override
    {
        if constexpr (IsVector<M>::value) {
            if constexpr (IsString<typename IsVector<M>::Elem>) {
                StringOut(get(r)[i], out);
            }
        }
    }
    void setElemText(void* r, size_t i, const char* data, size_t size) const override
    {
        if constexpr (IsVector<M>::value) {
            if constexpr (IsString<typename IsVector<M>::Elem>) {
                StringIn(get(r)[i], data, size);
            }
        }
    }
    void* elem(void* r, size_t i) const override
    {
        if constexpr (IsVector<M>::value) {
            using View = ElementView<typename IsVector<M>::Elem, V>;
            return static_cast<void*>(static_cast<View*>(&get(r)[i]));
        } else {
            return nullptr;
        }
    }
    const void* elem(const void* r, size_t i) const override
    {
        if constexpr (IsVector<M>::value) {
            using View = ElementView<typename IsVector<M>::Elem, V>;
            return static_cast<const void*>(static_cast<const View*>(&get(r)[i]));
        } else {
            return nullptr;
        }
    }

private:
    M& get(void* r) const { return *reinterpret_cast<M*>(static_cast<char*>(r) + offset); }
    const M& get(const void* r) const
    {
        return *reinterpret_cast<const M*>(static_cast<const char*>(r) + offset);
    }
};

class FixedBinding final : public BindingBase
{
public:
    FixedBinding(uint64_t raw, unsigned width) : raw_(raw)
    {
        shape = Shape::Fixed;
        storageWidth = width;
    }
    uint64_t number(const void*) const override { return raw_; }

private:
    uint64_t raw_;
};

class CountBinding final : public BindingBase
{
public:
    CountBinding() { shape = Shape::Count; }
};

template <class M> class MemberHeaderBinding final : public HeaderBinding
{
public:
    MemberHeaderBinding(HeaderField f, HeaderFlow fl)
    {
        field = f;
        flow = fl;
        width = sizeof(M);
        if constexpr (std::is_enum<M>::value) {
            isSigned = std::is_signed<std::underlying_type_t<M>>::value;
        } else {
            isSigned = std::is_signed<M>::value;
        }
    }
    uint64_t get(const void* r) const override
    {
        return ToRaw(*reinterpret_cast<const M*>(static_cast<const char*>(r) + offset));
    }
    void set(void* r, uint64_t value) const override
    {
        FromRaw(*reinterpret_cast<M*>(static_cast<char*>(r) + offset), value);
    }
};

template <class T, class C, class M, class V = void>
std::unique_ptr<FieldBinding> MakeField(M C::*, uint32_t maxBytes, uint32_t maxCount)
{
    static_assert(std::is_base_of<C, T>::value, "member of another type");
    auto binding = std::make_unique<MemberBinding<M, V>>();
    binding->maxBytes = maxBytes;
    binding->maxCount = maxCount;
    return binding;
}

template <class T> struct Adder
{
    RecordLayout& layout;
    // A value-initialised record, to find the members' offsets in.
    const T& probe;

    template <class C, class M> void add(std::unique_ptr<FieldBinding> binding, M C::*member)
    {
        binding->offset = OffsetIn(probe, member);
        layout.fields.push_back(std::move(binding));
    }
    template <class C, class M> void operator()(M C::*member) { add(MakeField<T>(member, 0, 0), member); }
    template <class C, class M> void operator()(FieldSpec<C, M> spec)
    {
        std::unique_ptr<FieldBinding> binding = MakeField<T>(spec.member, spec.maxBytes, spec.maxCount);
        binding->utf8 = spec.utf8;
        add(std::move(binding), spec.member);
    }
    template <class C, class M, class B> void operator()(ElementsAsSpec<C, M, B> spec)
    {
        static_assert(IsVector<M>::value, "ElementsAs takes a vector of records");
        using E = typename IsVector<M>::Elem;
        static_assert(std::is_base_of<B, E>::value, "elements travel as one of their bases");
        static_assert(IsDeclared<B>::value, "the base the elements travel as must be declared");
        add(MakeField<T, C, M, B>(spec.member, 0, spec.maxCount), spec.member);
    }
    template <class W> void operator()(CountSpec<W>)
    {
        layout.fields.push_back(std::make_unique<CountBinding>());
    }
    template <class W, class C, class M> void operator()(AsSpec<W, C, M> spec)
    {
        if constexpr (IsVector<M>::value) {
            using E = typename IsVector<M>::Elem;
            static_assert(IsInteger<E> && sizeof(E) == sizeof(W),
                          "vector elements travel at their own width");
        } else {
            static_assert(IsInteger<M> && sizeof(W) <= sizeof(M), "a member travels as a type no wider");
        }
        add(MakeField<T>(spec.member, 0, 0), spec.member);
    }
    template <class C, class M> void operator()(SizeCountSpec<C, M> spec)
    {
        static_assert(IsInteger<M>, "a count member is an integer");
        auto binding = MakeField<T>(spec.member, 0, 0);
        binding->sizeCount = true;
        add(std::move(binding), spec.member);
    }
    template <class V> void operator()(FixedSpec<V> spec)
    {
        layout.fields.push_back(std::make_unique<FixedBinding>(ToRaw(spec.value), sizeof(V)));
    }
    template <class C, class M> void operator()(HeaderSpec<C, M> spec)
    {
        static_assert(std::is_base_of<C, T>::value, "member of another type");
        static_assert(IsInteger<M>, "header members are integers");
        auto binding = std::make_unique<MemberHeaderBinding<M>>(spec.field, spec.flow);
        binding->offset = OffsetIn(probe, spec.member);
        layout.header.push_back(std::move(binding));
    }
};

template <class T> std::unique_ptr<SPacketBodyBase> CreateBody(const RecordLayout& layout); // below

// ------------------------------------------------ typed code for flat records

// A member set to a received text, made at its size (BodyCodec.cpp).
IMORA_API void SetWireText(std::string& member, const char* data, size_t size);

// What the typed code takes of a declaration part: 1 a number member, 2 a
// byte text member, 3 a constant, 4 a header member (no body field); 0 one
// it leaves to the steps.
template <class A> struct TypedArg
{
    static constexpr int kind = 0;
};
template <class C, class M> struct TypedArg<M C::*>
{
    static constexpr int kind = IsNumber<M> ? 1 : std::is_same<M, std::string>::value ? 2 : 0;
    using Member = M;
};
template <class C, class M> struct TypedArg<FieldSpec<C, M>> : TypedArg<M C::*>
{
};
template <class W, class C, class M> struct TypedArg<AsSpec<W, C, M>> : TypedArg<M C::*>
{
};
template <class V> struct TypedArg<FixedSpec<V>>
{
    static constexpr int kind = 3;
};
template <class C, class M> struct TypedArg<HeaderSpec<C, M>>
{
    static constexpr int kind = 4;
};

template <class... Args>
constexpr bool AllTyped = sizeof...(Args) > 0 && ((TypedArg<Args>::kind != 0) && ...);
template <class... Args> constexpr size_t BodyFieldCount = ((TypedArg<Args>::kind != 4 ? 1u : 0u) + ... + 0u);

// One field as the steps would write it, into the room before limit.
template <class A>
__attribute__((always_inline)) inline bool PackTypedField(uint8_t*& p, const uint8_t* limit,
                                                          const CodecStep*& s, const char* rec)
{
    constexpr int kind = TypedArg<A>::kind;
    if constexpr (kind == 4) {
        return true;
    } else {
        const CodecStep& step = *s++;
        const auto room = static_cast<size_t>(limit - p);
        if constexpr (kind == 1) {
            constexpr unsigned kBytes = sizeof(typename TypedArg<A>::Member);
            const uint64_t value = LoadNumber(rec + step.offset, kBytes);
            const unsigned width = step.wireBytes;
            if (room < width) {
                return false;
            }
            if (width == kBytes) {
                StoreBE(p, value, kBytes);
            } else {
                StoreBE(p, value, width);
            }
            p += width;
        } else if constexpr (kind == 2) {
            const auto& text = *reinterpret_cast<const std::string*>(rec + step.offset);
            const size_t size = text.size();
            if ((step.maxBytes != 0 && size > step.maxBytes) || room < 5 || size > room - 5) {
                return false;
            }
            StoreBE(p, size + 1, 4);
            CopyText(p + 4, text.data(), size);
            p[4 + size] = 0;
            p += size + 5;
        } else {
            if (room < step.wireBytes) {
                return false;
            }
            StoreBE(p, step.fixed, step.wireBytes);
            p += step.wireBytes;
        }
        return true;
    }
}

// A wire text's length field at p: false when the left bytes are too few
// for it and the bytes it counts.
inline bool TypedTextBytes(const uint8_t* p, size_t left, size_t& bytes)
{
    if (left < 4) {
        return false;
    }
    bytes = static_cast<size_t>(LoadBE(p, 4));
    return bytes <= left - 4;
}

// The wire text at p, of bytes, into text; false over the step's limit.
inline bool SetTypedText(const uint8_t* p, size_t bytes, const CodecStep& step, std::string& text)
{
    const size_t size = TextBytes(p + 4, bytes);
    if (step.maxBytes != 0 && size > step.maxBytes) {
        return false;
    }
    if (size == 0) {
        text.clear();
    } else if (text.capacity() >= size) {
        text.assign(reinterpret_cast<const char*>(p + 4), size); // a kept record's room
    } else {
        SetWireText(text, reinterpret_cast<const char*>(p + 4), size);
    }
    return true;
}

// One field as the steps would read it, from the bytes before end.
template <class A>
__attribute__((always_inline)) inline bool
UnpackTypedField(const uint8_t*& p, const uint8_t* end, const CodecStep*& s, char* rec, std::string*& pool)
{
    constexpr int kind = TypedArg<A>::kind;
    if constexpr (kind == 4) {
        return true;
    } else {
        const CodecStep& step = *s++;
        const auto left = static_cast<size_t>(end - p);
        if constexpr (kind == 1) {
            constexpr unsigned kBytes = sizeof(typename TypedArg<A>::Member);
            const unsigned width = step.wireBytes;
            if (left < width) {
                return false;
            }
            StoreNumber(rec + step.offset, kBytes, width == kBytes ? LoadBE(p, kBytes) : LoadBE(p, width));
            p += width;
        } else if constexpr (kind == 2) {
            size_t bytes = 0;
            if (!TypedTextBytes(p, left, bytes)) {
                return false;
            }
            auto& text = *reinterpret_cast<std::string*>(rec + step.offset);
            if (pool != nullptr) {
                // Made from these bytes before the vector was sized.
                text = std::move(*pool++);
            } else if (!SetTypedText(p, bytes, step, text)) {
                return false;
            }
            p += 4 + bytes;
        } else {
            if (left < step.wireBytes) {
                return false;
            }
            p += step.wireBytes;
        }
        return true;
    }
}

// One field's bytes skipped, a text's made into the next of texts.
template <class A>
inline bool GatherTypedField(const uint8_t*& p, const uint8_t* end, const CodecStep*& s, std::string*& texts)
{
    constexpr int kind = TypedArg<A>::kind;
    if constexpr (kind == 4) {
        return true;
    } else {
        const CodecStep& step = *s++;
        const auto left = static_cast<size_t>(end - p);
        if constexpr (kind == 2) {
            size_t bytes = 0;
            if (!TypedTextBytes(p, left, bytes) || !SetTypedText(p, bytes, step, *texts++)) {
                return false;
            }
            p += 4 + bytes;
        } else {
            if (left < step.wireBytes) {
                return false;
            }
            p += step.wireBytes;
        }
        return true;
    }
}

// Whole records of the declaration's parts; p moves past each one done.
template <class... Args>
size_t PackTyped(uint8_t*& p, const uint8_t* limit, const CodecStep* steps, const char* first, size_t n,
                 size_t stride)
{
    uint8_t* at = p;
    size_t j = 0;
    for (; j < n; ++j) {
        const char* rec = first + j * stride;
        uint8_t* next = at;
        const CodecStep* s = steps;
        if (!(PackTypedField<Args>(next, limit, s, rec) && ...)) {
            break;
        }
        at = next;
    }
    p = at;
    return j;
}

template <class... Args>
size_t UnpackTyped(const uint8_t*& p, const uint8_t* end, const CodecStep* steps, char* first, size_t n,
                   size_t stride, std::string* pool)
{
    const uint8_t* at = p;
    size_t j = 0;
    for (; j < n; ++j) {
        char* rec = first + j * stride;
        const uint8_t* next = at;
        const CodecStep* s = steps;
        if (!(UnpackTypedField<Args>(next, end, s, rec, pool) && ...)) {
            break;
        }
        at = next;
    }
    p = at;
    return j;
}

// The texts of up to n records at p made into pool (room strings) ahead,
// so that they are allocated before the vector that will hold the records;
// how many records' texts it made (it stops at one the steps are to take).
template <class... Args>
size_t GatherTyped(const uint8_t* p, const uint8_t* end, const CodecStep* steps, size_t n, std::string* pool,
                   size_t room)
{
    constexpr size_t kTexts = ((TypedArg<Args>::kind == 2 ? 1u : 0u) + ... + 0u);
    size_t j = 0;
    for (; j < n && room >= kTexts; ++j, room -= kTexts) {
        const CodecStep* s = steps;
        std::string* texts = pool + j * kTexts;
        if (!(GatherTypedField<Args>(p, end, s, texts) && ...)) {
            break;
        }
    }
    return j;
}

// ------------------------------------------------ compile-time declaration check

enum class ArgKind : uint8_t
{
    Number,
    String,
    Record,
    NumVec,
    StrVec,
    RecVec,
    Fixed,
    Count,
    Header
};
struct ArgInfo
{
    ArgKind kind;
    unsigned width;
    bool floating;
};

template <class M> constexpr ArgInfo MemberInfo()
{
    if constexpr (IsNumber<M>) {
        return ArgInfo{ArgKind::Number, sizeof(M), std::is_floating_point<M>::value};
    } else if constexpr (IsString<M>) {
        return ArgInfo{ArgKind::String, 0, false};
    } else if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Elem;
        if constexpr (IsNumber<E>) {
            return ArgInfo{ArgKind::NumVec, sizeof(E), std::is_floating_point<E>::value};
        } else if constexpr (IsString<E>) {
            return ArgInfo{ArgKind::StrVec, 0, false};
        } else {
            return ArgInfo{ArgKind::RecVec, 0, false};
        }
    } else {
        return ArgInfo{ArgKind::Record, 0, false};
    }
}

template <class A> struct InfoOf;
template <class C, class M> struct InfoOf<M C::*>
{
    static constexpr ArgInfo value = MemberInfo<M>();
};
template <class C, class M> struct InfoOf<FieldSpec<C, M>>
{
    static constexpr ArgInfo value = MemberInfo<M>();
};
template <class C, class M, class B> struct InfoOf<ElementsAsSpec<C, M, B>>
{
    static constexpr ArgInfo value = MemberInfo<M>();
};
template <class W> struct InfoOf<CountSpec<W>>
{
    static constexpr ArgInfo value{ArgKind::Count, 0, false};
};
template <class W, class C, class M> struct InfoOf<AsSpec<W, C, M>>
{
    static constexpr ArgInfo value = MemberInfo<M>();
};
template <class C, class M> struct InfoOf<SizeCountSpec<C, M>>
{
    static constexpr ArgInfo value{ArgKind::Count, sizeof(M), false};
};
template <class V> struct InfoOf<FixedSpec<V>>
{
    static constexpr ArgInfo value{ArgKind::Fixed, sizeof(V), false};
};
template <class C, class M> struct InfoOf<HeaderSpec<C, M>>
{
    static constexpr ArgInfo value{ArgKind::Header, 0, false};
};

constexpr unsigned LetterWidth(char c)
{
    switch (c) {
    case 'B':
    case 'b':
        return 1;
    case 'H':
    case 'h':
        return 2;
    case 'W':
    case 'w':
    case 'f':
        return 4;
    case 'G':
    case 'g':
    case 'd':
        return 8;
    default:
        return 0;
    }
}
constexpr bool IsCountLetter(char c)
{
    return LetterWidth(c) != 0 && LetterWidth(c) <= 4 && c != 'f';
}
constexpr bool IsFloatLetter(char c)
{
    return c == 'f' || c == 'd';
}

// Called only when a declaration is wrong: the compiler names the fault.
void declaration_has_fewer_fields_than_its_format();
void declaration_has_more_fields_than_its_format();
void field_does_not_match_its_number_letter();
void field_does_not_match_its_string_letter();
void field_does_not_match_its_record_letter();
void field_does_not_match_its_vector_letter();
void vector_without_count_letter_before_it();
void count_placeholder_not_before_a_vector();
void unknown_letter_in_format();

template <size_t N> constexpr bool CheckFormat(const char* format, const ArgInfo (&infos)[N], size_t count)
{
    size_t a = 0;
    auto next = [&](size_t& index) -> bool {
        while (index < count && infos[index].kind == ArgKind::Header) {
            ++index;
        }
        return index < count;
    };
    for (size_t i = 0; format[i] != '\0'; ++i) {
        const char c = format[i];
        if (!next(a)) {
            declaration_has_fewer_fields_than_its_format();
            return false;
        }
        const ArgInfo info = infos[a++];
        if (LetterWidth(c) != 0) {
            const bool beforeVector = format[i + 1] == 'v';
            if (info.kind == ArgKind::Count) {
                if (!beforeVector || !IsCountLetter(c)) {
                    count_placeholder_not_before_a_vector();
                    return false;
                }
                if (info.width != 0 && info.width < LetterWidth(c)) {
                    field_does_not_match_its_number_letter();
                    return false;
                }
            } else if (info.kind == ArgKind::Fixed) {
                if (info.width < LetterWidth(c) || IsFloatLetter(c)) {
                    field_does_not_match_its_number_letter();
                    return false;
                }
            } else if (info.kind != ArgKind::Number || info.floating != IsFloatLetter(c) ||
                       info.width < LetterWidth(c) || (info.floating && info.width != LetterWidth(c))) {
                field_does_not_match_its_number_letter();
                return false;
            }
        } else if (c == 's' || c == 'S') {
            if (info.kind != ArgKind::String) {
                field_does_not_match_its_string_letter();
                return false;
            }
        } else if (c == 'x') {
            if (info.kind != ArgKind::Record) {
                field_does_not_match_its_record_letter();
                return false;
            }
        } else if (c == 'v') {
            const char e = format[i + 1];
            if (i == 0 || !IsCountLetter(format[i - 1])) {
                vector_without_count_letter_before_it();
                return false;
            }
            const bool ok = (LetterWidth(e) != 0 && info.kind == ArgKind::NumVec &&
                             info.width == LetterWidth(e) && info.floating == IsFloatLetter(e)) ||
                            ((e == 's' || e == 'S') && info.kind == ArgKind::StrVec) ||
                            (e == 'x' && info.kind == ArgKind::RecVec);
            if (!ok) {
                field_does_not_match_its_vector_letter();
                return false;
            }
            ++i;
        } else {
            unknown_letter_in_format();
            return false;
        }
    }
    if (next(a)) {
        declaration_has_more_fields_than_its_format();
        return false;
    }
    return true;
}

template <class... Args> constexpr bool CheckDeclaration(const char* format, Args...)
{
    constexpr size_t n = sizeof...(Args);
    const ArgInfo infos[n + 1] = {InfoOf<Args>::value..., ArgInfo{ArgKind::Header, 0, false}};
    return CheckFormat(format, infos, n);
}

// ------------------------------------------------ the format from the fields

// A number's letter: its width, upper case for unsigned and lower case for
// signed (how the dump shows it).
template <class N> constexpr char NumberLetter(bool shownSigned)
{
    if constexpr (std::is_enum<N>::value) {
        return NumberLetter<std::underlying_type_t<N>>(shownSigned);
    } else if constexpr (std::is_same<N, float>::value) {
        return 'f';
    } else if constexpr (std::is_same<N, double>::value) {
        return 'd';
    } else {
        constexpr char kUpper = sizeof(N) == 1 ? 'B' : sizeof(N) == 2 ? 'H' : sizeof(N) == 4 ? 'W' : 'G';
        return shownSigned ? static_cast<char>(kUpper - 'A' + 'a') : kUpper;
    }
}

// The letters of one declaration part. A member's number is shown
// unsigned; a part that names its wire type (As, Count, Fixed) is shown
// with that type's sign.
struct Letters
{
    char text[2] = {0, 0};
    size_t size = 0;
};
constexpr Letters One(char a)
{
    return Letters{{a, 0}, 1};
}
constexpr Letters Two(char a, char b)
{
    return Letters{{a, b}, 2};
}

template <class E> constexpr char ElementLetter()
{
    if constexpr (IsNumber<E>) {
        return NumberLetter<E>(false);
    } else if constexpr (IsString<E>) {
        return 's';
    } else {
        return 'x';
    }
}
template <class M> constexpr Letters MemberLetters()
{
    if constexpr (IsNumber<M>) {
        return One(NumberLetter<M>(false));
    } else if constexpr (IsString<M>) {
        return One('s');
    } else if constexpr (IsVector<M>::value) {
        return Two('v', ElementLetter<typename IsVector<M>::Elem>());
    } else {
        return One('x');
    }
}

template <class A> struct PartLetters;
template <class C, class M> struct PartLetters<M C::*>
{
    static constexpr Letters value = MemberLetters<M>();
};
template <class C, class M> struct PartLetters<FieldSpec<C, M>>
{
    static constexpr Letters value = MemberLetters<M>();
};
template <class C, class M, class B> struct PartLetters<ElementsAsSpec<C, M, B>>
{
    static constexpr Letters value = MemberLetters<M>();
};
template <class W> struct PartLetters<CountSpec<W>>
{
    static constexpr Letters value = One(NumberLetter<W>(std::is_signed<W>::value));
};
template <class C, class M> struct PartLetters<SizeCountSpec<C, M>>
{
    static constexpr Letters value = One(NumberLetter<M>(false));
};
template <class V> struct PartLetters<FixedSpec<V>>
{
    static constexpr Letters value = One(NumberLetter<V>(std::is_signed<V>::value));
};
template <class W, class C, class M> struct PartLetters<AsSpec<W, C, M>>
{
    static constexpr char kLetter = NumberLetter<W>(std::is_signed<W>::value);
    static constexpr Letters value = IsVector<M>::value ? Two('v', kLetter) : One(kLetter);
};
template <class C, class M> struct PartLetters<HeaderSpec<C, M>>
{
    static constexpr Letters value{};
};

template <class... Args> struct DerivedFormat
{
    static constexpr size_t kSize = (PartLetters<Args>::value.size + ... + 0);
    struct Text
    {
        char chars[kSize + 1] = {};
    };
    static constexpr Text Make()
    {
        Text out{};
        size_t at = 0;
        const Letters parts[] = {PartLetters<Args>::value..., Letters{}};
        for (const Letters& part : parts) {
            for (size_t i = 0; i < part.size; ++i) {
                out.chars[at++] = part.text[i];
            }
        }
        return out;
    }
    static constexpr Text text = Make();
};
// The body format of a declaration, made from its parts' types.
template <class... Args> constexpr const char* FormatOf(Args...)
{
    return DerivedFormat<Args...>::text.chars;
}

constexpr bool SameText(const char* a, const char* b)
{
    size_t i = 0;
    for (; a[i] != '\0' && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

} // namespace detail

template <class T> const RecordLayout& LayoutOf()
{
    return detail::LayoutOf<T>();
}

// A command id that record shape T travels under: its declared one, or a
// second one named with IMORA_SECOND_ID next to the declaration. Typed, so
// that an id can only go with the shape that is sent under it.
// Only IdOf and IMORA_SECOND_ID make one.
template <class T> class CmdId;
template <class T> constexpr CmdId<T> IdOf();
namespace detail {
template <class T> constexpr CmdId<T> SecondId(uint32_t value);
}

template <class T> class CmdId
{
public:
    uint32_t value = 0;

private:
    constexpr explicit CmdId(uint32_t id) : value(id) {}
    friend constexpr CmdId IdOf<T>();
    friend constexpr CmdId detail::SecondId<T>(uint32_t);
};

// The command id of T's declaration, at compile time.
template <class T> constexpr CmdId<T> IdOf()
{
    return CmdId<T>(imoraCmdIdOf(static_cast<const T*>(nullptr)));
}

namespace detail {
template <class T> constexpr CmdId<T> SecondId(uint32_t value)
{
    return CmdId<T>(value);
}
} // namespace detail

// One command of a table: its id and the shape that travels under it.
struct CommandShape
{
    uint32_t cmdId = 0;
    const RecordLayout* record = nullptr;
};
template <class T> CommandShape ShapeOf(CmdId<T> cmdId = IdOf<T>())
{
    return CommandShape{cmdId.value, &LayoutOf<T>()};
}

template <class T, class... Args>
RecordLayout RecordLayout::Build(const char* typeName, const char* wireName, uint32_t cmdId,
                                 const char* format, Args... args)
{
    RecordLayout layout;
    layout.cmdId = cmdId;
    layout.typeName = typeName;
    layout.wireName = wireName;
    layout.format = format;
    layout.objectSize = sizeof(T);
    layout.factory = &detail::CreateBody<T>;
    {
        const T probe{};
        detail::Adder<T> add{layout, probe};
        (add(args), ...);
        (void)add;
    }
    detail::CompileSteps(layout);
    if constexpr (detail::AllTyped<Args...>) {
        if (layout.flatSteps && layout.steps.size() == detail::BodyFieldCount<Args...>) {
            layout.packTyped = &detail::PackTyped<Args...>;
            layout.unpackTyped = &detail::UnpackTyped<Args...>;
            layout.gatherTyped = &detail::GatherTyped<Args...>;
            layout.typedTexts = ((detail::TypedArg<Args>::kind == 2 ? 1u : 0u) + ... + 0u);
        }
    }
    return layout;
}

} // namespace imora

// The codec's face of one record: its layout and the object the layout
// describes. Records travel through SPacket as one of these.
class IMORA_API SPacketBodyBase
{
public:
    virtual ~SPacketBodyBase() = default;

    uint32_t get_cmd_id() const { return cmdId_; }
    const char* get_format() const { return layout_->format.c_str(); }
    int32_t get_size() const { return static_cast<int32_t>(layout_->objectSize); }
    virtual void* get_body() = 0;
    virtual const void* get_body() const = 0;
    const imora::RecordLayout& layout() const { return *layout_; }

protected:
    explicit SPacketBodyBase(const imora::RecordLayout& layout) : layout_(&layout), cmdId_(layout.cmdId) {}
    // A record sent under another command id than its declaration's, where
    // one record shape serves several commands.
    SPacketBodyBase(const imora::RecordLayout& layout, uint32_t cmdId) : layout_(&layout), cmdId_(cmdId) {}

private:
    const imora::RecordLayout* layout_;
    uint32_t cmdId_;
};

namespace imora {

// Owns a value-initialised (zero-filled, then constructed) record.
template <class T> class RecordBody final : public SPacketBodyBase
{
public:
    RecordBody() : SPacketBodyBase(LayoutOf<T>()) {}
    explicit RecordBody(const RecordLayout& layout) : SPacketBodyBase(layout) {}
    void* get_body() override { return &record; }
    const void* get_body() const override { return &record; }
    T record{};
};

// Refers to a record the caller keeps; packing only reads through it.
template <class T> class RecordRef final : public SPacketBodyBase
{
public:
    explicit RecordRef(const T& record) : SPacketBodyBase(LayoutOf<T>()), record_(const_cast<T*>(&record)) {}
    explicit RecordRef(T& record) : SPacketBodyBase(LayoutOf<T>()), record_(&record) {}
    // Packed under a second id of the shape instead of the declared one.
    RecordRef(const T& record, CmdId<T> cmdId)
        : SPacketBodyBase(LayoutOf<T>(), cmdId.value), record_(const_cast<T*>(&record))
    {
    }
    void* get_body() override { return record_; }
    const void* get_body() const override { return record_; }

private:
    T* record_;
};

namespace detail {
template <class T> std::unique_ptr<SPacketBodyBase> CreateBody(const RecordLayout& layout)
{
    return std::unique_ptr<SPacketBodyBase>(new (std::nothrow) RecordBody<T>(layout));
}
} // namespace detail

} // namespace imora

// Declares the wire form of Type (see the top of this file). The layout
// function is a template so that only a file that uses the record compiles
// its layout code; as an inline function, every file that included the
// declarations compiled the codec of every record in them.
#define IMORA_RECORD(Type, WireName, CmdId, ...)                                                             \
    constexpr uint32_t imoraCmdIdOf(const Type*)                                                             \
    {                                                                                                        \
        return CmdId;                                                                                        \
    }                                                                                                        \
    template <class = void> const ::imora::RecordLayout& imoraLayoutOf(const Type*)                          \
    {                                                                                                        \
        static const ::imora::RecordLayout layout = ::imora::RecordLayout::Build<Type>(                      \
            #Type, WireName, CmdId, ::imora::detail::FormatOf(__VA_ARGS__) __VA_OPT__(, ) __VA_ARGS__);      \
        return layout;                                                                                       \
    }                                                                                                        \
    static_assert(::imora::detail::CheckDeclaration(::imora::detail::FormatOf(__VA_ARGS__) __VA_OPT__(, )    \
                                                        __VA_ARGS__),                                        \
                  "the fields of " #Type " do not make a wire format")

// A received record's sender, from the packet header: never sent from the
// record, and on receipt the packet's sender whatever the body says.
#define IMORA_SENDER(T) ::imora::Header(&T::senderId, ::imora::HeaderField::Sender, ::imora::HeaderFlow::In)

// Names a second command id under which the declared shape Type travels
// (a reply or notice that shares another command's shape). Use it next to
// Type's declaration, in the namespace where the name is to live.
#define IMORA_SECOND_ID(Type, Name, Id)                                                                      \
    inline constexpr ::imora::CmdId<Type> Name = ::imora::detail::SecondId<Type>(Id)
