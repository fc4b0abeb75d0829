// The log texts of envelopes and messages, and the checks that turn the
// server's media configuration into records.
#include "LogCapture.h"
#include "TestBytes.h"
#include "core/StrellMessageText.h"
#include "lbs.pb.h"
#include "sap.pb.h"

#include <gtest/gtest.h>

using strelltest::Hex;

namespace {

// Takes plain numbers so that the cases can give types and methods as they appear in the text.
// Setting seq to 0 matters: it marks the field as present, which a default value alone would not.
StrellMessage Envelope(int type, int method)
{
    StrellMessage envelope;
    envelope.set_type(static_cast<StrellMessage_Type>(type));
    envelope.set_method(static_cast<StrellMessage_Method>(method));
    envelope.set_seq(0);
    return envelope;
}

TEST(StrellEnvelopeText, PresentFieldsOneLineEach)
{
    EXPECT_EQ(strell::StrellMessageToString(nullptr), "<null>");
    // A field is printed when it is present, whatever its value, so seq: 0 has its line while the
    // unset code, version and body have none.
    const StrellMessage empty = Envelope(1, 9);
    EXPECT_EQ(strell::StrellMessageToString(&empty), "StrellMessage {\n  type: 1\n  method: 9\n  seq: 0\n}");

    StrellMessage full = Envelope(2, 8);
    full.set_seq(12);
    full.set_code(-5);
    full.set_version(2);
    full.mutable_from()->set_key("me");
    full.mutable_from()->set_id(77);
    // Touching the field is enough to make it present, so it prints as a pair of braces with
    // nothing between them.
    full.mutable_to();
    full.set_cid("c");
    full.set_sid("s");
    full.set_event("x.msg");
    full.set_bt("b");
    // The route is set but has no line in the expected text: routes are left out of it.
    full.add_routes()->set_index(1);
    StrellHeader* header = full.add_others();
    header->set_name("to");
    header->set_value("peer");
    full.set_body("plain");
    EXPECT_EQ(strell::StrellMessageToString(&full), "StrellMessage {\n"
                                                    "  type: 2\n"
                                                    "  method: 8\n"
                                                    "  seq: 12\n"
                                                    "  code: -5\n"
                                                    "  version: 2\n"
                                                    "  from {\n"
                                                    "    key: \"me\"\n"
                                                    "    id: 77\n"
                                                    "  }\n"
                                                    "  to {\n"
                                                    "  }\n"
                                                    "  cid: \"c\"\n"
                                                    "  sid: \"s\"\n"
                                                    "  event: \"x.msg\"\n"
                                                    "  bt: \"b\"\n"
                                                    "  others {\n"
                                                    "    name: \"to\"\n"
                                                    "    value: \"peer\"\n"
                                                    "  }\n"
                                                    "  body: \"plain\"\n"
                                                    "}");
}

// Returns the body line of an envelope's text, or an empty string when there is none. The body is
// the last field printed, so the cut runs from its indent to the end less two characters, the line
// feed and the closing brace. A raw line feed inside the body would therefore stay in the result
// and fail the comparison.
std::string BodyLine(const std::string& body)
{
    StrellMessage envelope = Envelope(1, 8);
    envelope.set_body(body);
    const std::string text = strell::StrellMessageToString(&envelope);
    const std::size_t start = text.find("  body: ");
    return start == std::string::npos ? std::string() : text.substr(start, text.size() - start - 2);
}

TEST(StrellEnvelopeText, BodiesAndNetworkTextsStayOnTheirLine)
{
    // Serialized, this is 08 01 for the type, then 12 0B and the eleven characters of the JSON.
    // The four leading bytes come out in octal as \010\001\022\013, while the balanced JSON after
    // them keeps its quotes unescaped.
    XSessionMessage json;
    json.set_type(1);
    json.set_content("{\"a\":[1,2]}");
    EXPECT_EQ(BodyLine(json.SerializeAsString()), "  body: \"\\010\\001\\022\\013{\"a\":[1,2]}\"");
    // Unbalanced: byte by byte, quotes escaped.
    EXPECT_EQ(BodyLine("{\"a\":1"), "  body: \"{\\042a\\042:1\"");
    // A line feed inside JSON cannot start a line of its own.
    EXPECT_EQ(BodyLine("{\"a\":\"x\n[E] forged\"}"), "  body: \"{\"a\":\"x\\012[E] forged\"}\"");
    // Control, backslash, DEL and high bytes each become three octal digits. The backslash itself
    // is escaped to \134, so that one in the body cannot be taken for the start of an escape.
    EXPECT_EQ(BodyLine(std::string("\x01\\\x7f\x80", 4)), "  body: \"\\001\\134\\177\\200\"");

    StrellMessage envelope = Envelope(1, 8);
    // Keys, header names, header values and events are escaped like the body. Each text searched
    // for ends with the closing quote and a line feed, which shows that the value stayed on one
    // line. In the header value, \r\n} becomes \015\012} and the brace cannot pass for the end of
    // a block.
    envelope.mutable_from()->set_key("a\nb");
    StrellHeader* header = envelope.add_others();
    header->set_name("from\"");
    header->set_value("x\r\n}");
    envelope.set_event("media\n");
    const std::string text = strell::StrellMessageToString(&envelope);
    EXPECT_NE(text.find("    key: \"a\\012b\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    name: \"from\\042\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    value: \"x\\015\\012}\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  event: \"media\\012\"\n"), std::string::npos) << text;
}

// Whether a body is shown depends on type, method and event together, not on what the body holds.
TEST(StrellEnvelopeText, PasswordBodiesAreLeftOut)
{
    RegRequest reg;
    reg.set_key("k");
    reg.set_password("secret-1");
    LbsRequest lbs;
    lbs.set_key("k");
    lbs.set_password("secret-2");
    struct Case
    {
        int type;
        int method;
        const char* event;
        std::string body;
        bool shown;
    };
    // The first two rows are requests that carry a password. The last two each differ from them in
    // one respect and must be shown: get.media.access is another event than get.access, and type 2
    // with the REG method is not type 1.
    const Case cases[] = {
        {1, StrellMessage_Method_REG, "access", reg.SerializeAsString(), false},
        {1, StrellMessage_Method_SERVICE, "get.access", lbs.SerializeAsString(), false},
        {1, StrellMessage_Method_SERVICE, "get.media.access", "{}", true},
        {2, StrellMessage_Method_REG, "access", "{}", true},
    };
    for (const Case& c : cases) {
        StrellMessage envelope = Envelope(c.type, c.method);
        envelope.set_event(c.event);
        envelope.set_body(c.body);
        const std::string text = strell::StrellMessageToString(&envelope);
        EXPECT_EQ(text.find("body:") != std::string::npos, c.shown) << c.event << "\n" << text;
        // Searches the whole text, so a password showing up outside the body line would be caught
        // too.
        EXPECT_EQ(text.find("secret"), std::string::npos);
    }
}

// The short text gives the type name, the serialized size and the readable runs found in the
// serialized bytes.
TEST(StrellMessageShortText, TypeSizeAndPrintableRuns)
{
    EXPECT_EQ(strell::MessageShortText(nullptr), "<null>");
    RegResponse response;
    StrellEntry* entry = response.add_configs();
    entry->set_key("transaction.timeout.ms");
    entry->set_value("8000");
    // The size adds up as 22 + 2 for the key, 4 + 2 for the value and 2 more for the enclosing
    // entry, which makes 32. The tag and length bytes between the strings are not printable and so
    // split them into two runs.
    EXPECT_EQ(strell::MessageShortText(&response), "<RegResponse, 32 bytes> [transaction.timeout.ms] [8000]");

    StrellEntry percent;
    percent.set_key("ab");
    percent.set_value("50%x");
    // The size is 2 + 2 for the key and 4 + 2 for the value. The two-character run ab is too short
    // to be listed, while the four characters of 50%x are enough. The percent sign is doubled, as
    // a printf format needs for a literal one.
    EXPECT_EQ(strell::MessageShortText(&percent), "<StrellEntry, 10 bytes> [50%%x]");

    // Without its value the entry cannot be serialized, and the text says so instead of showing a
    // part.
    StrellEntry incomplete;
    incomplete.set_key("only");
    EXPECT_EQ(strell::MessageShortText(&incomplete), "<serialization failed>");
}

TEST(StrellMessageTexts, UpdatesAndConfigurations)
{
    EXPECT_EQ(strell::PublisherUpdateToString(nullptr), "<null>");
    PublisherUpdate update;
    update.set_type(PublisherUpdate_Type_REMOVE);
    RemotePublisher* publisher = update.add_publishers();
    // The line feed becomes exactly three octal digits, so the 1 after it is still read as a
    // character of its own: \012 followed by 1.
    publisher->set_key("p\n1");
    RemoteStream* stream = publisher->add_streams();
    stream->set_type(1);
    stream->set_streamid(11);
    stream = publisher->add_streams();
    stream->set_type(2);
    stream->set_streamid(12);
    // A publisher without streams still prints an empty streams list.
    update.add_publishers()->set_key("p2");
    EXPECT_EQ(strell::PublisherUpdateToString(&update),
              "PublisherUpdate{type=REMOVE, publishers=[{key=\"p\\0121\", streams=[{type=1, streamId=11}, "
              "{type=2, streamId=12}]}, {key=\"p2\", streams=[]}]}");
    StrellEntry* entry = update.add_entries();
    entry->set_key("k");
    entry->set_value("v");
    // Removes the publishers but leaves the type and the entries. The publishers list is printed
    // even when empty, whereas the entries list appears only once there is an entry, as the
    // earlier text without one shows.
    update.clear_publishers();
    EXPECT_EQ(strell::PublisherUpdateToString(&update),
              "PublisherUpdate{type=REMOVE, publishers=[], entries=[{key=\"k\", value=\"v\"}]}");

    // Type 4 is kept aside by the parser; the text says what came.
    PublisherUpdate odd;
    // The byte 10 is the tag of field 2 with a varint value, which is the update's type, and 04 is
    // the value. Partial parsing does not insist on required fields, so these two bytes are
    // accepted.
    ASSERT_TRUE(odd.ParsePartialFromString(Hex("10 04")));
    EXPECT_EQ(strell::PublisherUpdateToString(&odd), "PublisherUpdate{type=UNKNOWN, publishers=[]}");

    XSessionConfig config;
    entry = config.add_configs();
    entry->set_key("a");
    entry->set_value("1");
    entry = config.add_configs();
    entry->set_key("b");
    entry->set_value("2");
    EXPECT_EQ(strell::XSessionConfigToString(&config),
              "XSessionConfig{configs=[{key=\"a\", value=\"1\"}, {key=\"b\", value=\"2\"}]}");
    EXPECT_EQ(strell::XSessionConfigToString(nullptr), "<null>");

    XSessionMediaConfig media;
    // Parts that are not set are left out entirely, not printed as empty.
    EXPECT_EQ(strell::XSessionMediaConfigToString(&media), "XSessionMediaConfig{}");
    XSessionCallConfig* call = media.mutable_callconfig();
    // Four different numbers, so that two fields swapped in the text would show.
    call->set_minbitrate(100);
    call->set_maxbitrate(900);
    call->set_startbitrate(300);
    call->set_reservebitrate(50);
    XSessionVideoConfig* capture = media.mutable_captureconfig();
    capture->set_minbitrate(1);
    capture->set_maxbitrate(3);
    capture->set_startbitrate(2);
    capture->set_targetbitrate(2);
    capture->set_width(1280);
    capture->set_height(720);
    capture->set_qp(28);
    capture->set_maxframerate(15);
    capture->set_enforceminbitrate(true);
    // Set to false, the field is still present and is printed.
    capture->set_enable(false);
    EXPECT_EQ(strell::XSessionMediaConfigToString(&media),
              "XSessionMediaConfig{callConfig=CallConfig{minBitrate=100, maxBitrate=900, startBitrate=300, "
              "reserveBitrate=50}, captureConfig=VideoConfig{minBitrate=1, maxBitrate=3, startBitrate=2, "
              "targetBitrate=2, width=1280, height=720, qp=28, maxFramerate=15, enforceMinBitrate=true, "
              "enable=false}}");
    XSessionAudioConfig audio;
    audio.set_minbitrate(8);
    audio.set_maxbitrate(64);
    EXPECT_EQ(strell::AudioConfigToString(&audio), "AudioConfig{minBitrate=8, maxBitrate=64}");
}

// One row for the three config readers. The audio branch has no use for startBitrate, and complete
// matters to the call branch alone. A null line means that nothing may be logged.
struct ReaderCase
{
    const char* name;
    int kind; // 0 call, 1 audio, 2 video
    int minBitrate;
    int startBitrate;
    int maxBitrate;
    bool complete;
    bool accepted;
    const char* line;
};

TEST(StrellConfigRecords, ReadersCheckBeforeTheyCopy)
{
    // The bitrates must satisfy min <= start <= max for call and video, with equality allowed:
    // 100, 100, 100 passes. In the last row start equals min at 900 but exceeds the maximum of
    // 800, so it is refused. Audio has no such check, so 500 over 100 is taken as it came. A call
    // config lacking a field is refused with a line of its own, although its bitrates are in
    // order.
    const ReaderCase cases[] = {
        {"call in order", 0, 100, 200, 300, true, true, nullptr},
        {"call start below min", 0, 300, 200, 800, true, false, "call bitrate config error"},
        {"call start above max", 0, 100, 900, 800, true, false, "call bitrate config error"},
        {"call three fields", 0, 100, 200, 300, false, false, "call config error"},
        {"audio min above max", 1, 500, 0, 100, true, true, nullptr},
        {"video in order", 2, 100, 100, 100, true, true, nullptr},
        {"video start below min", 2, 300, 200, 800, true, false, "video bitrate config error"},
        {"video min above max", 2, 900, 900, 800, true, false, "video bitrate config error"},
    };
    for (const ReaderCase& c : cases) {
        // A fresh capture for each row, so that the lines compared at the end belong to this row
        // alone.
        strelltest::LogCapture log;
        bool accepted = false;
        int storedMax = -1;
        if (c.kind == 0) {
            XSessionCallConfig config;
            config.set_minbitrate(c.minBitrate);
            config.set_startbitrate(c.startBitrate);
            config.set_maxbitrate(c.maxBitrate);
            // Leaving out the reserve bitrate is what makes the three-field row incomplete.
            if (c.complete) {
                config.set_reservebitrate(7);
            }
            strell::CallConfigRecord record;
            // A marker that no row uses as a bitrate. If it is still there after a refusal, the
            // reader did not write the maximum before its checks were done.
            record.maxBitrate = -1;
            accepted = strell::CallConfigToRecord(config, record);
            storedMax = record.maxBitrate;
            if (accepted) {
                EXPECT_EQ(record.reserveBitrate, 7);
                EXPECT_EQ(record.startBitrate, c.startBitrate);
            }
        } else if (c.kind == 1) {
            XSessionAudioConfig config;
            config.set_minbitrate(c.minBitrate);
            config.set_maxbitrate(c.maxBitrate);
            strell::AudioConfigRecord record;
            record.maxBitrate = -1;
            accepted = strell::AudioConfigToRecord(config, record);
            storedMax = record.maxBitrate;
            // Checked without looking at accepted, since the one audio row is expected to pass.
            EXPECT_EQ(record.minBitrate, c.minBitrate);
        } else {
            XSessionVideoConfig config;
            config.set_minbitrate(c.minBitrate);
            config.set_startbitrate(c.startBitrate);
            config.set_maxbitrate(c.maxBitrate);
            // Different small numbers for the remaining fields, so that a value copied into the
            // wrong member is noticed below.
            config.set_targetbitrate(4);
            config.set_width(5);
            config.set_height(6);
            config.set_qp(7);
            config.set_maxframerate(8);
            config.set_enforceminbitrate(true);
            config.set_enable(true);
            strell::VideoConfigRecord record;
            record.maxBitrate = -1;
            accepted = strell::VideoConfigToRecord(config, record);
            storedMax = record.maxBitrate;
            if (accepted) {
                EXPECT_EQ(record.height, 6);
                EXPECT_EQ(record.maxFramerate, 8);
                EXPECT_EQ(record.qp, 7);
                EXPECT_TRUE(record.enable);
                EXPECT_TRUE(record.enforceMinBitrate);
            }
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
        // An accepted row must have stored its maximum, 300 for the first one. A refused row must
        // still hold the marker, so a start of 900 over a maximum of 800 leaves -1.
        EXPECT_EQ(storedMax, c.accepted ? c.maxBitrate : -1) << c.name;
        const std::vector<std::string> expected =
            c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
        // Compares the complete list, so an accepted row that logs anything fails as well.
        EXPECT_EQ(log.lines(), expected) << c.name;
    }
}

} // namespace
