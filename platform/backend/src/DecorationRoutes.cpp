/*
 * Serves a catalogue of stickers and the zip packages it points to, drawing the built-in packages
 * itself. Shapes are polygons in the unit square; Picture() turns them into PNGs, Description()
 * writes the JSON, and WritePackage() zips both. The constructor stores a default catalogue if
 * there is none, while a package is made only when HandlePackage() first misses its file.
 * HandleCatalogue() checks the caller, then reads the catalogue from disk and completes its links.
 * Built-in tables are constant after their first use, and m_making lets one thread at a time
 * create a package.
 */
#include "DecorationRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "LessonService.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <minizip/zip.h>
#include <sstream>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace backend {
namespace {

constexpr const char* kWhere = "DecorationRoutes";
constexpr const char* kPackagePrefix = "/decorations/";
// These go into the JSON "code" field of replies sent with HTTP 200. The student route reports a
// bad token or signature by HTTP status instead, but shares kNoCatalogue.
constexpr int kTaken = 1;
constexpr int kTokenRefused = 10401;
constexpr int kClassRefused = 10403;
constexpr int kNoCatalogue = 10500;
constexpr double kPi = 3.14159265358979323846;

// A position in the unit square with y growing downwards, as in PNG rows and SVG, so 0 is the top
// edge.
struct Point
{
    double x = 0;
    double y = 0;
};

// One sticker drawn from a polygon in the unit square, filled in one colour.
struct Sticker
{
    std::string name;
    uint32_t rgb = 0;
    // Closed implicitly: both Inside() and the SVG polygon join the last point to the first, so
    // the first is not repeated.
    std::vector<Point> outline;
};

// Ten corners alternate between an outer and an inner radius, 36 degrees apart. Starting at -π/2
// puts the first tip straight up, at (0.5, 0.06).
std::vector<Point> Star()
{
    std::vector<Point> points;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? 0.46 : 0.19;
        const double a = -kPi / 2 + i * kPi / 5;
        points.push_back({0.5 + r * std::cos(a), 0.52 + r * std::sin(a)});
    }
    return points;
}

// Samples a parametric heart curve at 64 steps. The curve's y grows upwards, hence the minus when
// it is mapped: t = 0 gives y = 5 and the notch at 0.31, t = π gives y = -17 and the lower tip at
// 0.92. Dividing by 36 keeps x, which spans -16 to 16, within 0.06 to 0.94.
std::vector<Point> Heart()
{
    std::vector<Point> points;
    for (int i = 0; i < 64; ++i) {
        const double t = 2 * kPi * i / 64;
        const double x = 16 * std::pow(std::sin(t), 3);
        const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        points.push_back({0.5 + x / 36.0, 0.45 - y / 36.0});
    }
    return points;
}

// The 32 corners alternate between two radii, which makes 16 rays.
std::vector<Point> Sun()
{
    std::vector<Point> points;
    for (int i = 0; i < 32; ++i) {
        const double r = (i % 2 == 0) ? 0.46 : 0.32;
        const double a = 2 * kPi * i / 32;
        points.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
    }
    return points;
}

// Runs from the bottom left over three spikes to the bottom right; the implicit closing edge is
// the flat base.
std::vector<Point> Crown()
{
    return {{0.08, 0.78}, {0.08, 0.28}, {0.3, 0.5}, {0.5, 0.18}, {0.7, 0.5}, {0.92, 0.28}, {0.92, 0.78}};
}

// The static is built once, on the first call, and the language makes that safe between threads.
// References and pointers into it stay valid while the program runs.
const std::vector<Sticker>& Stickers()
{
    static const std::vector<Sticker> stickers = {
        {"star", 0xFFC107, Star()},
        {"heart", 0xE53935, Heart()},
        {"sun", 0xFF9800, Sun()},
        {"crown", 0xFFB300, Crown()},
    };
    return stickers;
}

// Knows only the four drawn shapes. Package names such as "nose" or "suit" give null here although
// FindPackage() finds them.
const Sticker* FindSticker(const std::string& name)
{
    for (const Sticker& sticker : Stickers()) {
        if (sticker.name == name) {
            return &sticker;
        }
    }
    return nullptr;
}

