#pragma once

#include "common/QZExport.h"

#include <QString>
#include <functional>

class QObject;

namespace filedigest {

// The file's MD5 (Tools::GetFileMd5Value) read on a pool thread, since a
// whole video is hundreds of megabytes: done gets the value (empty when the
// file cannot be read) on context's thread, and never once context is gone.
QZ_API void Md5Later(const QString& path, QObject* context, std::function<void(QString)> done);

} // namespace filedigest
