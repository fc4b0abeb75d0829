/*
 * Renders signalling messages and protobuf configs as text, and copies settings out of such
 * configs into plain records. String fields pass through one octal escaping routine, mostly by way
 * of the quoting helper; message bodies that look like JSON and the short form of a message have
 * looser rules of their own. The renderers that take a pointer answer null with "<null>", and the
 * larger ones build their text from the smaller ones. The record functions take references and
 * report a refusal by a log line and a false return. Nothing here keeps state between calls.
 */
#include "StrellMessageText.h"

#include "StrellLogger.h"

#include <cstdio>

namespace strell {

namespace {

// Writes one byte as a backslash and exactly three octal digits, so a digit that follows in the
// text cannot be taken for part of the escape: a newline and then "7" give \0127. The unsigned
// parameter matters, as a negative char would widen to a huge number.
void AppendOctal(std::string& out, unsigned char byte)
{
    // Room for the backslash, three digits and the closing zero; the largest byte, 255, is 377 in
    // octal and just fits.
    char escaped[5];
    std::snprintf(escaped, sizeof(escaped), "\\%03o", static_cast<unsigned>(byte));
    out += escaped;
}

// Backslash and quote count too, so that in escaped text a backslash always starts an escape and a
// bare quote can only be a delimiter. Bytes above 126 are taken singly, so a two-byte UTF-8 letter
// such as C3 A9 becomes \303\251.
bool NeedsEscape(unsigned char byte)
{
    return byte < 32 || byte > 126 || byte == '\\' || byte == '"';
}

std::string Quoted(const std::string& text)
{
    return "\"" + EscapeLogText(text) + "\"";
}

// A body whose brackets balance from the first "{" or "[" on is shown as
// JSON: what comes before is escaped byte by byte, the JSON keeps its text
// and only its control bytes are escaped, so no body can start a log line of
// its own.
std::string BodyText(const std::string& body)
{
    const std::size_t start = body.find_first_of("{[");
    if (start != std::string::npos) {
        std::size_t opening = 0;
        std::size_t closing = 0;
        // Braces and brackets go into the same two counts, and quoting is not looked at: {"a":"}"}
        // has one opening and two closing, so it takes the fully escaped form below.
        for (std::size_t i = start; i < body.size(); ++i) {
            const char c = body[i];
            if (c == '{' || c == '[') {
                ++opening;
            } else if (c == '}' || c == ']') {
                ++closing;
            }
        }
        if (opening != 0 && opening == closing) {
            std::string out;
            // Here even printable bytes are escaped, which sets the prefix apart from the JSON:
            // "ok{}" comes out as \157\153{}.
            for (std::size_t i = 0; i < start; ++i) {
                AppendOctal(out, static_cast<unsigned char>(body[i]));
            }
            for (std::size_t i = start; i < body.size(); ++i) {
                const auto byte = static_cast<unsigned char>(body[i]);
                // Narrower than NeedsEscape: quotes, backslashes and bytes from 128 up stay as
                // they are, so JSON and its UTF-8 text remain readable.
                if (byte < 32 || byte == 127) {
                    AppendOctal(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
            }
            return out;
        }
    }
    // Reached with no bracket at all, with uneven counts, and with an empty body, which gives an
    // empty string.
    return EscapeLogText(body);
}

// Picks the requests whose body the message text leaves out. The type is tested first, so a
// message of another type shows its body even with the same method. The event must match exactly,
// and a request not named here has its body printed.
bool HidesBody(const StrellMessage& message)
{
    if (message.type() != StrellMessage_Type_REQUEST) {
        return false;
    }
    return message.method() == StrellMessage_Method_REG ||
           (message.method() == StrellMessage_Method_SERVICE && message.event() == "get.access");
}

// Key and id appear only when set; with neither, the named block is still written, empty, which
// shows that the field itself was present.
void AppendId(std::string& out, const char* name, const StrellId& id)
{
    out += "  ";
    out += name;
    out += " {\n";
    if (id.has_key()) {
        out += "    key: " + Quoted(id.key()) + "\n";
    }
    if (id.has_id()) {
        out += "    id: " + std::to_string(id.id()) + "\n";
    }
    out += "  }\n";
}

std::string EntryText(const StrellEntry& entry)
{
    return "{key=" + Quoted(entry.key()) + ", value=" + Quoted(entry.value()) + "}";
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

// The update's type as received: a value the enum does not know is kept by
// the parser among the unknown fields, and shows as such.
int64_t PublisherUpdateType(const PublisherUpdate& update)
{
    if (update.has_type()) {
        return update.type();
    }
    const google::protobuf::UnknownFieldSet& unknown = update.GetReflection()->GetUnknownFields(update);
    // Goes from the end because the last occurrence of a non-repeated protobuf field wins. The
    // wire type is checked as well, since varint() may be read only from a varint field.
    for (int i = unknown.field_count() - 1; i >= 0; --i) {
        const google::protobuf::UnknownField& field = unknown.field(i);
        if (field.number() == 2 && field.type() == google::protobuf::UnknownField::TYPE_VARINT) {
            return static_cast<int64_t>(field.varint());
        }
    }
    // No type received in either form; the caller's switch treats this 0 like any other number.
    return 0;
}

} // namespace

// The result holds printable ASCII only, so it can neither break a line nor end a quoted value
// early: a"b becomes a\042b. It can grow to four times the input; the reserve covers the case
// where nothing is escaped.
std::string EscapeLogText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            AppendOctal(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

// Type, method and seq are printed always, as numbers, and the other fields only when present. The
// line breaks all come from the layout here, because the values are escaped before they are added.
std::string StrellMessageToString(const StrellMessage* message)
{
    if (!message) {
        return "<null>";
    }
    std::string out = "StrellMessage {\n";
    out += "  type: " + std::to_string(message->type()) + "\n";
    out += "  method: " + std::to_string(message->method()) + "\n";
    out += "  seq: " + std::to_string(message->seq()) + "\n";
    if (message->has_code()) {
        out += "  code: " + std::to_string(message->code()) + "\n";
    }
    if (message->has_version()) {
        out += "  version: " + std::to_string(message->version()) + "\n";
    }
    if (message->has_from()) {
        AppendId(out, "from", message->from());
    }
    if (message->has_to()) {
        AppendId(out, "to", message->to());
    }
    if (message->has_cid()) {
        out += "  cid: " + Quoted(message->cid()) + "\n";
    }
    if (message->has_sid()) {
        out += "  sid: " + Quoted(message->sid()) + "\n";
    }
    if (message->has_event()) {
        out += "  event: " + Quoted(message->event()) + "\n";
    }
    if (message->has_bt()) {
        out += "  bt: " + Quoted(message->bt()) + "\n";
    }
    for (const StrellHeader& header : message->others()) {
        out += "  others {\n";
        out += "    name: " + Quoted(header.name()) + "\n";
        out += "    value: " + Quoted(header.value()) + "\n";
        out += "  }\n";
    }
    // BodyText has done its own escaping, so the quotes are added by hand; Quoted would escape a
    // second time and turn each backslash into \134. A hidden body leaves no trace and reads like
    // a message without one.
    if (message->has_body() && !HidesBody(*message)) {
        out += "  body: \"" + BodyText(message->body()) + "\"\n";
    }
    out += "}";
    return out;
}

std::string MessageShortText(const google::protobuf::Message* message)
{
    if (!message) {
        return "<null>";
    }
    std::string bytes;
    // The partial serializer does not check required fields, so IsInitialized has to do it first.
    if (!message->IsInitialized() || !message->SerializePartialToString(&bytes)) {
        return "<serialization failed>";
    }
    std::string out = "<" + message->GetTypeName() + ", " + std::to_string(bytes.size()) + " bytes> ";
    std::string run;
    // Ends a run of printable bytes: three or more are shown in brackets, shorter ones dropped.
    // The length is tested before percent signs are doubled; "50%" is shown as [50%%], which a
    // printf-style formatter turns back into one sign.
    auto flush = [&out, &run](bool last) {
        if (run.size() > 2) {
            out += "[";
            for (const char c : run) {
                out += c;
                if (c == '%') {
                    out += '%';
                }
            }
            out += last ? "]" : "] ";
        }
        // Cleared for dropped runs too, or their bytes would join the next run.
        run.clear();
    };
    // Works on the wire bytes, so tags and lengths in the printable range join the text beside
    // them: a 40-byte string has "(" (byte 40) in front.
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126) {
            run += c;
        } else {
            flush(false);
        }
    }
    // The last run has no unprintable byte after it to end it.
    flush(true);
    return out;
}

std::string PublisherUpdateToString(const PublisherUpdate* update)
{
    if (!update) {
        return "<null>";
    }
    std::string out = "PublisherUpdate{type=";
    switch (PublisherUpdateType(*update)) {
    case PublisherUpdate_Type_ADD:
        out += "ADD";
        break;
    case PublisherUpdate_Type_REMOVE:
        out += "REMOVE";
        break;
    case PublisherUpdate_Type_UPDATE:
        out += "UPDATE";
        break;
    default:
        out += "UNKNOWN";
        break;
    }
    out += ", publishers=[";
    for (int i = 0; i < update->publishers_size(); ++i) {
        const RemotePublisher& publisher = update->publishers(i);
        if (i > 0) {
            out += ", ";
        }
        out += "{key=" + Quoted(publisher.key()) + ", streams=[";
        for (int j = 0; j < publisher.streams_size(); ++j) {
            if (j > 0) {
                out += ", ";
            }
            out += "{type=" + std::to_string(publisher.streams(j).type()) +
                   ", streamId=" + std::to_string(publisher.streams(j).streamid()) + "}";
        }
        out += "]}";
    }
    out += "]";
    // Unlike publishers, which shows as [] when empty, entries is left out altogether.
    if (update->entries_size() > 0) {
        out += ", entries=[";
        for (int i = 0; i < update->entries_size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            out += EntryText(update->entries(i));
        }
        out += "]";
    }
    out += "}";
    return out;
}

std::string XSessionConfigToString(const XSessionConfig* config)
{
    if (!config) {
        return "<null>";
    }
    std::string out = "XSessionConfig{configs=[";
    for (int i = 0; i < config->configs_size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += EntryText(config->configs(i));
    }
    out += "]}";
    return out;
}

// Fields are read without a presence test, so an unset one prints its default and looks the same
// as one set to that value. The audio and video texts work likewise.
std::string CallConfigToString(const XSessionCallConfig* config)
{
    if (!config) {
        return "<null>";
    }
    return "CallConfig{minBitrate=" + std::to_string(config->minbitrate()) +
           ", maxBitrate=" + std::to_string(config->maxbitrate()) +
           ", startBitrate=" + std::to_string(config->startbitrate()) +
           ", reserveBitrate=" + std::to_string(config->reservebitrate()) + "}";
}

std::string AudioConfigToString(const XSessionAudioConfig* config)
{
    if (!config) {
        return "<null>";
    }
    return "AudioConfig{minBitrate=" + std::to_string(config->minbitrate()) +
           ", maxBitrate=" + std::to_string(config->maxbitrate()) + "}";
}

std::string VideoConfigToString(const XSessionVideoConfig* config)
{
    if (!config) {
        return "<null>";
    }
    return "VideoConfig{minBitrate=" + std::to_string(config->minbitrate()) +
           ", maxBitrate=" + std::to_string(config->maxbitrate()) +
           ", startBitrate=" + std::to_string(config->startbitrate()) +
           ", targetBitrate=" + std::to_string(config->targetbitrate()) +
           ", width=" + std::to_string(config->width()) + ", height=" + std::to_string(config->height()) +
           ", qp=" + std::to_string(config->qp()) +
           ", maxFramerate=" + std::to_string(config->maxframerate()) +
           ", enforceMinBitrate=" + Bool(config->enforceminbitrate()) + ", enable=" + Bool(config->enable()) +
           "}";
}

std::string XSessionMediaConfigToString(const XSessionMediaConfig* config)
{
    if (!config) {
        return "<null>";
    }
    std::string out = "XSessionMediaConfig{";
    bool first = true;
    // The shared flag puts a comma before each part but the first one present, whichever that is;
    // a config with only a camera part starts directly with "cameraConfig=".
    auto part = [&out, &first](const char* name, const std::string& text) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += name;
        out += text;
    };
    if (config->has_callconfig()) {
        part("callConfig=", CallConfigToString(&config->callconfig()));
    }
    if (config->has_audioconfig()) {
        part("audioConfig=", AudioConfigToString(&config->audioconfig()));
    }
    if (config->has_cameraconfig()) {
        part("cameraConfig=", VideoConfigToString(&config->cameraconfig()));
    }
    if (config->has_captureconfig()) {
        part("captureConfig=", VideoConfigToString(&config->captureconfig()));
    }
    out += "}";
    return out;
}

namespace {

// Equal values pass, so 0, 0, 0 is in order. With a minimum of 100 and a maximum of 500, a start
// of 300 passes and 600 fails.
bool BitratesInOrder(int32_t minimum, int32_t start, int32_t maximum)
{
    return minimum <= start && start <= maximum;
}

} // namespace

// All four fields must be present, and both checks come before the first write, so a refused
// config leaves the record as it was. The reserve bitrate is not compared with the others.
bool CallConfigToRecord(const XSessionCallConfig& config, CallConfigRecord& record)
{
    if (!config.has_minbitrate() || !config.has_maxbitrate() || !config.has_startbitrate() ||
        !config.has_reservebitrate()) {
        logger().error("call config error");
        return false;
    }
    if (!BitratesInOrder(config.minbitrate(), config.startbitrate(), config.maxbitrate())) {
        logger().error("call bitrate config error");
        return false;
    }
    record.maxBitrate = config.maxbitrate();
    record.minBitrate = config.minbitrate();
    record.startBitrate = config.startbitrate();
    record.reserveBitrate = config.reservebitrate();
    return true;
}

// Checks neither presence nor order and always returns true; an unset field is copied as its
// default.
bool AudioConfigToRecord(const XSessionAudioConfig& config, AudioConfigRecord& record)
{
    record.maxBitrate = config.maxbitrate();
    record.minBitrate = config.minbitrate();
    return true;
}

// Presence is not tested, so a missing bitrate enters the order check with its default: where that
// is 0, a minimum of 100 without a start is refused. Target bitrate, size, frame rate and qp are
// copied unchecked. On refusal the record is untouched.
bool VideoConfigToRecord(const XSessionVideoConfig& config, VideoConfigRecord& record)
{
    if (!BitratesInOrder(config.minbitrate(), config.startbitrate(), config.maxbitrate())) {
        logger().error("video bitrate config error");
        return false;
    }
    record.maxBitrate = config.maxbitrate();
    record.minBitrate = config.minbitrate();
    record.startBitrate = config.startbitrate();
    record.targetBitrate = config.targetbitrate();
    record.width = config.width();
    record.height = config.height();
    record.maxFramerate = config.maxframerate();
    record.qp = config.qp();
    record.enforceMinBitrate = config.enforceminbitrate();
    record.enable = config.enable();
    return true;
}

} // namespace strell
