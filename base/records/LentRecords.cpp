#include "records/LentRecords.h"

namespace lentrecords {

// Out of line: every library that borrows or writes a record shares this one.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace lentrecords