// Even-odd test: counts the edges that a ray to the right of the point crosses. In the crown,
// (0.5, 0.7) crosses only the right side at x = 0.92, so it is inside. An empty polygon gives
// false, because the wrapped j is never used.
bool Inside(const std::vector<Point>& polygon, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        // Comparing with > on both ends counts a shared corner once and skips horizontal edges, so
        // the division never has a zero divisor.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

// Appends one PNG chunk: length, four-letter type, data, CRC. The length covers the data alone,
// while the CRC covers type and data, which is why those two are joined first. IEND with no data
// thus has length 0 but still a CRC.
void Chunk(std::string& png, const char* type, const std::string& data)
{
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        png.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    std::string body = std::string(type, 4) + data;
    png += body;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8) {
        png.push_back(static_cast<char>((crc >> shift) & 0xFF));
    }
}

// PNG stores numbers with the highest byte first: 128 becomes 00 00 00 80 on any machine.
std::string BigEndian(uint32_t value)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return out;
}

std::string Svg(const Sticker& sticker)
{
    std::ostringstream out;
    char colour[8];
    // Room for '#', six digits and the terminating zero, so rgb must stay within 0xFFFFFF.
    std::snprintf(colour, sizeof(colour), "#%06X", static_cast<unsigned>(sticker.rgb));
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\"><polygon fill=\"" << colour
        << "\" fill-rule=\"evenodd\" points=\"";
    for (const Point& p : sticker.outline) {
        // Scales to the 100-unit view box and rounds to one decimal: 0.08 becomes 8 and 0.3112
        // becomes 31.1.
        out << std::lround(p.x * 1000) / 10.0 << ',' << std::lround(p.y * 1000) / 10.0 << ' ';
    }
    out << "\"/></svg>\n";
    return out.str();
}

// True only if opening, writing and closing the entry all succeed; the chain stops at the first
// failure.
bool AddEntry(zipFile zip, const std::string& name, const std::string& bytes)
{
    zip_fileinfo info{};
    return zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
           zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
           zipCloseFileInZip(zip) == ZIP_OK;
}

Poco::JSON::Object::Ptr Item(int64_t id, const std::string& zh, const std::string& en,
                             const std::string& name)
{
    Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
    item->set("id", id);
    item->set("zh_name", zh);
    item->set("en_name", en);
    // The link has no host, for example "/decorations/star.zip". HandleCatalogue() puts the base
    // in front when serving, so the stored file does not depend on where the server listens.
    item->set("zip_url", std::string(kPackagePrefix) + name + ".zip");
    return item;
}

// The link names must match those in Packages(), or HandlePackage() has nothing to make for them
// and answers 404. Ids and titles are repeated in the package's own data.json, so change both
// tables together.
std::string DefaultCatalogue()
{
    Poco::JSON::Array::Ptr stickers = new Poco::JSON::Array;
    stickers->add(Item(101, "星星", "Star", "star"));
    stickers->add(Item(102, "爱心", "Heart", "heart"));
    stickers->add(Item(103, "太阳", "Sun", "sun"));
    stickers->add(Item(104, "鼻子", "Nose", "nose"));
    stickers->add(Item(105, "奖杯", "Award", "award"));
    stickers->add(Item(106, "套装", "Hat and glasses", "suit"));
    stickers->add(Item(107, "旧星", "Older star", "older"));
    Poco::JSON::Object::Ptr first = new Poco::JSON::Object;
    first->set("gid", 1);
    first->set("zh_name", "贴纸");
    first->set("en_name", "Stickers");
    first->set("type", "");
    first->set("data", stickers);
    Poco::JSON::Array::Ptr automatic = new Poco::JSON::Array;
    automatic->add(Item(201, "皇冠", "Crown", "crown"));
    Poco::JSON::Object::Ptr second = new Poco::JSON::Object;
    second->set("gid", 2);
    second->set("zh_name", "自动贴纸");
    second->set("en_name", "Automatic");
    second->set("type", "110");
    second->set("data", automatic);
    Poco::JSON::Array::Ptr groups = new Poco::JSON::Array;
    groups->add(first);
    groups->add(second);
    Poco::JSON::Object body;
    body.set("data", groups);
    std::ostringstream out;
    body.stringify(out, 2);
    return out.str();
}

// Names and values arrive decoded, and the last of several equal names wins. A malformed URI
// throws, which HandleCatalogue() turns into a 400.
std::map<std::string, std::string> QueryParams(Poco::Net::HTTPServerRequest& request)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    return params;
}

std::string Refusal(int code, const std::string& message)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    std::ostringstream out;
    reply.stringify(out);
    return out.str();
}

