// Keeps a shared library's exported symbols to its API: every symbol that
// `nm -D --defined-only -C` lists, strong or weak, must belong to a class,
// function or namespace that carries the library's export macro in its
// public headers, or to a template of the standard library or Qt
// instantiated over public types. A symbol that names a class or function
// of the library's private sources fails the check with the symbol and the
// private name; one of another library (an inline function, vtable or
// template of its headers, which the compiler emits as a weak symbol) fails
// with the symbol and the outside name.
//
//   tavlo-export-check --lib FILE --macro NAME --public DIR... --private DIR...
//                      [--uses DIR...]
//
// --macro: a regular expression (alternatives for a library that exports
// a base class it links in); --public: the library's include/ folders; --private: the folders of its
// sources (the public folder, tests/, bench/ and fuzz/ inside them are
// skipped); --uses: the include/ folders of our libraries whose types this
// one's API builds on (their inline code may leave, like std's). Exit status 0 when the exported set is the
// API, 1 when not, 2 when the inputs cannot be read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Names
{
    std::set<std::string> api;        // classes and functions with the macro
    std::set<std::string> namespaces; // every namespace of the library
    std::set<std::string> internal;   // classes and functions of the private sources
    std::set<std::string> declared;   // every class of the public headers
    std::set<std::string> used;       // the classes of libraries the API builds on
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp";
}

// Group 1 of every match; a name right after "::" (a member defined out of
// its class) is not a name of its own.
void Collect(const std::string& text, const std::regex& re, std::set<std::string>& out)
{
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<size_t>((*it).position(1));
        if (at < 2 || text.compare(at - 2, 2, "::") != 0) {
            out.insert((*it)[1]);
        }
    }
}

void ScanUsed(const fs::path& dir, Names& names)
{
    const std::regex anyType("\\b(?:class|struct|union|enum)\\s+(?:class\\s+|struct\\s+)?(?:[A-Z_]+_API\\s+)?"
                             "([A-Za-z_]\\w*)\\s*(?:final\\s*)?[:{<]");
    // A used library's namespaces are known too: its types' inline code
    // names them (imora::classkey::Data in a vector of the room's).
    const std::regex space("\\bnamespace[ \\t]+([A-Za-z_]\\w*)[ \\t]*\\{");
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && IsSource(entry.path())) {
            const std::string text = ReadAll(entry.path());
            Collect(text, anyType, names.used);
            Collect(text, space, names.used);
        }
    }
}

void ScanPublic(const fs::path& dir, const std::string& macro, Names& names)
{
    const std::regex type("\\b(?:class|struct|union)\\s+" + macro + "\\s+([A-Za-z_]\\w*)");
    const std::regex function(macro + "\\s+[^;{(]*?\\b([A-Za-z_]\\w*)\\s*\\(");
    const std::regex space("\\bnamespace[ \\t]+([A-Za-z_]\\w*)[ \\t]*\\{");
    const std::regex anyType("\\b(?:class|struct|union|enum)\\s+(?:class\\s+|struct\\s+)?(?:[A-Z_]+_API\\s+)?"
                             "([A-Za-z_]\\w*)\\s*(?:final\\s*)?[:{<]");
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || !IsSource(entry.path())) {
            continue;
        }
        const std::string text = ReadAll(entry.path());
        Collect(text, anyType, names.declared);
        Collect(text, type, names.api);
        Collect(text, function, names.api);
        Collect(text, space, names.namespaces);
    }
}

void ScanPrivate(const fs::path& dir, const std::vector<std::string>& publicDirs, Names& names)
{
    // Class names, and free functions declared at the start of a line.
    const std::regex type(
        "\\b(?:class|struct|union)\\s+(?:[A-Z_]+_API\\s+|__attribute__\\s*\\(\\(.*?\\)\\)\\s*)?"
        "([A-Za-z_]\\w*)\\s*(?:final\\s*)?[:{]");
    const std::regex function("^[A-Za-z_][\\w:<>,*& ]*?\\b([A-Za-z_]\\w*)\\s*\\(", std::regex::multiline);
    const std::regex space("\\bnamespace[ \\t]+([A-Za-z_]\\w*)[ \\t]*\\{");
    static const std::set<std::string> noise = {
        "if", "for", "while", "switch", "return", "sizeof", "defined", "Q_OBJECT", "Q_DECLARE_METATYPE",
        "main",
        // Built-in types: a line such as "std::function<void(bool)> X::f()" reads as a call of void.
        "void", "bool", "char", "int", "long", "short", "float", "double", "unsigned", "signed", "auto"};
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (it->is_directory()) {
            const bool isPublic =
                std::any_of(publicDirs.begin(), publicDirs.end(),
                            [&](const std::string& p) { return fs::equivalent(it->path(), p, ec); });
            if (isPublic || leaf == "tests" || leaf == "bench" || leaf == "fuzz") {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path())) {
            continue;
        }
        const std::string text = ReadAll(it->path());
        std::set<std::string> found;
        Collect(text, type, found);
        Collect(text, function, found);
        for (const std::string& name : found) {
            if (!noise.count(name)) {
                names.internal.insert(name);
            }
        }
        Collect(text, space, names.namespaces);
    }
}

