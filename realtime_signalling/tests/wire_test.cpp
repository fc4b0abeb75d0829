// The message set on the wire: the encodings the server side relies on, the
// envelope's parse rules, the completeness of the bodies, and the frame
// cutter's handling of what a peer may send.
#include "StrellFrame.h"
#include "TestBytes.h"
#include "lbs.pb.h"
#include "mcs.pb.h"
#include "sap.pb.h"
#include "strell.pb.h"
#include "sts.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

using strelltest::Hex;
using strelltest::NewMessage;
using strelltest::ToHex;

namespace {

// Writes the message without the check for required fields. SerializeAsString expects an
// initialized message and aborts on an incomplete one in debug builds, so the incomplete messages
// of the later tests go through here.
std::string Partial(const google::protobuf::Message& message)
{
    std::string bytes;
    EXPECT_TRUE(message.SerializePartialToString(&bytes));
    return bytes;
}

// The expected bytes are spelled out by hand, because a round trip through the same library would
// not notice a changed field number or a switch to packed lists.
TEST(StrellWireFixtures, BodiesEncodeAsThePeerExpects)
{
    // An empty ip that has been set is still written, as 0A 00. The two types follow unpacked,
    // each with its own tag 10; a packed list would read 12 02 01 02.
    MediaAccessRequest access;
    access.set_ip("");
    access.add_types(AUDIO);
    access.add_types(VIDEO);
    EXPECT_EQ(ToHex(access.SerializeAsString()), "0A 00 10 01 10 02");

    // Role 0 goes out as 08 00 because it was set, not because of its value. The access entry is
    // field 2 with a length of 4: 08 05 for the id, 10 02 for the type.
    JoinSessionRequest join;
    join.set_role(0);
    Access* video = join.add_accesslist();
    video->set_accessid(5);
    video->set_type(VIDEO);
    EXPECT_EQ(ToHex(join.SerializeAsString()), "08 00 12 04 08 05 10 02");

    PublishStream publish;
    publish.add_streamtypes(1);
    publish.add_streamtypes(2);
    EXPECT_EQ(ToHex(publish.SerializeAsString()), "08 01 08 02");

    JoinXSessionRequest xjoin;
    xjoin.add_streamtypes(1);
    xjoin.add_streamtypes(2);
    xjoin.set_ip("");
    EXPECT_EQ(ToHex(xjoin.SerializeAsString()), "08 01 08 02 12 00");

    StatsRequest stats;
    stats.set_type(1);
    stats.set_uid("u");
    stats.set_json("{}");
    // 1700000000123 needs 41 bits, so six varint bytes of seven bits each. With its tag the field
    // takes the last seven bytes, which puts the tag 0x20 (field 4, varint) at size - 7.
    stats.set_time(1700000000123);
    const std::string statsBytes = stats.SerializeAsString();
    // Field 4 (time) ends it; no field 10 when entries are empty.
    EXPECT_EQ(static_cast<unsigned char>(statsBytes[statsBytes.size() - 7]), 0x20);

    BOT100Action list;
    list.set_action("list");
    EXPECT_EQ(ToHex(list.SerializeAsString()), "0A 04 6C 69 73 74");
}

// The protobuf parser takes a repeated number in either form, whichever one the schema writes. A
// list that arrives packed leaves again unpacked, so the bytes may differ while the message is the
// same.
TEST(StrellWireFixtures, PackedListsDecodeToTheSameMessage)
{
    MediaAccessRequest access;
    ASSERT_TRUE(access.ParseFromString(Hex("0A 00 12 02 01 02")));
    ASSERT_EQ(access.types_size(), 2);
    EXPECT_EQ(access.types(0), AUDIO);
    EXPECT_EQ(access.types(1), VIDEO);

    PublishStream publish;
    ASSERT_TRUE(publish.ParseFromString(Hex("0A 02 01 02")));
    EXPECT_EQ(ToHex(publish.SerializeAsString()), "08 01 08 02");

    // Packed and unpacked elements mixed still append in order.
    PublishStream mixed;
    // One unpacked element 3, then a packed run of 1 and 2, gives the list 3, 1, 2. Element 0
    // being 3 shows that the packed run did not replace what came before it.
    ASSERT_TRUE(mixed.ParseFromString(Hex("08 03 0A 02 01 02")));
    ASSERT_EQ(mixed.streamtypes_size(), 3);
    EXPECT_EQ(mixed.streamtypes(0), 3);
}

// Fills every field of a message with a value of its type (enums with their
// last value, lists with two elements), nested messages included.
void Fill(google::protobuf::Message& message, int depth)
{
    using google::protobuf::FieldDescriptor;
    // Descriptor and reflection let one function fill any message type, so a new field of a
    // handled type is covered without a change here.
    const google::protobuf::Descriptor* descriptor = message.GetDescriptor();
    const google::protobuf::Reflection* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        // Two elements in a list show that neither is lost and that their order holds; one element
        // could not tell a list from a single field.
        const int count = field->is_repeated() ? 2 : 1;
        for (int n = 0; n < count; ++n) {
            // The value depends on field number and element, so swapped fields or elements show
            // up: field 3 gives 30 and 31.
            const int value = field->number() * 10 + n;
            switch (field->cpp_type()) {
            case FieldDescriptor::CPPTYPE_INT32:
                // Negative numbers take the longest int32 encoding, as they are sign-extended to
                // ten bytes.
                field->is_repeated() ? reflection->AddInt32(&message, field, -value)
                                     : reflection->SetInt32(&message, field, -value);
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                // These values do not fit in 32 bits, so a field narrowed on the way would come
                // back changed. List elements are 1 << 32 and 1 << 33.
                field->is_repeated() ? reflection->AddInt64(&message, field, int64_t(1) << (32 + n))
                                     : reflection->SetInt64(&message, field, int64_t(1) << 40);
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                reflection->SetBool(&message, field, true);
                break;
            case FieldDescriptor::CPPTYPE_ENUM: {
                // The value is taken by its place in the enum, not by number, so it is a declared
                // one. A number the enum lacks would be moved to the unknown fields when parsed.
                const auto* last = field->enum_type()->value(field->enum_type()->value_count() - 1);
                field->is_repeated() ? reflection->AddEnum(&message, field, last)
                                     : reflection->SetEnum(&message, field, last);
                break;
            }
            case FieldDescriptor::CPPTYPE_STRING: {
                // The text ends in a zero byte and 0xFF, so it is neither a plain C string nor
                // valid UTF-8. The length 2 is needed, since construction from a bare literal
                // would stop at the zero.
                const std::string text = field->name() + std::to_string(n) + std::string("\0\xff", 2);
                field->is_repeated() ? reflection->AddString(&message, field, text)
                                     : reflection->SetString(&message, field, text);
                break;
            }
            case FieldDescriptor::CPPTYPE_MESSAGE:
                // The depth limit ends the recursion for a message type that contains itself.
                // Levels 0 to 3 fill their sub-messages; at level 4 message fields stay unset, and
                // a required one there would fail the caller's IsInitialized check.
                if (depth < 4) {
                    // AddMessage and MutableMessage both create the sub-message inside its parent,
                    // which keeps ownership. It thereby counts as present even if it has no
                    // fields.
                    Fill(field->is_repeated() ? *reflection->AddMessage(&message, field)
                                              : *reflection->MutableMessage(&message, field),
                         depth + 1);
                }
                break;
            default:
                // A field of another type, such as a double or an unsigned number, fails the test
                // instead of staying unfilled unnoticed.
                ADD_FAILURE() << "unexpected field type in " << field->full_name();
            }
        }
    }
}

