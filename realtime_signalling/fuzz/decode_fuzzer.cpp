// One input read every way the library and the stand-in read bytes from
// outside: as a stream of frames on the signalling connection (whole and in
// pieces), each envelope's body as a class a holder is asked for; the input
// itself as such a body; the bodies through the log texts and the
// configuration readers; and the input as a UDP datagram.
//
// The first byte picks the body class (BodyClasses.h), the rest is what a
// peer sent. Reading every body as all the classes made each input run the
// decoders of all of them: the fuzzer's own bookkeeping of that coverage
// took most of its time, and it ran about 150 inputs a second.
#include "BodyClasses.h"
#include "core/StrellMessageText.h"
#include "message/StrellFrame.h"
#include "message/StrellTransportPacket.h"
#include "message/strell_message.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <google/protobuf/stubs/logging.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "decode fuzzer: %s\n", what);
    std::abort();
}

void OneLine(const std::string& text, const char* what)
{
    if (text.find_first_of("\r\n") != std::string::npos) {
        Fail(what);
    }
}

bool SameCall(const strell::CallConfigRecord& a, const strell::CallConfigRecord& b)
{
    return a.maxBitrate == b.maxBitrate && a.minBitrate == b.minBitrate && a.startBitrate == b.startBitrate &&
           a.reserveBitrate == b.reserveBitrate;
}

bool SameVideo(const strell::VideoConfigRecord& a, const strell::VideoConfigRecord& b)
{
    return a.maxBitrate == b.maxBitrate && a.minBitrate == b.minBitrate && a.startBitrate == b.startBitrate &&
           a.targetBitrate == b.targetBitrate && a.width == b.width && a.height == b.height &&
           a.maxFramerate == b.maxFramerate && a.qp == b.qp && a.enforceMinBitrate == b.enforceMinBitrate &&
           a.enable == b.enable;
}

// A reader fills the record from a configuration it takes and leaves it as
// it was when it refuses; what it takes has its bitrates in order.
void ReadCall(const XSessionCallConfig& config)
{
    OneLine(strell::CallConfigToString(&config), "call config text");
    strell::CallConfigRecord record;
    record.maxBitrate = -7;
    record.reserveBitrate = 7;
    const strell::CallConfigRecord before = record;
    if (!strell::CallConfigToRecord(config, record)) {
        if (!SameCall(record, before)) {
            Fail("a refused call config changed the record");
        }
        return;
    }
    if (record.minBitrate > record.startBitrate || record.startBitrate > record.maxBitrate ||
        record.maxBitrate != config.maxbitrate() || record.minBitrate != config.minbitrate() ||
        record.startBitrate != config.startbitrate() || record.reserveBitrate != config.reservebitrate()) {
        Fail("call config record");
    }
}

void ReadAudio(const XSessionAudioConfig& config)
{
    OneLine(strell::AudioConfigToString(&config), "audio config text");
    strell::AudioConfigRecord record;
    if (!strell::AudioConfigToRecord(config, record) || record.maxBitrate != config.maxbitrate() ||
        record.minBitrate != config.minbitrate()) {
        Fail("audio config record");
    }
}

void ReadVideo(const XSessionVideoConfig& config)
{
    OneLine(strell::VideoConfigToString(&config), "video config text");
    strell::VideoConfigRecord record;
    record.width = -3;
    record.enable = true;
    const strell::VideoConfigRecord before = record;
    if (!strell::VideoConfigToRecord(config, record)) {
        if (!SameVideo(record, before)) {
            Fail("a refused video config changed the record");
        }
        return;
    }
    if (record.minBitrate > record.startBitrate || record.startBitrate > record.maxBitrate ||
        record.width != config.width() || record.height != config.height() || record.qp != config.qp() ||
        record.targetBitrate != config.targetbitrate() || record.maxFramerate != config.maxframerate() ||
        record.enable != config.enable() || record.enforceMinBitrate != config.enforceminbitrate()) {
        Fail("video config record");
    }
}

void ReadMediaConfig(const XSessionMediaConfig& config)
{
    OneLine(strell::XSessionMediaConfigToString(&config), "media config text");
    if (config.has_callconfig()) {
        ReadCall(config.callconfig());
    }
    if (config.has_audioconfig()) {
        ReadAudio(config.audioconfig());
    }
    if (config.has_cameraconfig()) {
        ReadVideo(config.cameraconfig());
    }
    if (config.has_captureconfig()) {
        ReadVideo(config.captureconfig());
    }
}