// "vtable for X", "non-virtual thunk to X::f()" and the like name X.
std::string StripKind(std::string symbol)
{
    static const char* const kinds[] = {"vtable for ",
                                        "typeinfo for ",
                                        "typeinfo name for ",
                                        "VTT for ",
                                        "construction vtable for ",
                                        "guard variable for ",
                                        "non-virtual thunk to ",
                                        "virtual thunk to ",
                                        "covariant return thunk to ",
                                        "TLS init function for ",
                                        "TLS wrapper function for ",
                                        "transaction clone for "};
    for (bool again = true; again;) {
        again = false;
        for (const char* kind : kinds) {
            const std::string k(kind);
            if (symbol.compare(0, k.size(), k) == 0) {
                symbol.erase(0, k.size());
                again = true;
            }
        }
    }
    return symbol;
}

// The qualified name's parts at template depth 0, each without its template
// arguments, which go to args. The parameter list ends the name.
std::vector<std::string> Parts(const std::string& symbol, std::string& args)
{
    std::vector<std::string> parts(1);
    int depth = 0;
    for (size_t i = 0; i < symbol.size(); ++i) {
        const char c = symbol[i];
        if (c == '<') {
            ++depth;
            args += ' ';
        } else if (c == '>') {
            --depth;
            args += ' ';
        } else if (depth > 0) {
            args += c;
        } else if (c == '(' && parts.back().rfind("operator", 0) != 0) {
            break;
        } else if (c == ':' && i + 1 < symbol.size() && symbol[i + 1] == ':') {
            parts.emplace_back();
            ++i;
        } else if (c != ' ' || !parts.back().empty()) {
            parts.back() += c;
        }
    }
    return parts;
}

// The owners of the qualified names in a template argument list: the first
// part of each that is not one of the library's namespaces.
std::set<std::string> Owners(const std::string& text, const std::set<std::string>& namespaces)
{
    static const std::regex name("[A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*");
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
        std::string rest = it->str();
        for (;;) {
            const size_t sep = rest.find("::");
            const std::string first = rest.substr(0, sep);
            if (sep == std::string::npos || !namespaces.count(first)) {
                out.insert(first);
                break;
            }
            rest.erase(0, sep + 2);
        }
    }
    return out;
}

// The language's, the standard library's and Qt's own names: their
// templates instantiated over the library's types may leave with the API
// (so may the linker's own symbols).
bool IsStdOrQt(const std::string& name)
{
    static const std::set<std::string> own = {
        "std", "__gnu_cxx", "__cxxabiv1", "void", "bool", "char", "signed", "unsigned", "short", "int",
        "long", "float", "double", "wchar_t", "char16_t", "char32_t", "_edata", "_end", "__bss_start",
        "_init", "_fini",
        // words of demangled type and lambda names
        "const", "volatile", "lambda", "anonymous", "namespace", "unnamed", "decltype", "noexcept",
        "operator", "true", "false", "nullptr", "u", "ul", "ull", "l", "ll"};
    if (own.count(name)) {
        return true;
    }
    return name.size() > 1 && name[0] == 'Q' &&
           (std::isupper(static_cast<unsigned char>(name[1])) || name.compare(0, 2, "Qt") == 0);
}

// A function template's name starts with its return type ("void std",
// "unsigned long QHash"): the last word is the name.
std::string LastWord(std::string part)
{
    while (!part.empty() && part.back() == ' ') {
        part.pop_back();
    }
    const size_t space = part.find_last_of(' ');
    return space == std::string::npos ? part : part.substr(space + 1);
}