// Appends the message's own name, then those of its nested types, parents first. Full names carry
// the outer type, as in "SessionUpdate.StreamTrack", which is the form NewMessage is given.
void CollectMessages(const google::protobuf::Descriptor* descriptor, std::vector<std::string>& out)
{
    out.push_back(descriptor->full_name());
    for (int i = 0; i < descriptor->nested_type_count(); ++i) {
        CollectMessages(descriptor->nested_type(i), out);
    }
}

TEST(StrellWireMessages, EveryMessageOfTheFiveFilesRoundTrips)
{
    const char* files[] = {"strell.proto", "lbs.proto", "mcs.proto", "sap.proto", "sts.proto"};
    // Parallel to files and counting nested types too. A message added to or dropped from a schema
    // has to be entered here and in the total at the end.
    const int expectedCounts[] = {6, 4, 35, 2, 1};
    int checked = 0;
    for (int f = 0; f < 5; ++f) {
        const google::protobuf::FileDescriptor* file =
            google::protobuf::DescriptorPool::generated_pool()->FindFileByName(files[f]);
        ASSERT_NE(file, nullptr) << files[f];
        // Without a package the full names have no prefix, which lets the tests name a type simply
        // as "LbsResponse".
        EXPECT_TRUE(file->package().empty()) << files[f];
        std::vector<std::string> names;
        for (int i = 0; i < file->message_type_count(); ++i) {
            CollectMessages(file->message_type(i), names);
        }
        EXPECT_EQ(static_cast<int>(names.size()), expectedCounts[f]) << files[f];
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            auto filled = NewMessage(name);
            ASSERT_NE(filled, nullptr);
            Fill(*filled, 0);
            // Checked before serializing, so that a required field Fill left out is reported as
            // such and not as a parse failure further down.
            ASSERT_TRUE(filled->IsInitialized());
            const std::string bytes = filled->SerializeAsString();
            auto decoded = NewMessage(name);
            ASSERT_TRUE(decoded->ParseFromString(bytes));
            // Comparing the bytes covers all fields at once, nested ones included, without a
            // comparison per type.
            EXPECT_EQ(decoded->SerializeAsString(), bytes);
            // A field or enum value the parser did not recognise would still be written back and
            // pass the byte comparison; it shows up here instead.
            EXPECT_EQ(decoded->GetReflection()->GetUnknownFields(*decoded).field_count(), 0);
            ++checked;
        }
    }
    // 6 + 4 + 35 + 2 + 1 = 48, so no message was passed over.
    EXPECT_EQ(checked, 48);
}

