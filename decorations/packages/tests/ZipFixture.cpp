/*
 * Writes small test files and ZIP archives, including ones with Unix symbolic links or very large
 * entries. WriteZip carries one success flag through all entries, so after the first failure the
 * remaining minizip writes are skipped, yet the archive is still closed.
 */
#include "ZipFixture.h"

#include <QFile>
#include <minizip/zip.h>

namespace zipfixture {

bool WriteZip(const QString& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    bool ok = true;
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        // The high byte, 3, names Unix as the maker; without it a reader would not take the upper
        // half of external_fa as a file mode.
        const uLong madeBy = (3ul << 8) | 20; // Unix
        info.external_fa = (entry.symbolicLink ? 0120777ul : 0100644ul) << 16;
        ok =
            ok && zipOpenNewFileInZip4_64(zip, entry.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 1) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, entry.bytes.constData(),
                                       static_cast<unsigned>(entry.bytes.size())) == ZIP_OK;
        const QByteArray zeros(1 << 20, '\0');
        // A 100 MiB entry takes 100 rounds of the same 1 MiB block, and a shorter rest is cut by
        // the minimum.
        for (qint64 left = entry.zeros; ok && left > 0; left -= zeros.size()) {
            const unsigned chunk = static_cast<unsigned>(std::min<qint64>(left, zeros.size()));
            ok = zipWriteInFileInZip(zip, zeros.constData(), chunk) == ZIP_OK;
        }
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands first so that it runs even when ok is already false.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace zipfixture