// What the sessions do with a decoded body beyond its short text.
void Use(const google::protobuf::Message&) {}
void Use(const JoinXSessionResponse& join)
{
    ReadMediaConfig(join.mediaconfig());
    OneLine(strell::XSessionConfigToString(&join.configs()), "join configs text");
}
void Use(const XSessionMediaConfig& config)
{
    ReadMediaConfig(config);
}
void Use(const XSessionConfig& config)
{
    OneLine(strell::XSessionConfigToString(&config), "configs text");
}
void Use(const PublisherUpdate& update)
{
    OneLine(strell::PublisherUpdateToString(&update), "publisher update text");
}
void Use(const XSessionCallConfig& config)
{
    ReadCall(config);
}
void Use(const XSessionVideoConfig& config)
{
    ReadVideo(config);
}
void Use(const XSessionAudioConfig& config)
{
    ReadAudio(config);
}

template <class T> void DecodeAs(const StrellMessage& envelope)
{
    Poco::AutoPtr<strell::StrellRefMessage> holder = strell::WrapReceivedMessage(new StrellMessage(envelope));
    T* body = holder->getBody<T>();
    T reference;
    if ((body != nullptr) != reference.ParseFromString(envelope.body())) {
        Fail("the holder and the parser disagree on a body");
    }
    if (!body) {
        // Tried again on the next call, with the same outcome.
        if (holder->getBody<T>() != nullptr) {
            Fail("a refused body decodes on the second call");
        }
        return;
    }
    // Decoded once, as the class first asked for.
    if (holder->getBody<T>() != body) {
        Fail("a decoded body is not kept");
    }
    if (!std::is_same<T, VideoVGA>::value && holder->getBody<VideoVGA>() != nullptr) {
        Fail("a body decoded as one class is served as another");
    }
    OneLine(strell::MessageShortText(body), "short text");
    Use(*body);
}

using BodyReader = void (*)(const StrellMessage&);

template <class... T> constexpr std::array<BodyReader, sizeof...(T)> ReadersOf(std::tuple<T...>*)
{
    return {&DecodeAs<T>...};
}

constexpr std::array<BodyReader, strellfuzz::kBodyClassCount> kBodyReaders =
    ReadersOf(static_cast<strellfuzz::BodyClasses*>(nullptr));

// bodyClass: an index into kBodyReaders, or kBodyClassCount for none.
void CheckEnvelope(StrellMessage& envelope, std::size_t bodyClass)
{
    // No received text may start a log line of its own: every line of the
    // dump is one of its own fields.
    const std::string dump = strell::StrellMessageToString(&envelope);
    std::size_t start = 0;
    while (start < dump.size()) {
        std::size_t end = dump.find('\n', start);
        if (end == std::string::npos) {
            end = dump.size();
        }
        const std::string line = dump.substr(start, end - start);
        if (start != 0 && line.compare(0, 2, "  ") != 0 && line != "}") {
            Fail("a received text starts a log line");
        }
        start = end + 1;
    }
    OneLine(strell::MessageShortText(&envelope), "envelope short text");
    if (bodyClass < kBodyReaders.size()) {
        kBodyReaders[bodyClass](envelope);
    }
    Poco::AutoPtr<strell::StrellRefMessage> holder = strell::WrapReceivedMessage(new StrellMessage(envelope));
    for (const char* name : {"from", "to", "rtmp", "code"}) {
        const std::string value = holder->getHeader(name, "\x01");
        if (holder->getHeader(name, "\x02") != value && value != "\x01") {
            Fail("a header look-up changed");
        }
    }
}

