#include "codec/MsgDump.h"

#include "imora/ConnectRecords.h"
#include "str/ImoraStr.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace imora {

namespace {

void AppendValue(std::string& out, char letter, uint64_t raw)
{
    char buf[64];
    switch (letter) {
    case 'B':
        std::snprintf(buf, sizeof(buf), "%u", static_cast<unsigned>(static_cast<uint8_t>(raw)));
        break;
    case 'b':
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(static_cast<int8_t>(raw)));
        break;
    case 'H':
        std::snprintf(buf, sizeof(buf), "%u", static_cast<unsigned>(static_cast<uint16_t>(raw)));
        break;
    case 'h':
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(static_cast<int16_t>(raw)));
        break;
    case 'W':
        std::snprintf(buf, sizeof(buf), "%u", static_cast<uint32_t>(raw));
        break;
    case 'w':
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int32_t>(raw));
        break;
    case 'G':
        std::snprintf(buf, sizeof(buf), "%" PRIu64, raw);
        break;
    case 'g':
        std::snprintf(buf, sizeof(buf), "%" PRId64, static_cast<int64_t>(raw));
        break;
    case 'f': {
        float v = 0;
        const auto bits = static_cast<uint32_t>(raw);
        std::memcpy(&v, &bits, 4);
        std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v));
        break;
    }
    case 'd': {
        double v = 0;
        std::memcpy(&v, &raw, 8);
        std::snprintf(buf, sizeof(buf), "%f", v);
        break;
    }
    default:
        buf[0] = '\0';
        break;
    }
    out += buf;
}

void AppendEscaped(std::string& out, const std::string& text)
{
    for (const char ch : text) {
        if (ch == '\0') {
            break;
        }
        if (ch == '"') {
            out += '\\';
        }
        out += ch;
    }
}

void AppendKey(std::string& out, int n)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "\"K%d\":", n);
    out += buf;
}

// The count a record vector is shown with: its count field as the record
// holds it, read by the count's letter, capped at the elements held.
size_t ShownCount(const CodecStep* count, const char* rec, size_t held)
{
    if (count == nullptr || count->op != StepOp::Count) {
        return 0;
    }
    int64_t n = static_cast<int64_t>(held);
    if (count->memberBytes != 0 || count->fixedCount) {
        const uint64_t raw =
            count->fixedCount ? count->fixed : detail::LoadNumber(rec + count->offset, count->memberBytes);
        switch (count->wireBytes) {
        case 1:
            n = static_cast<uint8_t>(raw);
            break;
        case 2:
            n = static_cast<uint16_t>(raw);
            break;
        default:
            n = static_cast<int32_t>(raw);
            break;
        }
    }
    if (n < 0) {
        return 0;
    }
    return static_cast<size_t>(n) < held ? static_cast<size_t>(n) : held;
}

template <class M> const M& MemberAt(const char* rec, size_t offset)
{
    return *reinterpret_cast<const M*>(rec + offset);
}

void AppendText(std::string& out, const std::string& text)
{
    AppendEscaped(out, text);
}

void AppendText(std::string& out, const std::wstring& text)
{
    std::string bytes;
    ImoraStr::WideToUtf8(text, bytes);
    AppendEscaped(out, bytes);
}

template <class S> void AppendTexts(std::string& out, const void* texts, size_t n)
{
    for (size_t j = 0; j < n; ++j) {
        if (j > 0) {
            out += ',';
        }
        AppendText(out, static_cast<const S*>(texts)[j]);
    }
}

void RecordText(std::string& out, const RecordLayout& layout, const char* rec, int depth)
{
    out += '{';
    if (depth > 32) {
        out += '}';
        return;
    }
    const CodecStep* steps = layout.steps.data();
    for (size_t k = 0; k < layout.steps.size(); ++k) {
        const CodecStep& s = steps[k];
        if (s.op == StepOp::Fault) {
            break;
        }
        if (k > 0) {
            out += ',';
        }
        AppendKey(out, static_cast<int>(k + 1));
        switch (s.op) {
        case StepOp::Number:
        case StepOp::Fixed:
        case StepOp::Count:
        case StepOp::StrayCount: {
            uint64_t raw = 0;
            if (s.op == StepOp::Fixed || s.fixedCount) {
                raw = s.fixed;
            } else if (s.memberBytes != 0) {
                raw = detail::LoadNumber(rec + s.offset, s.memberBytes);
            } else if (s.op == StepOp::Count) {
                raw = s.vector->size(rec + s.vectorOffset);
            }
            out += '"';
            AppendValue(out, s.letter, raw);
            out += '"';
            break;
        }
        case StepOp::Text:
            out += '"';
            AppendText(out, MemberAt<std::string>(rec, s.offset));
            out += '"';
            break;
        case StepOp::WideText:
            out += '"';
            AppendText(out, MemberAt<std::wstring>(rec, s.offset));
            out += '"';
            break;
        case StepOp::Record:
            RecordText(out, *s.sub, rec + s.offset, depth + 1);
            break;
        case StepOp::NumberVector:
        case StepOp::TextVector:
        case StepOp::WideTextVector: {
            const void* vector = rec + s.offset;
            const size_t held = s.vector->size(vector);
            const void* data = s.vector->data(vector);
            out += '[';
            if (s.op == StepOp::NumberVector) {
                for (size_t j = 0; j < held; ++j) {
                    if (j > 0) {
                        out += ',';
                    }
                    AppendValue(
                        out, s.letter,
                        detail::LoadNumber(static_cast<const char*>(data) + j * s.wireBytes, s.wireBytes));
                }
            } else if (s.op == StepOp::TextVector) {
                AppendTexts<std::string>(out, data, held);
            } else {
                AppendTexts<std::wstring>(out, data, held);
            }
            out += ']';
            break;
        }
        case StepOp::RecordVector: {
            const void* vector = rec + s.offset;
            const size_t count = ShownCount(k > 0 ? &steps[k - 1] : nullptr, rec, s.vector->size(vector));
            if (count == 0) {
                out += "[]";
                break;
            }
            const RecordLayout& sub = s.elementLayout();
            const char* first = static_cast<const char*>(s.vector->data(vector)) + s.elemOffset;
            out += '[';
            for (size_t j = 0; j < count; ++j) {
                if (j > 0) {
                    out += ',';
                }
                RecordText(out, sub, first + j * s.elemBytes, depth + 1);
            }
            out += ']';
            break;
        }
        case StepOp::Fault:
            break;
        }
    }
    out += '}';
}

} // namespace

std::string DumpRecordText(const RecordLayout& layout, const void* record)
{
    std::string out;
    RecordText(out, layout, static_cast<const char*>(record), 0);
    return out;
}

std::string DumpPacketText(uint32_t cmdId, const SPacketBodyBase& body)
{
    char head[48];
    std::snprintf(head, sizeof(head), "{\"cmdid\":\"%#X\",", cmdId);
    std::string out = head;
    out += "\"K1\":";
    const void* record = body.get_body();
    // A login's text is the member's sign-in token: a dump shows only that
    // there is one. Its key is positional, so the log masker cannot know it.
    CLogin_C2S masked;
    if (record != nullptr && body.layout().typeName == LayoutOf<CLogin_C2S>().typeName) {
        masked = *static_cast<const CLogin_C2S*>(record);
        if (!masked.text.empty()) {
            masked.text = "***";
        }
        record = &masked;
    }
    RecordText(out, body.layout(), static_cast<const char*>(record), 0);
    out += '}';
    return out;
}

} // namespace imora