// Allows letters, digits, dot, underscore and hyphen but no "..", so an accepted name has no
// separator and stays within the folder. The unsigned char is required: std::isalnum is undefined
// for negative values.
bool PlainName(const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos) {
        return false;
    }
    for (const unsigned char c : name) {
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Declared ahead because MakePicture() calls it before its body appears. Both must stay in the
// unnamed namespace with the same parameters, or they would be two different functions.
std::string Picture(const Sticker& sticker, int size);

std::vector<Point> Circle()
{
    std::vector<Point> points;
    for (int i = 0; i < 48; ++i) {
        const double a = 2 * kPi * i / 48;
        points.push_back({0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a)});
    }
    return points;
}

// The packages the stand-in writes. A frame is a sticker's outline in a
// saturated colour; the nose cycles through ten of them at 10 a second.
struct Frame
{
    // The name without its folder; WritePackage() stores it under "content/".
    std::string file;
    Sticker drawn;
};

struct Part
{
    int id;
    int style; // FSDStyle: 5 nose, 6 glasses, 7 hat, 8 static scene, 10 award
    std::vector<Frame> frames;
    // 0 for a part with a single still picture.
    int rate;
};

// Chooses the layout of data.json. Single and Older describe only the first part, Suit describes
// them all.
enum class Form
{
    Single,
    Suit,
    Older,
};

// Needs at least one part, and that part at least one frame: WritePackage() and Description() call
// front() without a test.
struct PackageSpec
{
    std::string name;
    int gid;
    int id;
    std::string zh;
    std::string en;
    Form form;
    std::vector<Part> parts;
};

// The name must be one of Stickers(), since the pointer is used unchecked.
std::vector<Frame> OneFrame(const std::string& name)
{
    return {{name + ".png", *FindSticker(name)}};
}

const std::vector<PackageSpec>& Packages()
{
    static const std::vector<PackageSpec> packages = [] {
        std::vector<Frame> nose;
        const uint32_t hues[] = {0xFF0000, 0xFF8000, 0xFFFF00, 0x80FF00, 0x00FF00,
                                 0x00FFFF, 0x0080FF, 0x0000FF, 0x8000FF, 0xFF00FF};
        for (int i = 0; i < 10; ++i) {
            // The ten frames share one circle and differ only in colour, so the animation is a
            // pure colour change.
            nose.push_back({"nose_" + std::to_string(i) + ".png", {"nose", hues[i], Circle()}});
        }
        // A suit's parts carry ids of their own, 1061 and 1062 under package 106; in the other
        // packages the part's id repeats the package's.
        return std::vector<PackageSpec>{
            {"star", 1, 101, "星星", "Star", Form::Single, {{101, 7, OneFrame("star"), 0}}},
            {"heart", 1, 102, "爱心", "Heart", Form::Single, {{102, 6, OneFrame("heart"), 0}}},
            {"sun", 1, 103, "太阳", "Sun", Form::Single, {{103, 8, OneFrame("sun"), 0}}},
            {"nose", 1, 104, "鼻子", "Nose", Form::Single, {{104, 5, nose, 10}}},
            {"award",
             1,
             105,
             "奖杯",
             "Award",
             Form::Single,
             {{105, 10, {{"award.png", {"award", 0xFFD600, Star()}}}, 0}}},
            {"suit",
             1,
             106,
             "套装",
             "Hat and glasses",
             Form::Suit,
             {{1061, 7, {{"hat.png", {"hat", 0x00C853, Crown()}}}, 0},
              {1062, 6, {{"glasses.png", {"glasses", 0x2962FF, Heart()}}}, 0}}},
            {"older",
             1,
             107,
             "旧星",
             "Older star",
             Form::Older,
             {{107, 7, {{"older.png", {"older", 0xD500F9, Star()}}}, 0}}},
            {"crown", 2, 201, "皇冠", "Crown", Form::Single, {{201, 7, OneFrame("crown"), 0}}},
        };
    }();
    return packages;
}

// Null means the name is not built in. MakeOwnPackage() relies on this to create files for known
// names only.
const PackageSpec* FindPackage(const std::string& name)
{
    for (const PackageSpec& spec : Packages()) {
        if (spec.name == name) {
            return &spec;
        }
    }
    return nullptr;
}