bool ReadSymbols(const std::string& lib, std::vector<std::string>& symbols)
{
    const std::string command = "nm -D --defined-only -C '" + lib + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::cerr << "cannot run " << command << "\n";
        return false;
    }
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        // "address type name"; absolute symbols (version nodes) carry no code.
        std::istringstream in(line);
        std::string address, type, name;
        in >> address >> type;
        std::getline(in, name);
        if (!name.empty() && name[0] == ' ') {
            name.erase(0, 1);
        }
        // A lower-case type other than weak (v, w), unique (u) or indirect (i)
        // is a local symbol: listed for a thread-local's relocation, bound by
        // no one outside.
        const bool local = type.size() == 1 && std::islower(static_cast<unsigned char>(type[0])) &&
                           std::string("uvwi").find(type[0]) == std::string::npos;
        if (!name.empty() && type != "A" && !local) {
            symbols.push_back(name);
        }
    }
    if (pclose(pipe) != 0 || symbols.empty()) {
        std::cerr << command << " failed or listed nothing\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string lib, macro;
    std::vector<std::string> publicDirs, privateDirs, usedDirs;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--lib") {
            lib = argv[i + 1];
        } else if (option == "--macro") {
            macro = argv[i + 1];
        } else if (option == "--public") {
            publicDirs.push_back(argv[i + 1]);
        } else if (option == "--private") {
            privateDirs.push_back(argv[i + 1]);
        } else if (option == "--uses") {
            usedDirs.push_back(argv[i + 1]);
        }
    }
    std::error_code ec;
    Names names;
    auto folders = [&](const std::vector<std::string>& dirs) {
        return std::all_of(dirs.begin(), dirs.end(),
                           [&](const std::string& d) { return fs::is_directory(d, ec); });
    };
    if (lib.empty() || macro.empty() || publicDirs.empty() || !folders(publicDirs) || privateDirs.empty() ||
        !folders(usedDirs)) {
        std::cerr << "usage: tavlo-export-check --lib FILE --macro NAME --public DIR... --private DIR... "
                     "[--uses DIR...]\n";
        return 2;
    }
    for (const std::string& dir : usedDirs) {
        ScanUsed(dir, names);
    }
    for (const std::string& dir : publicDirs) {
        ScanPublic(dir, macro, names);
    }
    for (const std::string& dir : privateDirs) {
        ScanPrivate(dir, publicDirs, names);
    }
    for (const std::string& name : names.api) {
        names.internal.erase(name);
    }
    for (const std::string& name : names.namespaces) {
        names.internal.erase(name);
    }
    std::vector<std::string> symbols;
    if (!ReadSymbols(lib, symbols)) {
        return 2;
    }

    int faults = 0, api = 0, outside = 0, foreign = 0;
    for (const std::string& symbol : symbols) {
        std::string args;
        std::vector<std::string> parts = Parts(StripKind(symbol), args);
        parts.front() = LastWord(parts.front());
        size_t owner = 0;
        while (owner + 1 < parts.size() && names.namespaces.count(parts[owner])) {
            ++owner;
        }
        if (names.api.count(parts[owner])) {
            ++api;
            continue;
        }
        // The owner and the template arguments, not the member's own name.
        std::set<std::string> words = Owners(args, names.namespaces);
        words.insert(parts[owner]);
        std::string internal;
        for (const std::string& w : words) {
            if (names.internal.count(w)) {
                internal = w;
                break;
            }
        }
        if (!internal.empty()) {
            ++faults;
            std::cout << lib << ": exports \"" << symbol << "\", which names " << internal
                      << " of the private sources\n";
            continue;
        }
        // Ours, std's, Qt's or a used library's name, over such names only.
        auto known = [&](const std::string& name) {
            return IsStdOrQt(name) || names.namespaces.count(name) || names.api.count(name) ||
                   names.declared.count(name) || names.used.count(name);
        };
        std::string stranger;
        if (!IsStdOrQt(parts.front()) && !names.namespaces.count(parts.front()) &&
            !names.declared.count(parts[owner]) && !names.used.count(parts[owner])) {
            stranger = parts[owner];
        }
        for (const std::string& w : Owners(args, names.namespaces)) {
            if (stranger.empty() && !known(w)) {
                stranger = w;
            }
        }
        if (stranger.empty()) {
            ++outside;
            continue;
        }
        ++foreign;
        std::cout << lib << ": exports \"" << symbol << "\", which names " << stranger
                  << " of an outside library\n";
    }
    std::cout << symbols.size() << " exported symbols: " << api << " of the API (" << macro << "), "
              << outside << " of std, Qt or used libraries' inline code, " << faults << " of private code, "
              << foreign << " of outside libraries\n";
    return faults == 0 && foreign == 0 ? 0 : 1;
}