// A complete envelope: type REQUEST, method KA, seq 0, empty from and to.
const char* kMinimal = "10 01 20 09 28 00 32 00 3A 00";

// One input and whether ParseFromString takes it. The refusal may come from broken bytes or from a
// missing required field; the parser returns false for both.
struct EnvelopeCase
{
    const char* name;
    std::string bytes;
    bool parses;
};

TEST(StrellWireEnvelope, ParseRulesOfTheEnvelope)
{
    // Cases built by appending to these bytes have the required fields already, so a refusal can
    // only come from what was appended.
    const std::string minimal = Hex(kMinimal);
    // "method 14" and "type 3" are well-formed varints. Proto2 puts an undeclared enum number
    // among the unknown fields, so the required field counts as missing and the envelope is
    // refused. A header or route that lacks a required field of its own spoils the envelope in the
    // same way. The long varint has eleven bytes where ten are the limit.
    const EnvelopeCase cases[] = {
        {"all required, nothing optional", minimal, true},
        {"no seq", Hex("10 01 20 09 32 00 3A 00"), false},
        {"no from", Hex("10 01 20 09 28 00 3A 00"), false},
        {"method 14", Hex("10 01 20 0E 28 00 32 00 3A 00"), false},
        {"type 3", Hex("10 03 20 09 28 00 32 00 3A 00"), false},
        {"header without value", minimal + Hex("72 03 0A 01 61"), false},
        {"header with name and value", minimal + Hex("72 06 0A 01 61 12 01 62"), true},
        {"route without port", minimal + Hex("62 02 08 01"), false},
        {"truncated varint", Hex("10 01 20 09 28 80"), false},
        {"length beyond the end", Hex("10 01 20 09 28 00 32 05 00"), false},
        {"tag 0 inside", minimal + Hex("00"), false},
        {"varint of 11 bytes", Hex("10 01 20 09 28 FF FF FF FF FF FF FF FF FF FF 01 32 00 3A 00"), false},
        {"any bytes in a text", minimal + Hex("42 02 FF 00"), true},
    };
    for (const EnvelopeCase& c : cases) {
        StrellMessage envelope;
        EXPECT_EQ(envelope.ParseFromString(c.bytes), c.parses) << c.name;
    }
}

