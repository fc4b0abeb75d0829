#include "whiteboard/WBTypes.h"

QString* LISTITMDATA::text(int position)
{
    QString* texts[kTextCount] = {&strId,     &strName,     &strTeaUrl,   &strTeaMd5,      &strStuUrl,
                                  &strStuMd5, &strTeaH5Url, &strStuH5Url, &strH5PageCount, &strController};
    return position >= 0 && position < kTextCount ? texts[position] : nullptr;
}

const QString* LISTITMDATA::text(int position) const
{
    return const_cast<LISTITMDATA*>(this)->text(position);
}
