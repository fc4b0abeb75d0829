#pragma once

// Reads a run log back: the records' headers and their texts unscrambled.
//
// Threads: any.

#include <QString>
#include <QVector>
#include <cstdint>

namespace setup {

struct DecodedRecord
{
    uint32_t kind = 0; // 0 a line, 3 a size-reset marker
    uint32_t key = 0;
    QString text;
};

// False when the file cannot be read or a record is broken (what came
// before it is kept).
bool DecodeRunLog(const QString& path, QVector<DecodedRecord>* records);

} // namespace setup