// Unlike type and method, the code is a plain number: a value nobody declared must neither spoil
// the envelope nor get lost.
TEST(StrellWireEnvelope, CodesAreKeptWhateverTheirValue)
{
    for (const int code : {4, 5, 100, 12345, -1}) {
        StrellMessage envelope;
        // Starting from the minimal bytes supplies the required fields, without which the decode
        // below would be refused.
        ASSERT_TRUE(envelope.ParseFromString(Hex(kMinimal)));
        envelope.set_code(code);
        const std::string bytes = envelope.SerializeAsString();
        if (code == -1) {
            // Sign-extended: the tag and ten bytes.
            EXPECT_NE(ToHex(bytes).find("18 FF FF FF FF FF FF FF FF FF 01"), std::string::npos);
        }
        StrellMessage decoded;
        ASSERT_TRUE(decoded.ParseFromString(bytes)) << code;
        EXPECT_TRUE(decoded.has_code());
        EXPECT_EQ(decoded.code(), code);
    }
}

TEST(StrellWireEnvelope, UnknownFieldsAndOrderSurviveARoundTrip)
{
    // body (15) then an unknown field 16 with the value 7.
    const std::string bytes = Hex(kMinimal) + Hex("7A 00 80 01 07");
    StrellMessage envelope;
    ASSERT_TRUE(envelope.ParseFromString(bytes));
    EXPECT_TRUE(envelope.has_body());
    EXPECT_EQ(envelope.GetReflection()->GetUnknownFields(envelope).field_count(), 1);
    // Unknown fields are written after the known ones. Here the bytes come out identical because
    // 16 is also the highest number.
    EXPECT_EQ(envelope.SerializeAsString(), bytes);

    // Field order on the wire follows the numbers, lists keep their order.
    StrellMessage ordered;
    // The fields are set from the highest number to the lowest, so the order checked below cannot
    // come from the order of the calls.
    ordered.set_body("B");
    ordered.add_others()->set_name("h");
    ordered.mutable_others(0)->set_value("v");
    ordered.add_vias()->set_index(2);
    ordered.mutable_vias(0)->set_port(2);
    ordered.add_routes()->set_index(1);
    ordered.mutable_routes(0)->set_port(1);
    ordered.set_version(3);
    const std::string wire = ToHex(Partial(ordered));
    // rfind with position 0 can match only at the start, so this says that the text begins with
    // version, field 1.
    EXPECT_EQ(wire.rfind("08 03", 0), 0u);
    // 62, 6A and 72 are the tags of fields 12, 13 and 14. The lengths are part of the search text:
    // four bytes for index and port, six for a one-letter name and value.
    EXPECT_LT(wire.find("62 04"), wire.find("6A 04"));
    EXPECT_LT(wire.find("6A 04"), wire.find("72 06"));
    // "7A 01 42" is eight characters with its spaces, hence the cut at size - 8: body, field 15,
    // holding "B".
    EXPECT_EQ(wire.substr(wire.size() - 8), "7A 01 42");

    // An envelope written without seq goes out, and its bytes do not parse.
    StrellMessage noSeq;
    ASSERT_TRUE(noSeq.ParseFromString(Hex(kMinimal)));
    noSeq.clear_seq();
    StrellMessage back;
    EXPECT_FALSE(back.ParseFromString(Partial(noSeq)));
}

