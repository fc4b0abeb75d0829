// Reads every #include of a source tree and refuses the edges that the layer
// table (cmake/layers.txt) does not allow, one "file:line: ..." per edge, and
// the include cycles between the folders of a group the table names acyclic.
// Every folder stands on a floor; an include into a higher floor is refused
// unless an "up" row, with its reason above it, names it.
//
//   tavlo-layer-check --table FILE --root DIR [--qt-include DIR] [--graph]
//
// --graph prints each folder-to-folder edge with its floors and count (for
// whoever places a new folder).
//
// Exit status: 0 when every edge is allowed, 1 when one is not, 2 when the
// table or the tree cannot be read.
//
// Threads: one; the tool runs and ends.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rule
{
    bool allow = false;
    std::string from;
    std::vector<std::string> to;
    int line = 0;
};

struct Root
{
    std::string path;   // relative to the tree's root
    std::string prefix; // empty: for every file
};

struct Floor
{
    std::string name; // a folder name (and its sub-folders), or a glob
    int floor = 0;
};

struct Table
{
    std::vector<std::pair<std::string, std::string>> folders; // path prefix, name
    std::vector<Floor> floors;
    std::vector<Rule> ups; // the named exceptions to the floors
    std::vector<Root> roots;
    std::map<std::string, int> tier;
    std::vector<Rule> rules;
    std::vector<std::string> skip;
    std::string publicDir;
    std::vector<std::vector<std::string>> acyclic;             // each group's folder globs
    std::vector<std::pair<std::string, std::string>> problems; // where, what: table faults reported
};

// The word of an acyclic row that means: between the top folders.
const char* const kTopFolders = "top-folders";

// '*' matches any run of characters, '/' included.
bool Glob(const std::string& pattern, const std::string& text)
{
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool UnderPath(const std::string& file, const std::string& dir)
{
    return dir.empty() || dir == "." || file == dir ||
           (file.size() > dir.size() && file.compare(0, dir.size(), dir) == 0 && file[dir.size()] == '/');
}

bool ReadTable(const std::string& path, Table& table)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    std::string text;
    int lineNo = 0;
    int tiers = 0;
    bool afterComment = false;
    while (std::getline(in, text)) {
        ++lineNo;
        const bool comment =
            text.find_first_not_of(" \t") != std::string::npos && text[text.find_first_not_of(" \t")] == '#';
        const bool reasoned = afterComment;
        afterComment = comment;
        const size_t hash = text.find('#');
        if (hash != std::string::npos) {
            text.erase(hash);
        }
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        const std::string& kind = w[0];
        if (kind == "folder" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); ++i) {
                table.folders.emplace_back(w[i], w[1]);
            }
        } else if (kind == "root" && (w.size() == 2 || w.size() == 3)) {
            table.roots.push_back(Root{w[1], w.size() == 3 ? w[2] : std::string()});
        } else if (kind == "floor" && w.size() >= 3 && !w[1].empty() &&
                   w[1].find_first_not_of("0123456789") == std::string::npos) {
            for (size_t i = 2; i < w.size(); ++i) {
                table.floors.push_back(Floor{w[i], std::stoi(w[1])});
            }
        } else if (kind == "up" && w.size() >= 3) {
            // An exception with no reason beside it is how a layer map
            // quietly stops meaning anything.
            if (!reasoned) {
                table.problems.emplace_back(path + ":" + std::to_string(lineNo),
                                            "an up row needs its reason on the comment line above it");
            }
            table.ups.push_back(Rule{true, w[1], {w.begin() + 2, w.end()}, lineNo});
        } else if (kind == "tier" && w.size() >= 2) {
            for (size_t i = 1; i < w.size(); ++i) {
                table.tier[w[i]] = tiers;
            }
            ++tiers;
        } else if ((kind == "allow" || kind == "deny") && w.size() >= 3) {
            table.rules.push_back(Rule{kind == "allow", w[1], {w.begin() + 2, w.end()}, lineNo});
        } else if (kind == "skip" && w.size() >= 2) {
            table.skip.insert(table.skip.end(), w.begin() + 1, w.end());
        } else if (kind == "acyclic" && w.size() >= 2) {
            table.acyclic.emplace_back(w.begin() + 1, w.end());
        } else if (kind == "public" && w.size() == 2) {
            table.publicDir = w[1];
        } else {
            std::cerr << path << ":" << lineNo << ": not understood: " << text << "\n";
            return false;
        }
    }
    // Longest path first, so that a sub-folder's row wins over its parent's.
    std::stable_sort(table.folders.begin(), table.folders.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return true;
}