Poco::JSON::Object::Ptr CurrentItem(const Part& part)
{
    Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
    item->set("id", part.id);
    item->set("vdType", part.style);
    item->set("index", 0);
    item->set("ax", 32);
    item->set("ay", 96);
    item->set("bx", 96);
    item->set("by", 96);
    item->set("imagetype", 1);
    item->set("framerate", part.rate);
    // Derived from the list, so it always agrees with "image" below: 10 for the nose, 1 for a
    // still part.
    item->set("framecount", static_cast<int>(part.frames.size()));
    Poco::JSON::Array::Ptr images = new Poco::JSON::Array;
    for (const Frame& frame : part.frames) {
        images->add(frame.file);
    }
    item->set("image", images);
    return item;
}

// The package's "data.json" in the current form ("single" or "suit") or the
// older one ("group" items with "data" frames).
std::string Description(const PackageSpec& spec)
{
    Poco::JSON::Object root;
    root.set("gid", spec.gid);
    root.set("g_zh_name", std::string(spec.gid == 2 ? "自动贴纸" : "贴纸"));
    root.set("g_en_name", std::string(spec.gid == 2 ? "Automatic" : "Stickers"));
    root.set("vid", spec.id);
    root.set("zh_name", spec.zh);
    root.set("en_name", spec.en);
    root.set("thumb_name", std::string("thumbnail.png"));
    root.set("cover_name", std::string("cover.png"));
    // This form keeps the frame rate at the root instead of in the item, lists each frame as an
    // object with its own coordinates, and has no "category".
    if (spec.form == Form::Older) {
        const Part& part = spec.parts.front();
        root.set("framerate", part.rate);
        root.set("isSult", 0);
        Poco::JSON::Array::Ptr data = new Poco::JSON::Array;
        for (const Frame& frame : part.frames) {
            Poco::JSON::Object::Ptr element = new Poco::JSON::Object;
            element->set("name", frame.file);
            element->set("ax", 32);
            element->set("ay", 96);
            element->set("bx", 96);
            element->set("by", 96);
            element->set("index", 0);
            data->add(element);
        }
        Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
        item->set("id", part.id);
        item->set("vdType", part.style);
        item->set("data", data);
        Poco::JSON::Array::Ptr group = new Poco::JSON::Array;
        group->add(item);
        root.set("group", group);
    } else if (spec.form == Form::Suit) {
        // The category goes with the key that follows: 2 with a "suit" array, 1 with one "single"
        // object.
        root.set("category", 2);
        Poco::JSON::Array::Ptr suit = new Poco::JSON::Array;
        for (const Part& part : spec.parts) {
            suit->add(CurrentItem(part));
        }
        root.set("suit", suit);
    } else {
        root.set("category", 1);
        root.set("single", CurrentItem(spec.parts.front()));
    }
    std::ostringstream out;
    root.stringify(out);
    return out.str() + "\n";
}

} // namespace

// Gives an empty string for a name outside Stickers() and for a size that is not positive.
std::string DecorationRoutes::MakePicture(const std::string& name, int size)
{
    const Sticker* sticker = FindSticker(name);
    return sticker != nullptr ? Picture(*sticker, size) : std::string();
}

namespace {

// Draws the polygon as a square PNG. Each pixel keeps the full colour and only its alpha follows
// the covered share, so edges blend without a dark fringe. An empty string means a size of zero or
// less, or failed compression.
std::string Picture(const Sticker& drawn, int size)
{
    const Sticker* sticker = &drawn;
    if (size <= 0) {
        return std::string();
    }
    // RGBA rows, each after its filter byte (0), alpha from 4 × 4 samples.
    std::string raw;
    // One filter byte plus four bytes a pixel in each row: size 128 needs 128 × 513 = 65664 bytes.
    raw.reserve(static_cast<size_t>(size) * (size * 4 + 1));
    for (int y = 0; y < size; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel in each
                    // direction; dividing by size brings them into the unit square.
                    hits += Inside(sticker->outline, (x + (sx + 0.5) / 4) / size, (y + (sy + 0.5) / 4) / size)
                                ? 1
                                : 0;
                }
            }
            raw.push_back(static_cast<char>((sticker->rgb >> 16) & 0xFF));
            raw.push_back(static_cast<char>((sticker->rgb >> 8) & 0xFF));
            raw.push_back(static_cast<char>(sticker->rgb & 0xFF));
            // 0 hits give alpha 0, 8 give 127 and all 16 give 255.
            raw.push_back(static_cast<char>(hits * 255 / 16));
        }
    }
    // compressBound() is the worst case, so the buffer always suffices. compress2() then sets
    // packedSize to the real length, and the resize below cuts off the unused tail, which would
    // otherwise end up in IDAT.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return std::string();
    }
    packed.resize(packedSize);
    // The explicit lengths here and in IHDR matter: the IHDR literal contains zero bytes, at which
    // a plain C string would end.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // Width, height, 8 bits, colour type 6 (RGBA), deflate, no filter, no interlace.
    Chunk(png, "IHDR",
          BigEndian(static_cast<uint32_t>(size)) + BigEndian(static_cast<uint32_t>(size)) +
              std::string("\x08\x06\x00\x00\x00", 5));
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", std::string());
    return png;
}

} // namespace

