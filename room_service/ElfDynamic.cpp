/*
 * Reads the dynamic section of an ELF shared object straight from its file, so a library's needs
 * are known without loading it. Read goes from the ELF header to the program headers, then to the
 * dynamic entries and last to the string table, because each step yields the offsets and sizes the
 * next one needs. Values taken from the file are checked before use, and the first mismatch ends
 * the read with false and a reason in error. SearchFolders then turns the search path that Read
 * stored into plain folders.
 */
#include "room/ElfDynamic.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace elfdynamic {

namespace {

// Far above any real library's; a damaged header asks for no more.
constexpr quint64 kMaxHeaders = 4096;
constexpr quint64 kMaxDynamicBytes = 1 << 20;
// Also below the largest int, so that offsets into the table can be narrowed to int for
// QByteArray.
constexpr quint64 kMaxStringBytes = 64 << 20;

// This program's own kind of object: the header of the loaded C library.
bool OwnHeader(ElfW(Ehdr) & header)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&dlopen), &info) == 0 || info.dli_fbase == nullptr) {
        return false;
    }
    std::memcpy(&header, info.dli_fbase, sizeof(header));
    return true;
}

bool ReadAt(QFile& file, quint64 offset, quint64 size, QByteArray& out)
{
    const auto length = static_cast<quint64>(file.size());
    // Subtracting rather than adding offset and size keeps a huge value from wrapping past the
    // check: with a length of 100, offset 90 and size 20 are refused because 20 > 10.
    if (offset > length || size > length - offset || !file.seek(static_cast<qint64>(offset))) {
        return false;
    }
    out = file.read(static_cast<qint64>(size));
    return static_cast<quint64>(out.size()) == size;
}

// The file offset of an address of a loaded segment.
bool FileOffset(const QVector<ElfW(Phdr)>& loads, quint64 address, quint64 size, quint64& offset)
{
    for (const ElfW(Phdr) & load : loads) {
        // The whole range must lie in the part of the segment that the file backs. With p_vaddr
        // 0x1000, p_offset 0x800 and p_filesz 0x400, address 0x1100 gives offset 0x900, and a size
        // up to 0x300 fits. The first comparison keeps the subtraction from going below zero.
        if (address >= load.p_vaddr && address - load.p_vaddr < load.p_filesz &&
            size <= load.p_filesz - (address - load.p_vaddr)) {
            offset = load.p_offset + (address - load.p_vaddr);
            return true;
        }
    }
    return false;
}

bool Refuse(QString& error, const QString& why)
{
    error = why;
    return false;
}

} // namespace

