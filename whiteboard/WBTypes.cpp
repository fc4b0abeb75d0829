#include "whiteboard/WBTypes.h"

namespace {

// The texts by position; both readers go through this one table.
QString LISTITMDATA::*const kTexts[LISTITMDATA::kTextCount] = {
    &LISTITMDATA::strId,        &LISTITMDATA::strName,     &LISTITMDATA::strTeaUrl,
    &LISTITMDATA::strTeaMd5,    &LISTITMDATA::strStuUrl,   &LISTITMDATA::strStuMd5,
    &LISTITMDATA::strTeaH5Url,  &LISTITMDATA::strStuH5Url, &LISTITMDATA::strH5PageCount,
    &LISTITMDATA::strController};

bool Known(int position)
{
    return position >= 0 && position < LISTITMDATA::kTextCount;
}

} // namespace

QString* LISTITMDATA::text(int position)
{
    return Known(position) ? &(this->*kTexts[position]) : nullptr;
}

const QString* LISTITMDATA::text(int position) const
{
    return Known(position) ? &(this->*kTexts[position]) : nullptr;
}
