#pragma once

#include "common/QZExport.h"

class QSettings;
class QTextCodec;

// Settings files stay GBK, as every reader of them expects. A character GBK
// cannot hold (an "Ü" of a folder's name) would be written as "?", so it is
// written as the escape QSettings itself writes for it without a codec
// ("\xdc"), which every reader takes back exactly; a hex digit right after
// one is escaped too, or it would read as part of it. A file without such
// characters is byte for byte what GBK alone gives. Qt Core only: the setup
// programs compile it in.
//
// Threads: any thread; QSettings hands a value over one character at a
// time, so whether the last one written was an escape is kept per thread.
namespace inicodec {

// The codec every settings file is read and written with (null where Qt
// has no GBK).
QZ_API QTextCodec* Codec();
// Gives the settings that codec.
QZ_API void Open(QSettings& settings);
// Right before a sync that writes a file: no escape of a file before it
// carries over.
QZ_API void StartFile();

} // namespace inicodec