// The type is a full message name for NewMessage, and the bytes are hex text, so that a failure
// can print both as they stand in the table.
struct BodyCase
{
    const char* type;
    const char* hex;
    bool decodes;
};

// Bodies a server may send, decoded the way the holders do (complete or
// not at all).
TEST(StrellWireBodies, CompletenessOfTheBodies)
{
    // A body is refused when a required field is absent at any depth. "0A 05 0A 01 61 10 50" is an
    // address with ip "a" and port 80 and decodes; cut down to the ip, it takes the whole
    // LbsResponse with it. An enum number out of range has the same effect: type 3 of
    // PublisherUpdate decodes, type 4 leaves the required type unset.
    const BodyCase cases[] = {
        {"LbsResponse", "", true},
        {"LbsResponse", "0A 03 0A 01 61", false},         // address without port
        {"LbsResponse", "0A 05 0A 01 61 10 50", true},    // address with ip and port
        {"LbsResponse", "1A 05 12 01 61 18 01", false},   // probe address without label
        {"LbsResponse", "1A 06 0A 00 12 00 18 01", true}, // empty label is present
        {"LbsResponse", "12 03 0A 01 6B", false},         // entry without value
        {"RegResponse", "", true},
        {"RegResponse", "10 7B 32 03 0A 01 6B", false}, // configs entry without value
        {"VideoVGA", "08 01", false},
        {"VideoVGA", "08 01 10 02", true},
        {"BOT100Action", "", false},
        {"BOT100Action", "0A 01 61", true},
        {"BOT100Notify", "0A 01 61", false}, // without cause
        {"BOT100Notify", "0A 01 61 12 00", true},
        {"XSessionMessage", "08 01 12 00", true}, // empty content is present
        {"XSessionMessage", "08 01", false},
        {"PublisherUpdate", "10 04", false}, // type 4
        {"PublisherUpdate", "10 03", true},
        {"PublisherUpdate", "0A 02 0A 00 10 01", true},        // publisher with key, type ADD
        {"PublisherUpdate", "0A 04 0A 00 12 00 10 01", false}, // stream without type
        {"PublisherUpdate", "0A 00 10 01", false},             // publisher without key
        {"JoinSessionResponse", "", true},
        {"MediaAccessResponse", "0A 0C 0A 04 08 01 10 05 12 00 1A 00 20 01", false}, // access type 5
        {"MediaAccessResponse", "0A 0C 0A 04 08 01 10 03 12 00 1A 00 20 01", true},  // AUDIO_VIDEO
        {"MediaAccessInfo", "0A 04 08 01 10 01 12 00 1A 00 20 01 30 09", true},      // field 6 kept
        {"SessionUpdate.StreamTrack", "10 01", true},
        {"RemoteStream", "10 01", false},
        {"SessionUpdate", "08 01 10 02", true},
        {"SessionUpdate", "08 01 10 05", false},
        {"SessionUpdate", "08 01 10 01 22 02 0A 00", false}, // stream without key
        {"XSessionCallConfig", "08 01 10 02 18 01", false},
        {"XSessionCallConfig", "08 01 10 02 18 01 20 00", true},
        {"XSessionMediaConfig", "", true},
        {"XSessionMediaConfig", "12 02 08 01", false}, // audio without maxBitrate
        {"JoinXSessionRequest", "08 01", false},
        {"PublisherInfo", "12 01 01", false},
        {"XSessionAckBody", "0A 02 08 01", false},
        {"XSessionAckBody", "0A 04 08 01 10 02", true},
    };
    for (const BodyCase& c : cases) {
        auto message = NewMessage(c.type);
        // A misspelt type name stops here, before the null pointer is used.
        ASSERT_NE(message, nullptr) << c.type;
        EXPECT_EQ(message->ParseFromString(Hex(c.hex)), c.decodes) << c.type << " [" << c.hex << "]";
    }

    MediaAccessInfo withSix;
    // 30 09 is field 6 with the value 9. The table shows that such a body decodes; this shows that
    // the field is also written back.
    const std::string sixBytes = Hex("0A 04 08 01 10 01 12 00 1A 00 20 01 30 09");
    ASSERT_TRUE(withSix.ParseFromString(sixBytes));
    EXPECT_EQ(withSix.SerializeAsString(), sixBytes);
}

