#pragma once

#include "common/QZExport.h"

#include <QString>

class IQZUser;

// What the course and user records read of the session (the study-centre
// flag, the signed-in user) and the course effects they hand back. The data
// provider above them installs itself here when the library loads; until
// then the flag is false, there is no user and the effects are dropped.
//
// Threads: as the data provider's members (the GUI thread); the installed
// context is never replaced after load.
class IRecordContext
{
public:
    virtual ~IRecordContext() = default;
    virtual bool IsStudyCenter() const = 0;
    virtual const IQZUser* CurrentUser() const = 0;
    virtual void SetVirBkIniKey(const QString& key) = 0;
    virtual void SetInstructionVisible(bool visible) = 0;
};

namespace RecordContext {

// Not owned; null uninstalls.
QZ_API void Install(IRecordContext* context);
QZ_API bool IsStudyCenter();
QZ_API const IQZUser* CurrentUser();
QZ_API void SetVirBkIniKey(const QString& key);
QZ_API void SetInstructionVisible(bool visible);

} // namespace RecordContext
