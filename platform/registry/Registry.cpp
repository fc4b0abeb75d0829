/*
 * Keeps a small registry in ini-style text files without a cache: a read or change parses the
 * whole file into a Store, and a change writes the whole file back. Readers get their own copy
 * through Snapshot and search it once the locks are released. Changes go through Modify and
 * ModifyLocked, which run a callback on the freshly parsed Store and save only when it returns Ok.
 * Serialise must write what Parse can read back, so EscapeText and Unquote have to change
 * together. Locks are taken in one order, the per-file mutex before the lock file.
 */
#include "registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVector>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace registry {
namespace {

const char kMachineEnv[] = "TAVLO_MACHINE_REGISTRY";
// How long one caller waits for another process. When it runs out, a change reports IoError and a
// read behaves as if nothing were stored.
const int kLockTimeoutMs = 5000;

// The type says which of text and dword counts; the other keeps its default. An empty name marks
// the key's default value.
struct Value
{
    QString name;
    ValueType type = ValueType::String;
    QString text;
    quint32 dword = 0;
};

struct Key
{
    // Kept in NormalKey form, without outer or doubled backslashes; IsUnder and SubKeys rely on
    // that when they cut paths by length.
    QString path;
    // In order of first write, with names unique apart from letter case.
    QVector<Value> values;
};

using Store = QVector<Key>;

// One mutex per file: QLockFile keeps other processes out, this keeps our
// own threads from racing on the same lock file.
std::mutex& FileMutex(const QString& file)
{
    // Guards only the map. Entries are not erased, so the returned reference stays valid after
    // this lock is released.
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<std::mutex>> mutexes;
    std::lock_guard<std::mutex> lock(guard);
    auto& slot = mutexes[file];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

QString ConfigHome()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// A key path goes into its section line unescaped, so a line break in it would split that line in
// two. Write refuses line breaks in value names as well.
bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// "\\Software\\\\Tavlo\\" -> "Software\\Tavlo"; empty when nothing is left.
QString NormalKey(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Turns a caller's path into the path stored in the file: under ClassesRoot, "x\\shell" becomes
// "Software\\Classes\\x\\shell". An empty path stays empty even there, so callers can refuse it
// instead of acting on the whole classes branch.
QString Effective(Root root, const QString& keyPath)
{
    const QString key = NormalKey(keyPath);
    if (root == Root::ClassesRoot && !key.isEmpty()) {
        return QStringLiteral("Software\\Classes\\") + key;
    }
    return key;
}

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Unquote undoes this, so a new escape in EscapeText needs its case there, or the line is skipped
// on the next read.
QString Quote(const QString& s)
{
    return QLatin1Char('"') + EscapeText(s) + QLatin1Char('"');
}

// Reads a quoted text starting at pos (on the opening quote); pos ends after
// the closing quote. False when the text is not closed or has an unknown
// escape.
bool Unquote(const QString& line, int& pos, QString& out)
{
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"')) {
        return false;
    }
    out.clear();
    // On failure pos stays where it was, but out may already hold part of the text, so callers
    // must discard it.
    for (int i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the text counts as not
        // closed.
        if (++i >= line.size()) {
            return false;
        }
        switch (line.at(i).unicode()) {
        case '\\':
            out += QLatin1Char('\\');
            break;
        case '"':
            out += QLatin1Char('"');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'u': {
            // Four hexadecimal digits, no sign nor blank.
            ushort code = 0;
            for (int digit = 1; digit <= 4; ++digit) {
                const int at = i + digit;
                const int value =
                    at < line.size() ? QStringLiteral("0123456789abcdef").indexOf(line.at(at).toLower()) : -1;
                if (value < 0) {
                    return false;
                }
                code = static_cast<ushort>(code * 16 + value);
            }
            out += QChar(code);
            // Moves to the last digit; the loop's own step then goes past it.
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool ParseValue(const QString& line, Value& value)
{
    int pos = 0;
    // A bare @ is the default value. A value really named "@" is written in quotes, so the two
    // cannot be confused.
    if (line.startsWith(QLatin1Char('@'))) {
        value.name.clear();
        pos = 1;
    } else if (!Unquote(line, pos, value.name)) {
        return false;
    }
    // The quoted name has been consumed by now, so an equals sign inside it does not end it early.
    if (pos >= line.size() || line.at(pos) != QLatin1Char('=')) {
        return false;
    }
    ++pos;
    if (line.midRef(pos).startsWith(QLatin1String("dword:"))) {
        const QStringRef digits = line.midRef(pos + 6);
        bool ok = false;
        const qulonglong v = digits.toULongLong(&ok, 16);
        // The width is fixed at eight characters: "0000000a" gives 10, while "123" and "1FFFFFFFF"
        // are refused.
        if (!ok || digits.size() != 8 || v > 0xFFFFFFFFull) {
            return false;
        }
        value.type = ValueType::Dword;
        value.dword = static_cast<quint32>(v);
        return true;
    }
    value.type = ValueType::String;
    // Unquote moves pos past the closing quote before the comparison runs, so anything after the
    // text makes the line invalid.
    return Unquote(line, pos, value.text) && pos == line.size();
}

Store Parse(const QByteArray& bytes)
{
    Store store;
    Key* current = nullptr;
    // Splitting first is possible because line breaks inside texts are stored as escapes, so a
    // value takes exactly one line.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Accepts files saved with CRLF line ends; Serialise writes plain LF.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = NormalKey(line.mid(1, line.size() - 2));
            // Cleared before the empty check, so values after a "[]" line are dropped and do not
            // land in the section before it.
            current = nullptr;
            if (path.isEmpty()) {
                continue;
            }
            // A section that appears twice, in whatever letter case, continues the first one,
            // which keeps key paths unique in the Store.
            for (Key& k : store) {
                if (Same(k.path, path)) {
                    current = &k;
                }
            }
            if (current == nullptr) {
                store.push_back(Key{path, {}});
                // Points into the vector, which may move when it grows. That is fine here because
                // the next push_back to store comes only after current has been reset.
                current = &store.back();
            }
            continue;
        }
        Value value;
        if (current == nullptr || !ParseValue(line, value)) {
            continue;
        }
        bool replaced = false;
        // For a repeated name the last line wins, in the position of the first.
        for (Value& v : current->values) {
            if (Same(v.name, value.name)) {
                v = value;
                replaced = true;
            }
        }
        if (!replaced) {
            current->values.push_back(value);
        }
    }
    return store;
}

QByteArray Serialise(const Store& store)
{
    // Starts with a semicolon, so Parse skips it and it does not pile up from one rewrite to the
    // next.
    QString out = QStringLiteral("; Tavlo registry\n");
    for (const Key& k : store) {
        out += QLatin1String("\n[") + k.path + QLatin1String("]\n");
        for (const Value& v : k.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : Quote(v.name);
            out += QLatin1Char('=');
            if (v.type == ValueType::Dword) {
                // Padded to the eight digits ParseValue demands: 50 becomes 00000032.
                out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
            } else {
                out += Quote(v.text);
            }
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

bool Load(const QString& file, Store& store)
{
    QFile f(file);
    // A missing file is an empty store and a success, which lets the first write start from
    // nothing. A file that exists but cannot be opened is a failure, so a change stops before
    // replacing it.
    if (!f.exists()) {
        store.clear();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    store = Parse(f.readAll());
    return true;
}

bool Save(const QString& file, const Store& store, Root root)
{
    const QString dir = QFileInfo(file).absolutePath();
    // The machine-wide file is read by every user; the user's own by nobody else.
    const bool shared = root == Root::LocalMachine && file.startsWith(QLatin1String("/etc/"));
    const bool made = !QFileInfo::exists(dir);
    if (!QDir().mkpath(dir)) {
        return false;
    }
    // Its folder too, whatever the umask of the root who made it.
    if (shared && made &&
        !QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther)) {
        return false;
    }
    // Writes go to a temporary file that commit renames over the old one. Leaving without commit
    // keeps the old file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Set before the content is written, so the values are not first exposed under other
    // permissions.
    f.setPermissions(shared ? owner | QFileDevice::ReadGroup | QFileDevice::ReadOther : owner);
    const QByteArray bytes = Serialise(store);
    // A short write ends the expression before commit, so a cut-off file does not replace a whole
    // one.
    return f.write(bytes) == bytes.size() && f.commit();
}

// The pointer refers into store and is good only while that store lives unchanged; null when no
// section has this path.
const Key* FindKey(const Store& store, const QString& path)
{
    for (const Key& k : store) {
        if (Same(k.path, path)) {
            return &k;
        }
    }
    return nullptr;
}

const Value* FindValue(const Store& store, const QString& path, const QString& name)
{
    const Key* key = FindKey(store, path);
    if (key == nullptr) {
        return nullptr;
    }
    for (const Value& v : key->values) {
        if (Same(v.name, name)) {
            return &v;
        }
    }
    return nullptr;
}

// The backslash check keeps siblings apart: for key "Software\\Ab", of 11 characters,
// "Software\\Abc" has 'c' at index 11 and fails, while "Software\\Ab\\Sub" passes.
bool IsUnder(const QString& path, const QString& key)
{
    return Same(path, key) || (path.size() > key.size() && path.at(key.size()) == QLatin1Char('\\') &&
                               Same(path.left(key.size()), key));
}

// Reads the store under its locks; false when it cannot be read.
bool Snapshot(Root root, Store& store)
{
    const QString file = StorePath(root);
    // Declared before the lock file, so it is released after it, and threads of this process do
    // not compete for the lock file.
    std::lock_guard<std::mutex> guard(FileMutex(file));
    QLockFile lock(file + QStringLiteral(".lock"));
    // Without a store there may be no folder to hold a lock file, so a read takes none and creates
    // nothing. Should a store appear just then, Load still sees a whole file, because Save puts it
    // in place by rename.
    if (QFileInfo::exists(file) && !lock.tryLock(kLockTimeoutMs)) {
        return false;
    }
    return Load(file, store);
}

// Read, change, replace, all under the store's locks. change gives the
// status to report; the file is rewritten only for Ok.
template <typename Change> Status ModifyLocked(const QString& file, Root root, Change change)
{
    std::lock_guard<std::mutex> guard(FileMutex(file));
    // Comes before the lock, because the lock file lives in this folder.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        return Status::IoError;
    }
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs)) {
        return Status::IoError;
    }
    Store store;
    if (!Load(file, store)) {
        return Status::IoError;
    }
    // Runs with both locks held on what the file holds now, so a change is not based on stale
    // values. The callback must not call back into the registry for the same file: the mutex is
    // not recursive.
    const Status status = change(store);
    if (status != Status::Ok) {
        return status;
    }
    // A key that has lost all its values still counts, so only DeleteKey can bring the store to
    // this point.
    if (store.isEmpty()) {
        // A store without keys is no file, so the last delete leaves
        // nothing behind (an uninstall, the machine's /etc/tavlo).
        return QFile::remove(file) || !QFileInfo::exists(file) ? Status::Ok : Status::IoError;
    }
    return Save(file, store, root) ? Status::Ok : Status::IoError;
}

template <typename Change> Status Modify(Root root, Change change)
{
    const QString file = StorePath(root);
    const Status status = ModifyLocked(file, root, change);
    // Both locks ended with ModifyLocked's scope. rmdir refuses a folder that still holds
    // something, so its result needs no check.
    if (status == Status::Ok && !QFileInfo::exists(file)) {
        // Its folder too once nothing else is in it (the lock file is gone).
        QDir().rmdir(QFileInfo(file).absolutePath());
    }
    return status;
}

Status Write(Root root, const QString& keyPath, const QString& name, const Value& value)
{
    const QString path = Effective(root, keyPath);
    if (path.isEmpty() || HasLineBreak(keyPath) || HasLineBreak(name)) {
        return Status::BadArgument;
    }
    // The callback captures by reference, which holds because Modify runs it before returning.
    return Modify(root, [&](Store& store) {
        Key* key = nullptr;
        for (Key& k : store) {
            if (Same(k.path, path)) {
                key = &k;
            }
        }
        if (key == nullptr) {
            store.push_back(Key{path, {}});
            key = &store.back();
        }
        for (Value& v : key->values) {
            if (Same(v.name, name)) {
                // The new value takes over type and data, but the name keeps the spelling of its
                // first write.
                const QString kept = v.name;
                v = value;
                v.name = kept;
                return Status::Ok;
            }
        }
        Value added = value;
        added.name = name;
        key->values.push_back(added);
        return Status::Ok;
    });
}

} // namespace

// Works in a single pass, so the backslashes it adds are not escaped again.
QString EscapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Worked out anew on each call. ClassesRoot falls through to the user's file, since its keys are
// only a branch of that store.
QString StorePath(Root root)
{
    if (root == Root::LocalMachine) {
        const QString fromEnv = qEnvironmentVariable(kMachineEnv);
        if (!fromEnv.isEmpty()) {
            // Cleaned so that different spellings of one path, such as doubled slashes, share one
            // entry in FileMutex.
            return QDir::cleanPath(fromEnv);
        }
        if (geteuid() == 0) {
            return QStringLiteral("/etc/tavlo/registry.ini");
        }
        return ConfigHome() + QStringLiteral("/Tavlo/registry-machine.ini");
    }
    return ConfigHome() + QStringLiteral("/Tavlo/registry.ini");
}

// Nothing is returned both for a missing value and for a store that cannot be read; callers cannot
// tell the two apart.
std::optional<ValueType> TypeOf(Root root, const QString& keyPath, const QString& name)
{
    Store store;
    if (!Snapshot(root, store)) {
        return std::nullopt;
    }
    const Value* v = FindValue(store, Effective(root, keyPath), name);
    return v != nullptr ? std::optional<ValueType>(v->type) : std::nullopt;
}

// A stored empty text comes back as an empty string, which differs from the nothing returned for a
// missing value or a DWORD.
std::optional<QString> ReadString(Root root, const QString& keyPath, const QString& name)
{
    Store store;
    if (!Snapshot(root, store)) {
        return std::nullopt;
    }
    const Value* v = FindValue(store, Effective(root, keyPath), name);
    if (v == nullptr || v->type != ValueType::String) {
        return std::nullopt;
    }
    return v->text;
}

std::optional<quint32> ReadDword(Root root, const QString& keyPath, const QString& name)
{
    Store store;
    if (!Snapshot(root, store)) {
        return std::nullopt;
    }
    const Value* v = FindValue(store, Effective(root, keyPath), name);
    if (v == nullptr || v->type != ValueType::Dword) {
        return std::nullopt;
    }
    return v->dword;
}

Status WriteString(Root root, const QString& keyPath, const QString& name, const QString& text)
{
    Value v;
    v.type = ValueType::String;
    v.text = text;
    return Write(root, keyPath, name, v);
}

Status WriteDword(Root root, const QString& keyPath, const QString& name, quint32 data)
{
    Value v;
    v.type = ValueType::Dword;
    v.dword = data;
    return Write(root, keyPath, name, v);
}

Status DeleteValue(Root root, const QString& keyPath, const QString& name)
{
    const QString path = Effective(root, keyPath);
    if (path.isEmpty()) {
        return Status::BadArgument;
    }
    return Modify(root, [&](Store& store) {
        for (Key& k : store) {
            if (!Same(k.path, path)) {
                continue;
            }
            for (int i = 0; i < k.values.size(); ++i) {
                if (Same(k.values[i].name, name)) {
                    // Returns at once, as the index no longer fits after the removal. The key
                    // stays even without values.
                    k.values.remove(i);
                    return Status::Ok;
                }
            }
        }
        // Any status but Ok makes ModifyLocked leave the file untouched.
        return Status::NotFound;
    });
}

Status DeleteKey(Root root, const QString& keyPath)
{
    const QString path = Effective(root, keyPath);
    if (path.isEmpty()) {
        return Status::BadArgument;
    }
    return Modify(root, [&](Store& store) {
        // remove_if does not say whether it matched, so the sizes before and after tell Ok from
        // NotFound.
        const int before = store.size();
        store.erase(
            std::remove_if(store.begin(), store.end(), [&](const Key& k) { return IsUnder(k.path, path); }),
            store.end());
        return store.size() != before ? Status::Ok : Status::NotFound;
    });
}

// A key also exists when only something below it is stored: a section "A\\B\\C" makes "A\\B"
// exist.
bool KeyExists(Root root, const QString& keyPath)
{
    const QString path = Effective(root, keyPath);
    Store store;
    if (path.isEmpty() || !Snapshot(root, store)) {
        return false;
    }
    for (const Key& k : store) {
        if (IsUnder(k.path, path)) {
            return true;
        }
    }
    return false;
}

QStringList SubKeys(Root root, const QString& keyPath)
{
    const QString path = Effective(root, keyPath);
    QStringList names;
    Store store;
    if (path.isEmpty() || !Snapshot(root, store)) {
        return names;
    }
    for (const Key& k : store) {
        if (k.path.size() > path.size() && IsUnder(k.path, path)) {
            // Cuts out the next path part: for "Software" (8 characters), "Software\\Ab\\Sub"
            // leaves "Ab\\Sub" from index 9, and its first section is "Ab".
            const QString child = k.path.mid(path.size() + 1).section(QLatin1Char('\\'), 0, 0);
            bool known = false;
            // Several deeper keys can share one child, so it is listed once, in the spelling met
            // first.
            for (const QString& n : names) {
                known = known || Same(n, child);
            }
            if (!known) {
                names << child;
            }
        }
    }
    return names;
}

// The default value appears as an empty name. A key that exists only through its subkeys has no
// section and gives an empty list.
QStringList ValueNames(Root root, const QString& keyPath)
{
    QStringList names;
    Store store;
    if (!Snapshot(root, store)) {
        return names;
    }
    if (const Key* key = FindKey(store, Effective(root, keyPath))) {
        for (const Value& v : key->values) {
            names << v.name;
        }
    }
    return names;
}

} // namespace registry