// A glob row decides first (the tests of any folder); else the longest name
// that is the folder or one of its parents.
std::optional<int> FloorOf(const Table& table, const std::string& folder)
{
    for (const Floor& f : table.floors) {
        if (f.name.find('*') != std::string::npos && Glob(f.name, folder)) {
            return f.floor;
        }
    }
    const Floor* best = nullptr;
    for (const Floor& f : table.floors) {
        if (f.name.find('*') == std::string::npos && UnderPath(folder, f.name) &&
            (!best || f.name.size() > best->name.size())) {
            best = &f;
        }
    }
    return best ? std::optional<int>(best->floor) : std::nullopt;
}

std::optional<std::string> FolderOf(const Table& table, const std::string& file)
{
    for (const auto& [prefix, name] : table.folders) {
        if (UnderPath(file, prefix)) {
            return name;
        }
    }
    return std::nullopt;
}

bool IsPublic(const Table& table, const std::string& file)
{
    if (table.publicDir.empty()) {
        return false;
    }
    const std::string part = "/" + table.publicDir + "/";
    return ("/" + file).find(part) != std::string::npos;
}

// The group of a header from outside the tree: "QtWidgets" and the like for
// Qt, empty for everything else.
std::string FindOutsideGroup(const std::string& header, const std::string& qtInclude)
{
    static const std::regex qtModule(R"(^(Qt[A-Za-z]+)/)");
    std::smatch m;
    if (std::regex_search(header, m, qtModule)) {
        return m[1];
    }
    if (header.find('/') != std::string::npos) {
        return std::string();
    }
    const bool qtClass =
        header.size() > 1 && header[0] == 'Q' && std::isupper(static_cast<unsigned char>(header[1]));
    if (!qtInclude.empty()) {
        std::error_code ec;
        for (const char* first : {"QtCore", "QtGui", "QtWidgets"}) {
            if (fs::exists(fs::path(qtInclude) / first / header, ec)) {
                return first;
            }
        }
        for (const auto& entry : fs::directory_iterator(qtInclude, ec)) {
            const std::string module = entry.path().filename().string();
            if (module.rfind("Qt", 0) == 0 && fs::exists(entry.path() / header, ec)) {
                return module;
            }
        }
    }
    return qtClass ? "Qt" : std::string();
}

// Each header once: the same few hundred are included thousands of times,
// and each look-up lists Qt's header folders.
std::string OutsideGroup(const std::string& header, const std::string& qtInclude)
{
    static std::map<std::string, std::string> known;
    const auto found = known.find(header);
    if (found != known.end()) {
        return found->second;
    }
    return known.emplace(header, FindOutsideGroup(header, qtInclude)).first->second;
}

struct Verdict
{
    bool allowed = false;
    std::string why;
};

