#pragma once

// The registry of this platform: named values under backslash-separated key
// paths ("Software\Tavlo\Player"), as the product's programs read and write
// them, kept in one ini-style file per root.
//
//   CurrentUser   $XDG_CONFIG_HOME/Tavlo/registry.ini (0600)
//   LocalMachine  the install scope's file: $TAVLO_MACHINE_REGISTRY when set,
//                 else /etc/tavlo/registry.ini when running as root, else
//                 $XDG_CONFIG_HOME/Tavlo/registry-machine.ini
//   ClassesRoot   the current user's "Software\Classes" (the per-user view of
//                 classes and URL protocols)
//
// Key paths and value names compare without regard to letter case and keep
// the spelling of their first write; leading, trailing and doubled
// backslashes do not count. The empty value name is the key's default value
// (written "@"). Values are strings or 32-bit DWORDs; reading a value as the
// other type finds nothing.
//
// Every change reads the file afresh, applies itself and replaces the file
// atomically (write to a temporary file, then rename), under a lock file
// beside it, so that two programs changing one store lose neither's value
// and a reader never sees a file half written. A change that leaves no key
// removes the file (and its folder, once empty).
//
// File form (one section per key, values in write order):
//   [Software\Tavlo\Player]
//   @="default text"
//   "Volume"=dword:00000032
//   "Path"="/home/a \"b\"\\c"
// Quoted texts are escaped as JSON strings are (EscapeText): \\ \" \n \r
// \t and \uXXXX for every other control character; lines that parse as
// none of these are skipped on reading and dropped by the next change.
//
// Threads: every function may be called from any thread; calls on one
// store are serialised.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace registry {

enum class Root
{
    CurrentUser = 1,
    LocalMachine,
    ClassesRoot
};
enum class ValueType
{
    String = 1,
    Dword
};
enum class Status
{
    Ok = 1,
    NotFound,    // no such key or value (deletes)
    BadArgument, // an empty key path, or a name or path with a line break
    IoError      // the store could not be locked, read or replaced
};

// The file that holds root's values.
QString StorePath(Root root);

std::optional<QString> ReadString(Root root, const QString& keyPath, const QString& name);
std::optional<quint32> ReadDword(Root root, const QString& keyPath, const QString& name);
// The stored type of a value, nothing when the value does not exist.
std::optional<ValueType> TypeOf(Root root, const QString& keyPath, const QString& name);

// Creates the key (and the file's folder) when missing; replaces an earlier
// value of that name whatever its type.
Status WriteString(Root root, const QString& keyPath, const QString& name, const QString& text);
Status WriteDword(Root root, const QString& keyPath, const QString& name, quint32 data);

Status DeleteValue(Root root, const QString& keyPath, const QString& name);
// The key with all its subkeys ("Software\Tav" never touches "Software\Tavlo").
Status DeleteKey(Root root, const QString& keyPath);
bool KeyExists(Root root, const QString& keyPath);

// A text as it stands between the quotes of a JSON string: the quote, the
// backslash, a line break, a tab and every other control character
// escaped. The store's texts are written so too, one line each whatever
// they hold, and the install telemetry's members.
QString EscapeText(const QString& text);

// Direct subkey names and value names of a key, in stored order.
QStringList SubKeys(Root root, const QString& keyPath);
QStringList ValueNames(Root root, const QString& keyPath);

} // namespace registry