bool Read(const QString& path, Dynamic& out, QString& error)
{
    // Reset first, so a caller may reuse one Dynamic for several candidates. After a refusal it
    // can hold part of the names; its content counts only when the result is true.
    out = Dynamic();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Refuse(error, QStringLiteral("not opened: %1").arg(file.errorString()));
    }
    QByteArray bytes;
    if (!ReadAt(file, 0, sizeof(ElfW(Ehdr)), bytes)) {
        return Refuse(error, QStringLiteral("shorter than an ELF header"));
    }
    ElfW(Ehdr) header{};
    std::memcpy(&header, bytes.constData(), sizeof(header));
    ElfW(Ehdr) own{};
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return Refuse(error, QStringLiteral("not an ELF file"));
    }
    if (!OwnHeader(own) || header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != own.e_ident[EI_DATA] || header.e_machine != own.e_machine) {
        return Refuse(error, QStringLiteral("not built for this machine"));
    }
    if (header.e_type != ET_DYN) {
        return Refuse(error, QStringLiteral("not a shared object"));
    }
    // The entry size must equal this build's struct, because the bytes are indexed as an array of
    // it below.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum > kMaxHeaders ||
        !ReadAt(file, header.e_phoff, quint64(header.e_phnum) * sizeof(ElfW(Phdr)), bytes)) {
        return Refuse(error, QStringLiteral("program headers damaged or cut short"));
    }
    QVector<ElfW(Phdr)> loads;
    const ElfW(Phdr)* dynamic = nullptr;
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(bytes.constData());
    for (int i = 0; i < header.e_phnum; ++i) {
        if (headers[i].p_type == PT_LOAD) {
            loads << headers[i];
        } else if (headers[i].p_type == PT_DYNAMIC) {
            dynamic = &headers[i];
        }
    }
    if (dynamic == nullptr) {
        return Refuse(error, QStringLiteral("no dynamic section"));
    }
    // A buffer of its own: dynamic still points into bytes, which a further read into that buffer
    // would replace.
    QByteArray entries;
    if (dynamic->p_filesz > kMaxDynamicBytes ||
        !ReadAt(file, dynamic->p_offset, dynamic->p_filesz, entries)) {
        return Refuse(error, QStringLiteral("dynamic section damaged or cut short"));
    }
    const auto count = static_cast<std::size_t>(entries.size()) / sizeof(ElfW(Dyn));
    const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(entries.constData());
    quint64 strtab = 0;
    quint64 strsz = 0;
    bool haveStrtab = false;
    bool ended = false;
    QList<quint64> needed;
    quint64 soname = 0;
    quint64 rpath = 0;
    quint64 runpath = 0;
    bool haveSoname = false;
    bool haveRpath = false;
    bool haveRunpath = false;
    // The name entries hold offsets into a string table whose own entry may come later, so they
    // are only collected here and resolved after the loop. The flag is needed because break leaves
    // the switch, not the loop; entries after DT_NULL are not looked at.
    for (std::size_t i = 0; i < count && !ended; ++i) {
        ElfW(Dyn) entry{};
        std::memcpy(&entry, dyn + i, sizeof(entry));
        switch (entry.d_tag) {
        case DT_NULL:
            ended = true;
            break;
        case DT_NEEDED:
            needed << entry.d_un.d_val;
            break;
        case DT_SONAME:
            soname = entry.d_un.d_val;
            haveSoname = true;
            break;
        case DT_RPATH:
            rpath = entry.d_un.d_val;
            haveRpath = true;
            break;
        case DT_RUNPATH:
            runpath = entry.d_un.d_val;
            haveRunpath = true;
            break;
        case DT_STRTAB:
            strtab = entry.d_un.d_ptr;
            haveStrtab = true;
            break;
        case DT_STRSZ:
            strsz = entry.d_un.d_val;
            break;
        default:
            break;
        }
    }
    if (!ended) {
        return Refuse(error, QStringLiteral("dynamic section without its end"));
    }
    quint64 stringsAt = 0;
    QByteArray strings;
    // DT_STRTAB gives an address in the loaded image, not a file position, hence the way through
    // the PT_LOAD segments. A missing DT_STRSZ leaves strsz at 0 and is refused here too.
    if (!haveStrtab || strsz == 0 || strsz > kMaxStringBytes ||
        !FileOffset(loads, strtab, strsz, stringsAt) || !ReadAt(file, stringsAt, strsz, strings)) {
        return Refuse(error, QStringLiteral("string table damaged or cut short"));
    }
    // A name lies inside the table and ends there.
    const auto text = [&strings](quint64 at, QByteArray& name) {
        if (at >= static_cast<quint64>(strings.size())) {
            return false;
        }
        const int end = strings.indexOf('\0', static_cast<int>(at));
        if (end < 0) {
            return false;
        }
        name = strings.mid(static_cast<int>(at), end - static_cast<int>(at));
        return true;
    };
    for (const quint64 at : needed) {
        QByteArray name;
        if (!text(at, name) || name.isEmpty()) {
            return Refuse(error, QStringLiteral("a needed library's name is damaged"));
        }
        out.needed << name;
    }
    if (haveSoname && !text(soname, out.soname)) {
        return Refuse(error, QStringLiteral("the library's own name is damaged"));
    }
    // The loader ignores DT_RPATH where there is a DT_RUNPATH.
    if (haveRunpath || haveRpath) {
        QByteArray list;
        if (!text(haveRunpath ? runpath : rpath, list)) {
            return Refuse(error, QStringLiteral("the library's search path is damaged"));
        }
        out.searchPath = list.split(':');
        out.runpath = haveRunpath;
    }
    error.clear();
    return true;
}

QStringList SearchFolders(const Dynamic& dynamic, const QString& path)
{
    const QString origin = QFileInfo(path).absolutePath();
    QStringList folders;
    for (const QByteArray& entry : dynamic.searchPath) {
        QString folder = QFile::decodeName(entry);
        // For a library /opt/app/libx.so the entry $ORIGIN/../lib becomes /opt/app/../lib; the
        // dots are left in place.
        folder.replace(QLatin1String("${ORIGIN}"), origin).replace(QLatin1String("$ORIGIN"), origin);
        // An empty entry or another token ($LIB, $PLATFORM): not a folder
        // of a product library.
        if (!folder.isEmpty() && !folder.contains(QLatin1Char('$'))) {
            folders << folder;
        }
    }
    return folders;
}

} // namespace elfdynamic