Verdict Judge(const Table& table, const std::string& from, const std::string& to, std::set<int>& usedUps)
{
    const std::optional<int> fromFloor = FloorOf(table, from);
    const std::optional<int> toFloor = FloorOf(table, to);
    if (fromFloor && toFloor && *toFloor > *fromFloor) {
        for (const Rule& up : table.ups) {
            if (!Glob(up.from, from)) {
                continue;
            }
            for (const std::string& pattern : up.to) {
                if (Glob(pattern, to)) {
                    usedUps.insert(up.line);
                    return Verdict{true, "up row line " + std::to_string(up.line)};
                }
            }
        }
        return Verdict{false, "floor " + std::to_string(*toFloor) + " is above floor " +
                                  std::to_string(*fromFloor) + " and no up row names the edge"};
    }
    for (const Rule& rule : table.rules) {
        if (!Glob(rule.from, from)) {
            continue;
        }
        for (const std::string& pattern : rule.to) {
            if (Glob(pattern, to)) {
                return Verdict{rule.allow, "line " + std::to_string(rule.line)};
            }
        }
    }
    const auto a = table.tier.find(from);
    const auto b = table.tier.find(to);
    if (a != table.tier.end() && b != table.tier.end()) {
        return Verdict{b->second < a->second, b->second < a->second ? "a lower tier" : "not a lower tier"};
    }
    if (fromFloor && toFloor) {
        return Verdict{true, "the same or a lower floor"};
    }
    return Verdict{false, "no row allows it"};
}

class Checker
{
public:
    Checker(const Table& table, fs::path root, std::string qtInclude)
        : m_table(table), m_root(std::move(root)), m_qtInclude(std::move(qtInclude))
    {
    }

    struct Edge
    {
        std::string file;
        int line = 0;
        std::string target;
    };

    int errors() const { return m_errors; }
    const std::vector<Edge>& TreeEdges() const { return m_treeEdges; }
    int edges() const { return m_edges; }
    const std::set<int>& UsedUps() const { return m_usedUps; }
    // from -> to -> includes, between different folders
    const std::map<std::pair<std::string, std::string>, int>& FolderEdges() const { return m_folderEdges; }

    void ReportTable(const std::string& where, const std::string& text)
    {
        ++m_errors;
        std::cout << where << ": " << text << "\n";
    }

    void CheckFile(const std::string& rel)
    {
        const std::optional<std::string> from = FolderOf(m_table, rel);
        if (!from) {
            Report(rel, 1, "the file's folder has no row in the layer table");
            return;
        }
        std::ifstream in(m_root / rel);
        static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        std::string text;
        int lineNo = 0;
        while (std::getline(in, text)) {
            ++lineNo;
            // Only a directive's line goes to the expression: it costs
            // scores of times a plain scan, and under the checkers' build
            // (which builds this tool too) that made the check outlast its
            // time-out.
            const size_t first = text.find_first_not_of(" \t");
            if (first == std::string::npos || text[first] != '#') {
                continue;
            }
            std::smatch m;
            if (!std::regex_search(text, m, include)) {
                continue;
            }
            const std::string header = m[2];
            const std::optional<std::string> target = Resolve(rel, header, m[1] == "\"");
            if (target) {
                CheckTreeEdge(rel, lineNo, header, *from, *target);
            } else {
                CheckOutsideEdge(rel, lineNo, header, *from);
            }
        }
    }

private:
    std::optional<std::string> Resolve(const std::string& rel, const std::string& header, bool quoted) const
    {
        std::error_code ec;
        if (quoted) {
            const fs::path beside = (fs::path(rel).parent_path() / header).lexically_normal();
            if (fs::is_regular_file(m_root / beside, ec)) {
                return beside.generic_string();
            }
        }
        for (const Root& root : m_table.roots) {
            if (!UnderPath(rel, root.prefix)) {
                continue;
            }
            const fs::path candidate = (fs::path(root.path) / header).lexically_normal();
            if (fs::is_regular_file(m_root / candidate, ec)) {
                return candidate.generic_string();
            }
        }
        return std::nullopt;
    }