// An unknown name returns false before any file is created. After a later failure a partial file
// can remain, which the caller has to remove.
bool DecorationRoutes::WritePackage(const std::string& name, const std::string& path)
{
    const PackageSpec* spec = FindPackage(name);
    if (spec == nullptr) {
        return false;
    }
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    // The first frame of the first part stands for the whole package: a suit shows its hat, the
    // nose its first colour.
    const Sticker& first = spec->parts.front().frames.front().drawn;
    bool ok = AddEntry(zip, "thumbnail.png", Picture(first, 48)) &&
              AddEntry(zip, "cover.png", Picture(first, 64)) &&
              AddEntry(zip, "data.json", Description(*spec));
    for (const Part& part : spec->parts) {
        for (const Frame& frame : part.frames) {
            // Testing ok first means that nothing more is drawn or added after a failure.
            ok = ok && AddEntry(zip, "content/" + frame.file, Picture(frame.drawn, 128));
        }
    }
    // Only packages named like a sticker, such as "star" or "crown", get an SVG as well.
    if (const Sticker* sticker = FindSticker(name)) {
        ok = ok && AddEntry(zip, "content/" + name + ".svg", Svg(*sticker));
    }
    // zipClose() stands first so that it runs even when ok is false; it writes the zip's directory
    // and releases the handle.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

DecorationRoutes::DecorationRoutes(std::string dataDir, AccountLookup lookup, ClassCheck classCheck)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup)), m_classCheck(std::move(classCheck))
{
    const fs::path folder = fs::path(m_dataDir) / "decorations";
    std::error_code ec;
    // An existing catalogue is left alone, so edits survive a restart. If the new one can't be
    // written, construction still succeeds and requests get kNoCatalogue.
    if (fs::exists(folder / "catalog.json", ec)) {
        return;
    }
    fs::create_directories(folder, ec);
    std::ofstream(folder / "catalog.json", std::ios::binary) << DefaultCatalogue();
}

// Both catalogue routes share one handler; the flag selects which parameters and checks apply.
void DecorationRoutes::Register(Router& router)
{
    router.Add("GET", "/QzConf/getQzVideoDressInfo",
               [this](auto& rq, auto& rs) { HandleCatalogue(rq, rs, false); });
    router.Add("GET", "/Conf/getVideoDressInfo",
               [this](auto& rq, auto& rs) { HandleCatalogue(rq, rs, true); });
    router.AddPrefix("GET", kPackagePrefix, [this](auto& rq, auto& rs) { HandlePackage(rq, rs); });
}