TEST(StrellWireBodies, ExtendedSessionResponses)
{
    // A stream without coreId decodes and reads 0.
    StreamInfo stream;
    stream.set_accessid(1);
    stream.set_streamtype(1);
    stream.set_auth("a");
    stream.set_ip("127.0.0.1");
    stream.set_port(9000);
    stream.set_mediaid(3);
    stream.set_sessionid(4);
    StreamInfo decoded;
    // The parse succeeding shows that coreId is optional. Since a missing one reads 0, has_coreid
    // is what tells it from a 0 that was sent.
    ASSERT_TRUE(decoded.ParseFromString(stream.SerializeAsString()));
    EXPECT_FALSE(decoded.has_coreid());
    EXPECT_EQ(decoded.coreid(), 0);

    // One camera configuration without `enable` spoils the whole response.
    JoinXSessionResponse response;
    *response.add_streams() = stream;
    // The mutable calls create both the media and the camera configuration. With everything but
    // `enable` set, the refusal below can have no other cause.
    XSessionVideoConfig* camera = response.mutable_mediaconfig()->mutable_cameraconfig();
    camera->set_minbitrate(1);
    camera->set_maxbitrate(2);
    camera->set_startbitrate(1);
    camera->set_targetbitrate(1);
    camera->set_width(640);
    camera->set_height(480);
    camera->set_qp(30);
    camera->set_maxframerate(15);
    // False still counts as present once set; the check for required fields asks for presence, not
    // for a value.
    camera->set_enforceminbitrate(false);
    JoinXSessionResponse back;
    EXPECT_FALSE(back.ParseFromString(Partial(response)));
    camera->set_enable(true);
    EXPECT_TRUE(back.ParseFromString(Partial(response)));
    // Back was already used for the refused parse. ParseFromString clears the message first, so
    // there is one stream and not two.
    EXPECT_EQ(back.streams_size(), 1);
}

// Holds the bytes as they come from the peer, the two length bytes included.
struct FrameCase
{
    const char* name;
    std::string frame;
};

// Builds a frame by hand, so the cutter is not tested against its own encoder. The length covers
// the body alone, high byte first: 300 bytes give 01 2C. Two bytes can state at most 65535.
std::string Framed(const std::string& body)
{
    std::string out;
    out += static_cast<char>((body.size() >> 8) & 0xFF);
    out += static_cast<char>(body.size() & 0xFF);
    return out + body;
}