    void CheckTreeEdge(const std::string& rel, int lineNo, const std::string& header, const std::string& from,
                       const std::string& target)
    {
        ++m_edges;
        m_treeEdges.push_back(Edge{rel, lineNo, target});
        if (IsPublic(m_table, rel) && !IsPublic(m_table, target)) {
            Report(rel, lineNo,
                   "public header includes the private header \"" + header + "\" (" + target + ")");
        }
        const std::optional<std::string> to = FolderOf(m_table, target);
        if (!to || *to == from) {
            return;
        }
        ++m_folderEdges[{from, *to}];
        const Verdict v = Judge(m_table, from, *to, m_usedUps);
        if (!v.allowed) {
            Report(rel, lineNo,
                   "\"" + header + "\": " + from + " may not include " + *to + " (" + v.why + ")");
        }
    }

    void CheckOutsideEdge(const std::string& rel, int lineNo, const std::string& header,
                          const std::string& from)
    {
        const std::string group = OutsideGroup(header, m_qtInclude);
        if (group.empty()) {
            return;
        }
        ++m_edges;
        for (const Rule& rule : m_table.rules) {
            if (rule.allow || !Glob(rule.from, from)) {
                continue;
            }
            for (const std::string& pattern : rule.to) {
                // A bare '*' means the tree's folders; an outside group is
                // refused only where a row names it.
                if (pattern.find_first_not_of('*') != std::string::npos && Glob(pattern, group)) {
                    Report(rel, lineNo,
                           "<" + header + "> (" + group + "): " + from + " may not include it (line " +
                               std::to_string(rule.line) + ")");
                    return;
                }
            }
        }
    }

    void Report(const std::string& rel, int lineNo, const std::string& text)
    {
        ++m_errors;
        std::cout << rel << ":" << lineNo << ": " << text << "\n";
    }

    const Table& m_table;
    fs::path m_root;
    std::string m_qtInclude;
    int m_errors = 0;
    int m_edges = 0;
    std::vector<Edge> m_treeEdges;
    std::set<int> m_usedUps;
    std::map<std::pair<std::string, std::string>, int> m_folderEdges;
};