void DecorationRoutes::HandleCatalogue(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response, bool student)
{
    std::map<std::string, std::string> params;
    try {
        params = QueryParams(request);
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    if (student) {
        // operator[] gives an empty string for a missing parameter, so absent and empty tokens are
        // looked up alike.
        if (m_lookup(params["chatToken"]) == nullptr) {
            Log(kWhere, "student catalogue refused: unknown token");
            SendJsonError(response, 401, "invalid token");
            return;
        }
        if (params.find("tsign") == params.end() ||
            !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
            Log(kWhere, "student catalogue refused: bad tsign");
            SendJsonError(response, 403, "bad signature");
            return;
        }
    } else {
        const Account* account = m_lookup(params["token"]);
        // The null test must come first, as the uid is read through the pointer.
        if (account == nullptr || std::to_string(account->uid) != params["relId"]) {
            Log(kWhere, "catalogue refused: the token is not relId's");
            SendJson(response, 200, Refusal(kTokenRefused, "invalid token"));
            return;
        }
        const std::string& classId = params["classId"];
        // Up to 19 digits always fit an unsigned 64-bit number, so std::stoull below can't throw.
        // The || tests digits before converting, and with no m_classCheck set the class is not
        // examined.
        const bool digits =
            !classId.empty() && classId.size() <= 19 &&
            std::all_of(classId.begin(), classId.end(), [](unsigned char c) { return std::isdigit(c); });
        if (m_classCheck && (!digits || !m_classCheck(std::stoull(classId), *account))) {
            Log(kWhere, "catalogue refused: class \"" + classId + "\" is not the account's");
            SendJson(response, 200, Refusal(kClassRefused, "not a class of the account"));
            return;
        }
    }
    Poco::JSON::Array::Ptr groups;
    // Read on each request, so an edited catalogue is served at once. The root may be the bare
    // array of groups or an object holding it under "data"; a parse error or another type throws
    // and leaves groups null.
    try {
        std::ifstream in(fs::path(m_dataDir) / "decorations" / "catalog.json", std::ios::binary);
        const Poco::Dynamic::Var parsed = Poco::JSON::Parser().parse(in);
        if (parsed.type() == typeid(Poco::JSON::Array::Ptr)) {
            groups = parsed.extract<Poco::JSON::Array::Ptr>();
        } else {
            groups = parsed.extract<Poco::JSON::Object::Ptr>()->getArray("data");
        }
    } catch (const std::exception&) {
        groups = nullptr;
    }
    if (!groups) {
        Log(kWhere, "decorations/catalog.json does not read: no catalogue");
        SendJson(response, 200, Refusal(kNoCatalogue, "no catalogue"));
        return;
    }
    // Puts m_base before links that start with '/'; full addresses stay as they are. The pointers
    // refer into the parsed tree, so groups itself changes while the file does not. Entries of
    // another shape are passed over.
    for (size_t g = 0; g < groups->size(); ++g) {
        Poco::JSON::Object::Ptr group = groups->getObject(static_cast<unsigned>(g));
        Poco::JSON::Array::Ptr items = group ? group->getArray("data") : nullptr;
        for (size_t i = 0; items && i < items->size(); ++i) {
            Poco::JSON::Object::Ptr item = items->getObject(static_cast<unsigned>(i));
            if (item && item->has("zip_url")) {
                const std::string url = item->optValue<std::string>("zip_url", "");
                if (!url.empty() && url[0] == '/') {
                    item->set("zip_url", m_base + url);
                }
            }
        }
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("data", groups);
    Poco::JSON::Object reply;
    reply.set("code", kTaken);
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

void DecorationRoutes::MakeOwnPackage(const std::string& name, const fs::path& target)
{
    if (FindPackage(name) == nullptr) {
        return;
    }
    // HandlePackage() looked for the file without the lock, so the test is repeated under it.
    // Otherwise two first requests for a package would write the same ".new" file at once.
    std::lock_guard<std::mutex> guard(m_making);
    std::error_code ec;
    if (fs::exists(target, ec)) {
        return; // made by the request before
    }
    // Beside it first: a reader never gets half a zip.
    const std::string part = target.string() + ".new";
    if (!WritePackage(name, part)) {
        Log(kWhere, "package " + target.string() + " not written");
        fs::remove(part, ec);
        return;
    }
    // Both names are in the same folder, so this only changes the name. A failure is left in ec,
    // and the caller's own file test then leads to a 404.
    fs::rename(part, target, ec);
}

void DecorationRoutes::HandlePackage(Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response)
{
    std::string path;
    try {
        path = Poco::URI(request.getURI()).getPath();
    } catch (const std::exception&) {
        path.clear();
    }
    const std::string file =
        path.size() > std::strlen(kPackagePrefix) ? path.substr(std::strlen(kPackagePrefix)) : std::string();
    // Needing more than four characters refuses a bare ".zip", which would leave an empty package
    // name.
    const bool zipName = file.size() > 4 && file.compare(file.size() - 4, 4, ".zip") == 0;
    const fs::path target = fs::path(m_dataDir) / "decorations" / file;
    std::error_code ec;
    // A file already in the folder wins over the built-in package of the same name.
    if (zipName && PlainName(file) && !fs::exists(target, ec)) {
        MakeOwnPackage(file.substr(0, file.size() - 4), target);
    }
    // Tests the file again, as making it may have failed or the name may not be built in.
    // PlainName() stands before the file test, so a refused name is not looked up.
    if (!zipName || !PlainName(file) || !fs::is_regular_file(target, ec)) {
        Log(kWhere, "no decoration package \"" + file + "\"");
        SendJsonError(response, 404, "no such package");
        return;
    }
    std::ifstream in(target, std::ios::binary);
    // The whole file is read before sending because the reply states its length up front.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("application/zip");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace backend