TEST(StrellFrameCutter, CutsFramesThatArriveInPieces)
{
    StrellMessage envelope;
    ASSERT_TRUE(envelope.ParseFromString(Hex(kMinimal)));
    envelope.set_event("media.session");
    // A body over 255 bytes makes the high length byte count. The envelope comes to 10 + 15 + 303
    // = 328 bytes, so the frame starts with 01 48; swapped length bytes would be noticed.
    envelope.set_body(std::string(300, 'x'));
    std::string stream;
    ASSERT_TRUE(strell::StrellFrameCutter::encode(envelope, stream));
    envelope.set_event("second");
    // Encode appends to the string, so both frames now stand back to back in one stream.
    ASSERT_TRUE(strell::StrellFrameCutter::encode(envelope, stream));
    // The length is big-endian: 300 bytes of body and the rest.
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x01);

    strell::StrellFrameCutter cutter;
    std::unique_ptr<StrellMessage> out;
    std::vector<std::string> events;
    // Feeding single bytes puts a break at every possible place, also between the two length
    // bytes. Any answer but NeedMore before the last byte of a frame is a failure.
    for (const char c : stream) {
        cutter.append(&c, 1);
        const auto result = cutter.next(out);
        if (result == strell::StrellFrameCutter::Result::Frame) {
            events.push_back(out->event());
            EXPECT_EQ(out->body().size(), 300u);
        } else {
            EXPECT_EQ(result, strell::StrellFrameCutter::Result::NeedMore);
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"media.session", "second"}));
    // Nothing of a frame may stay behind once it is handed out, or the next length would be read
    // from the wrong place.
    EXPECT_EQ(cutter.buffered(), 0u);
}

TEST(StrellFrameCutter, RefusesWhatDoesNotDecode)
{
    // The length prefixes are right, so the cutter has the whole frame and cannot answer NeedMore.
    // The empty frame is refused as well, because an envelope has required fields.
    const FrameCase cases[] = {
        {"empty frame", Framed("")},
        {"truncated varint", Framed(Hex("10 01 20 09 28 80"))},
        {"sub-message longer than the frame", Framed(Hex("10 01 20 09 28 00 32 05 00"))},
        {"missing seq", Framed(Hex("10 01 20 09 32 00 3A 00"))},
        {"method 14", Framed(Hex("10 01 20 0E 28 00 32 00 3A 00"))},
        {"header without value", Framed(Hex(kMinimal) + Hex("72 03 0A 01 61"))},
        {"random bytes", Framed(Hex("FF FF FF FF"))},
    };
    for (const FrameCase& c : cases) {
        strell::StrellFrameCutter cutter;
        cutter.append(c.frame.data(), c.frame.size());
        // Starts out non-null on purpose: the null check below then shows that a malformed frame
        // also clears the result.
        std::unique_ptr<StrellMessage> out(new StrellMessage());
        EXPECT_EQ(cutter.next(out), strell::StrellFrameCutter::Result::Malformed) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
    }

    // A length that promises more than has come is no error yet.
    strell::StrellFrameCutter waiting;
    // FF FF announces 65535 bytes and two have come. The four bytes still buffered show that the
    // length is not consumed before its frame is complete.
    const std::string partial = Hex("FF FF 10 01");
    waiting.append(partial.data(), partial.size());
    std::unique_ptr<StrellMessage> out;
    EXPECT_EQ(waiting.next(out), strell::StrellFrameCutter::Result::NeedMore);
    EXPECT_EQ(waiting.buffered(), 4u);
}

TEST(StrellFrameCutter, RefusesToEncodeWhatTheLengthCannotSay)
{
    StrellMessage envelope;
    ASSERT_TRUE(envelope.ParseFromString(Hex(kMinimal)));
    // The body alone reaches the largest length two bytes can hold, so with tag, length and the
    // other fields the envelope is past it.
    envelope.set_body(std::string(65535, 'x'));
    std::string out = "keep";
    EXPECT_FALSE(strell::StrellFrameCutter::encode(envelope, out));
    // Since encode appends, a refused envelope must leave the string untouched; otherwise frames
    // already waiting in it would be followed by a broken one.
    EXPECT_EQ(out, "keep");

    // Without its required fields the envelope is still written (the peer
    // refuses it); nothing aborts here.
    StrellMessage incomplete;
    incomplete.set_event("x");
    std::string frame;
    EXPECT_TRUE(strell::StrellFrameCutter::encode(incomplete, frame));
    // 00 03 is the length, 52 the tag of field 10, 01 the text length and 78 the letter x.
    EXPECT_EQ(ToHex(frame), "00 03 52 01 78");
}

} // namespace
