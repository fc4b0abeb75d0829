/*
 * Small helpers shared by the endpoint code: reading request bodies under a size limit,
 * hexadecimal, MD5 and Base64 text, random identifiers, comparison of secrets and one-line setting
 * files. They keep no state between calls.
 */
#include "BackendText.h"

#include <Poco/Base64Encoder.h>
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/RandomStream.h>
#include <Poco/String.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {

std::string Hex(uint64_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

bool IsDigits(const std::string& text, bool allowMinus)
{
    if (text.empty()) {
        return false;
    }
    // A lone "-" leaves no digits and is refused just below.
    size_t start = allowMinus && text[0] == '-' ? 1 : 0;
    if (start == text.size()) {
        return false;
    }
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    // Nineteen digits can still exceed int64_t (9999999999999999999 passes), so a caller that
    // converts needs a tighter bound, as CheckToken has with 12.
    return text.size() - start <= 19;
}

bool ReadBody(Poco::Net::HTTPServerRequest& request, size_t limit, std::string* body)
{
    std::istream& in = request.stream();
    char buffer[8192];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and fails the stream, yet gcount still tells how
        // many bytes it brought.
        body->append(buffer, static_cast<size_t>(in.gcount()));
        if (body->size() > limit) {
            return false;
        }
    }
    return true;
}

FormRead ReadForm(Poco::Net::HTTPServerRequest& request, size_t limit, Poco::Net::HTMLForm* form)
{
    std::string body;
    if (!ReadBody(request, limit, &body)) {
        return FormRead::TooLarge;
    }
    std::istringstream in(body);
    try {
        form->read(in);
    } catch (const std::exception&) {
        return FormRead::Malformed;
    }
    return FormRead::Ok;
}

std::string RandomHex(size_t bytes)
{
    Poco::RandomInputStream random;
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        // Unsigned, so that the shift below yields 0 to 15: 0xA7 gives "a7".
        const auto b = static_cast<unsigned char>(random.get());
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string Md5Hex(const std::string& text)
{
    Poco::MD5Engine md5;
    md5.update(text);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

std::string ReadSettingFile(const std::string& dataDir, const std::string& name)
{
    std::ifstream file(std::filesystem::path(dataDir) / name);
    std::string line;
    // With no such file the read fails and line stays empty. The file is read anew on each call,
    // so a change needs no restart.
    std::getline(file, line);
    return Poco::trim(line);
}

bool SameSecret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Collects the differing bits of every byte instead of returning at the first difference.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

std::string Base64Text(const std::string& bytes)
{
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.rdbuf()->setLineLength(0);
    encoder << bytes;
    // Writes out the last incomplete group and its padding; before this, out may lack the final
    // bytes.
    encoder.close();
    return out.str();
}

void DrainBody(Poco::Net::HTTPServerRequest& request, int64_t limit)
{
    char buffer[65536];
    std::istream& in = request.stream();
    int64_t total = 0;
    while (in && total < limit) {
        in.read(buffer, sizeof(buffer));
        total += in.gcount();
    }
}

} // namespace backend
