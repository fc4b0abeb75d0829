#include "codec/MsgDump.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace imora {

namespace {

using detail::LetterWidth;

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

uint64_t HostElement(const void* data, size_t index, unsigned width)
{
    const auto* p = static_cast<const uint8_t*>(data) + index * width;
    switch (width) {
    case 1:
        return *p;
    case 2: {
        uint16_t v = 0;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: {
        uint32_t v = 0;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: {
        uint64_t v = 0;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

// The count a record vector is shown with: its count field, as read by the
// letter before the vector, capped at the elements held.
size_t ShownCount(const RecordLayout& layout, size_t countField, char countLetter, const void* rec,
                  size_t held)
{
    const FieldBinding* b = countField < layout.fields.size() ? layout.fields[countField].get() : nullptr;
    if (b == nullptr) {
        return 0;
    }
    int64_t count = 0;
    if (b->shape == Shape::Count) {
        count = static_cast<int64_t>(held);
    } else {
        const uint64_t raw = b->number(rec);
        switch (LetterWidth(countLetter)) {
        case 1:
            count = static_cast<uint8_t>(raw);
            break;
        case 2:
            count = static_cast<uint16_t>(raw);
            break;
        case 4:
            count = countLetter == 'f' ? 0 : static_cast<int32_t>(raw);
            break;
        default:
            count = 0;
            break;
        }
    }
    if (count < 0) {
        return 0;
    }
    return static_cast<size_t>(count) < held ? static_cast<size_t>(count) : held;
}

void RecordText(std::string& out, const RecordLayout& layout, const void* rec, int depth)
{
    out += '{';
    if (depth > 32) {
        out += '}';
        return;
    }
    const std::string& f = layout.format;
    int n = 0;
    size_t bi = 0;
    std::string text;
    for (size_t i = 0; i < f.size(); ++i) {
        if (n > 0) {
            out += ',';
        }
        const char c = f[i];
        const FieldBinding* b = bi < layout.fields.size() ? layout.fields[bi].get() : nullptr;
        if (LetterWidth(c) != 0) {
            ++bi;
            ++n;
            uint64_t raw = b != nullptr ? b->number(rec) : 0;
            if (b != nullptr && b->shape == Shape::Count && bi < layout.fields.size()) {
                raw = layout.fields[bi]->size(rec);
            }
            AppendKey(out, n);
            out += '"';
            AppendValue(out, c, raw);
            out += '"';
        } else if (c == 's' || c == 'S') {
            ++bi;
            ++n;
            if (b != nullptr) {
                b->text(rec, text);
            } else {
                text.clear();
            }
            AppendKey(out, n);
            out += '"';
            AppendEscaped(out, text);
            out += '"';
        } else if (c == 'x') {
            ++bi;
            ++n;
            AppendKey(out, n);
            if (b != nullptr && b->subLayout() != nullptr) {
                RecordText(out, *b->subLayout(), b->sub(rec), depth + 1);
            } else {
                out += "{}";
            }
        } else if (c == 'v') {
            const char e = i + 1 < f.size() ? f[++i] : '\0';
            const size_t countField = bi - 1;
            ++bi;
            ++n;
            AppendKey(out, n);
            const size_t held = b != nullptr ? b->size(rec) : 0;
            if (e == 'x') {
                const size_t count = i >= 2 ? ShownCount(layout, countField, f[i - 2], rec, held) : 0;
                if (count == 0 || b == nullptr || b->subLayout() == nullptr) {
                    out += "[]";
                    continue;
                }
                out += '[';
                for (size_t j = 0; j < count; ++j) {
                    if (j > 0) {
                        out += ',';
                    }
                    RecordText(out, *b->subLayout(), b->elem(rec, j), depth + 1);
                }
                out += ']';
            } else {
                out += '[';
                for (size_t j = 0; j < held; ++j) {
                    if (j > 0) {
                        out += ',';
                    }
                    if (LetterWidth(e) != 0) {
                        AppendValue(out, e, HostElement(b->data(rec), j, b->storageWidth));
                    } else {
                        b->elemText(rec, j, text);
                        AppendEscaped(out, text);
                    }
                }
                out += ']';
            }
        }
    }
    out += '}';
}

} // namespace

std::string DumpRecordText(const RecordLayout& layout, const void* record)
{
    std::string out;
    RecordText(out, layout, record, 0);
    return out;
}

std::string DumpPacketText(uint32_t cmdId, const SPacketBodyBase& body)
{
    char head[48];
    std::snprintf(head, sizeof(head), "{\"cmdid\":\"%#X\",", cmdId);
    std::string out = head;
    out += "\"K1\":";
    RecordText(out, body.layout(), body.get_body(), 0);
    out += '}';
    return out;
}

} // namespace imora