// The include cycles between the folders of each acyclic group. A public
// header counts with the folder of its source of the same name in the group
// (the headers of a library may all sit in its include/ folder, which would
// hide a cycle between the folders that implement them). One line per cycle, then
// one per include on it.
int CheckCycles(const Table& table, const std::vector<std::string>& files,
                const std::vector<Checker::Edge>& edges)
{
    int cycles = 0;
    for (const std::vector<std::string>& globs : table.acyclic) {
        std::string group;
        for (const std::string& glob : globs) {
            group += (group.empty() ? "" : " ") + glob;
        }
        // Between the top folders a node is a top folder, or one of its
        // floors where its folders stand on several (base/ and platform/).
        const bool top = globs.size() == 1 && globs.front() == kTopFolders;
        std::map<std::string, std::set<int>> topFloors;
        auto topOf = [](const std::string& folder) { return folder.substr(0, folder.find('/')); };
        int topFloor = 0;
        for (const Floor& f : table.floors) {
            topFloor = std::max(topFloor, f.floor);
        }
        if (top) {
            for (const auto& row : table.folders) {
                if (const auto floor = FloorOf(table, row.second)) {
                    topFloors[topOf(row.second)].insert(*floor);
                }
            }
        }
        auto nodeOf = [&](const std::string& folder) {
            if (!top) {
                return folder;
            }
            const std::string name = topOf(folder);
            return topFloors[name].size() > 1 ? name + "@" + std::to_string(*FloorOf(table, folder)) : name;
        };
        auto inGroup = [&](const std::string& file) -> std::optional<std::string> {
            const std::optional<std::string> folder = FolderOf(table, file);
            if (top) {
                // The top floor (tests, tools) reaches anything and closes
                // no cycle of the product's.
                const auto floor = folder ? FloorOf(table, *folder) : std::nullopt;
                return floor && *floor < topFloor ? folder : std::nullopt;
            }
            const bool member =
                folder && std::any_of(globs.begin(), globs.end(),
                                      [&](const std::string& glob) { return Glob(glob, *folder); });
            return member ? folder : std::nullopt;
        };
        // A header's source of the same name is looked for in its own top
        // folder only when the group is the top folders: across the tree
        // the same name means nothing.
        auto stemKey = [&](const std::string& file, const std::string& folder) {
            return (top ? topOf(folder) + "/" : std::string()) + fs::path(file).stem().string();
        };
        std::map<std::string, std::vector<std::string>> sourceFolders; // stem -> folders of its sources
        std::set<std::string> implementing;                            // folders with sources
        for (const std::string& file : files) {
            const fs::path path(file);
            const std::string ext = path.extension().string();
            if (ext != ".cpp" && ext != ".cc") {
                continue;
            }
            if (const auto folder = inGroup(file)) {
                sourceFolders[stemKey(file, *folder)].push_back(*folder);
                implementing.insert(*folder);
            }
        }
        // A file's place in the graph: the folder of its source (its own
        // folder's first, else the only one). A header of no source counts
        // with its folder, but in a folder of headers alone it is a place of
        // its own, so that it closes no cycle it is not on.
        auto home = [&](const std::string& file) -> std::optional<std::string> {
            const auto folder = inGroup(file);
            if (!folder) {
                return std::nullopt;
            }
            const fs::path path(file);
            const std::string ext = path.extension().string();
            if (ext == ".cpp" || ext == ".cc") {
                return nodeOf(*folder);
            }
            // A header beside sources is its own folder's; only a public
            // header (include/) counts with the folder of its source.
            const auto it =
                IsPublic(table, file) ? sourceFolders.find(stemKey(file, *folder)) : sourceFolders.end();
            if (it == sourceFolders.end()) {
                return top || implementing.count(*folder) ? nodeOf(*folder) : file;
            }
            const auto& folders = it->second;
            if (std::find(folders.begin(), folders.end(), *folder) != folders.end()) {
                return nodeOf(*folder);
            }
            return nodeOf(folders.size() == 1 ? folders.front() : *folder);
        };
        std::map<std::string, std::map<std::string, std::vector<std::string>>> graph; // from -> to -> where
        for (const Checker::Edge& edge : edges) {
            const auto from = home(edge.file);
            const auto to = home(edge.target);
            if (from && to && *from != *to) {
                graph[*from][*to].push_back(edge.file + ":" + std::to_string(edge.line));
                graph[*to];
            }
        }
        // Tarjan's strongly connected components, without recursion.
        std::map<std::string, int> index, low;
        std::map<std::string, bool> onStack;
        std::vector<std::string> stack;
        std::vector<std::vector<std::string>> components;
        int next = 0;
        for (const auto& start : graph) {
            if (index.count(start.first)) {
                continue;
            }
            std::vector<
                std::pair<std::string, std::map<std::string, std::vector<std::string>>::const_iterator>>
                walk;
            auto enter = [&](const std::string& v) {
                index[v] = low[v] = next++;
                stack.push_back(v);
                onStack[v] = true;
                walk.emplace_back(v, graph.at(v).begin());
            };
            enter(start.first);
            while (!walk.empty()) {
                auto& [v, it] = walk.back();
                if (it != graph.at(v).end()) {
                    const std::string w = it->first;
                    ++it;
                    if (!index.count(w)) {
                        enter(w);
                    } else if (onStack[w]) {
                        low[v] = std::min(low[v], index[w]);
                    }
                    continue;
                }
                const std::string done = v;
                walk.pop_back();
                if (!walk.empty()) {
                    low[walk.back().first] = std::min(low[walk.back().first], low[done]);
                }
                if (low[done] == index[done]) {
                    std::vector<std::string> component;
                    std::string w;
                    do {
                        w = stack.back();
                        stack.pop_back();
                        onStack[w] = false;
                        component.push_back(w);
                    } while (w != done);
                    if (component.size() > 1) {
                        std::sort(component.begin(), component.end());
                        components.push_back(component);
                    }
                }
            }
        }
        std::sort(components.begin(), components.end());
        for (const auto& component : components) {
            ++cycles;
            std::string names;
            for (const std::string& name : component) {
                names += (names.empty() ? "" : ", ") + name;
            }
            std::cout << "include cycle in " << group << " between " << names << "\n";
            for (const std::string& from : component) {
                for (const auto& [to, where] : graph.at(from)) {
                    if (std::binary_search(component.begin(), component.end(), to)) {
                        for (const std::string& at : where) {
                            std::cout << at << ": " << from << " includes " << to << "\n";
                        }
                    }
                }
            }
        }
    }
    return cycles;
}