// The envelopes of a stream, or where it stops.
std::vector<std::string> Cut(const char* data, std::size_t size, std::size_t piece, bool* malformed)
{
    strell::StrellFrameCutter cutter;
    std::vector<std::string> out;
    *malformed = false;
    std::size_t offset = 0;
    while (offset < size && !*malformed) {
        const std::size_t take = std::min(piece, size - offset);
        cutter.append(data + offset, take);
        offset += take;
        std::unique_ptr<StrellMessage> envelope;
        for (;;) {
            const std::size_t buffered = cutter.buffered();
            const strell::StrellFrameCutter::Result result = cutter.next(envelope);
            if (result == strell::StrellFrameCutter::Result::Frame) {
                if (!envelope || cutter.buffered() >= buffered) {
                    Fail("a frame was handed out without being taken from the buffer");
                }
                out.push_back(envelope->SerializeAsString());
                continue;
            }
            if (envelope || cutter.buffered() != buffered) {
                Fail("the cutter changed its buffer without a frame");
            }
            *malformed = result == strell::StrellFrameCutter::Result::Malformed;
            break;
        }
    }
    return out;
}

// The n-th envelope's body is read as the class after the one before.
void ReadFrames(const uint8_t* data, std::size_t size, std::size_t bodyClass)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    bool malformed = false;
    const std::vector<std::string> whole = Cut(bytes, size, size == 0 ? 1 : size, &malformed);
    // As the connection reads it: in pieces of any size, the same envelopes.
    const std::size_t piece = 1 + size % 7;
    bool malformedInPieces = false;
    if (Cut(bytes, size, piece, &malformedInPieces) != whole || malformedInPieces != malformed) {
        Fail("a stream read in pieces gives other envelopes");
    }
    for (const std::string& encoded : whole) {
        StrellMessage envelope;
        if (!envelope.ParseFromString(encoded)) {
            Fail("a cut envelope does not decode again");
        }
        CheckEnvelope(envelope, bodyClass);
        bodyClass = (bodyClass + 1) % kBodyReaders.size();
        std::string frame;
        if (strell::StrellFrameCutter::encode(envelope, frame)) {
            bool again = false;
            const std::vector<std::string> back = Cut(frame.data(), frame.size(), frame.size(), &again);
            if (back.size() != 1 || back[0] != encoded) {
                Fail("an envelope written out does not read back");
            }
        }
    }
}

// The input as the body of a response and of a request (a holder decodes a
// body alike for both, so only the first reads it).
void ReadBody(const uint8_t* data, std::size_t size, std::size_t bodyClass)
{
    StrellMessage envelope;
    envelope.set_type(StrellMessage_Type_RESPONSE);
    envelope.set_method(StrellMessage_Method_NOTIFY);
    envelope.set_seq(1);
    envelope.mutable_from();
    envelope.mutable_to();
    envelope.set_body(std::string(reinterpret_cast<const char*>(data), size));
    CheckEnvelope(envelope, bodyClass);
    envelope.set_type(StrellMessage_Type_REQUEST);
    CheckEnvelope(envelope, kBodyReaders.size());
    // A sign-in request carries the password: its body never reaches the log.
    envelope.set_method(StrellMessage_Method_REG);
    if (strell::StrellMessageToString(&envelope).find("body:") != std::string::npos) {
        Fail("the body of a sign-in request is logged");
    }
}

void ReadDatagram(const uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> datagram(data, data + size);
    strell::TransportPacket packet;
    if (!strell::decode(packet, datagram.data(), datagram.size())) {
        return;
    }
    // The payload the sessions hand on lies inside the datagram.
    if (packet.payloadLength < 0 || packet.payload() != datagram.data() + 4 ||
        4 + static_cast<std::size_t>(packet.payloadLength) > size || packet.totalLength != size) {
        Fail("a decoded payload reaches outside the datagram");
    }
    strell::LinkStats stats;
    strell::onPacketReceived(stats, packet, false);
    strell::onMediaReceived(stats, packet);
    strell::onPacketReceived(stats, packet, false);
    const int loss = strell::lossPercent(stats, true);
    if (loss < -1 || loss > 100 || stats.receivedPackets != 2 ||
        stats.mediaBytes != static_cast<uint64_t>(packet.payloadLength)) {
        Fail("link statistics of a datagram");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parser's complaints about every broken input would bury the
    // fuzzer's own report.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::size_t bodyClass = size == 0 ? 0 : data[0] % kBodyReaders.size();
    const uint8_t* sent = size == 0 ? data : data + 1;
    const std::size_t length = size == 0 ? 0 : size - 1;
    ReadFrames(sent, length, bodyClass);
    ReadBody(sent, length, bodyClass);
    ReadDatagram(sent, length);
    return 0;
}