bool Skipped(const Table& table, const std::string& rel, const fs::path& root, const fs::path& dir)
{
    const std::string name = dir.filename().string();
    if (name.empty() || name[0] == '.') {
        return true;
    }
    std::error_code ec;
    if (fs::exists(root / rel / "CMakeCache.txt", ec)) {
        return true; // a build folder inside the tree
    }
    return std::any_of(table.skip.begin(), table.skip.end(),
                       [&](const std::string& s) { return UnderPath(rel, s); });
}

} // namespace

int main(int argc, char** argv)
{
    std::string tablePath, rootPath, qtInclude;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--table") {
            tablePath = argv[i + 1];
        } else if (option == "--root") {
            rootPath = argv[i + 1];
        } else if (option == "--qt-include") {
            qtInclude = argv[i + 1];
        }
    }
    bool graph = false;
    for (int i = 1; i < argc; ++i) {
        graph = graph || std::string(argv[i]) == "--graph";
    }
    if (tablePath.empty() || rootPath.empty()) {
        std::cerr << "usage: tavlo-layer-check --table FILE --root DIR [--qt-include DIR]\n";
        return 2;
    }
    Table table;
    if (!ReadTable(tablePath, table)) {
        return 2;
    }
    const fs::path root = fs::path(rootPath);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::cerr << rootPath << ": not a folder\n";
        return 2;
    }
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) {
            std::cerr << rootPath << ": " << ec.message() << "\n";
            return 2;
        }
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_directory(ec)) {
            if (Skipped(table, rel, root, it->path())) {
                it.disable_recursion_pending();
            }
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc") {
            files.push_back(rel);
        }
    }
    std::sort(files.begin(), files.end());
    Checker checker(table, root, qtInclude);
    for (const auto& [where, what] : table.problems) {
        checker.ReportTable(where, what);
    }
    // A folder with no floor would be judged by the rows alone, and the
    // floors would mean nothing for the next folder added.
    if (!table.floors.empty()) {
        std::set<std::string> named;
        for (const auto& row : table.folders) {
            if (named.insert(row.second).second && !FloorOf(table, row.second)) {
                checker.ReportTable(tablePath, "folder " + row.second + " stands on no floor");
            }
        }
    }
    for (const std::string& rel : files) {
        checker.CheckFile(rel);
    }
    // An exception no include needs any more is one a future include could
    // slip through unseen.
    for (const Rule& up : table.ups) {
        if (!checker.UsedUps().count(up.line)) {
            checker.ReportTable(tablePath + ":" + std::to_string(up.line), "up row used by no include");
        }
    }
    if (graph) {
        for (const auto& [edge, count] : checker.FolderEdges()) {
            const auto a = FloorOf(table, edge.first);
            const auto b = FloorOf(table, edge.second);
            std::cout << "edge " << edge.first << " (" << (a ? std::to_string(*a) : "?") << ") -> "
                      << edge.second << " (" << (b ? std::to_string(*b) : "?") << ") " << count << "\n";
        }
    }
    const int cycles = CheckCycles(table, files, checker.TreeEdges());
    std::cout << files.size() << " files, " << checker.edges() << " checked includes, " << checker.errors()
              << " not allowed by " << tablePath << ", " << cycles << " include cycle(s)\n";
    return checker.errors() == 0 && cycles == 0 ? 0 : 1;
}
