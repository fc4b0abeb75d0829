#include "records/RecordContext.h"

#include <atomic>

namespace {

std::atomic<IRecordContext*> g_context{nullptr};

} // namespace

namespace RecordContext {

void Install(IRecordContext* context)
{
    g_context.store(context);
}

bool IsStudyCenter()
{
    IRecordContext* context = g_context.load();
    return context != nullptr && context->IsStudyCenter();
}

const IQZUser* CurrentUser()
{
    IRecordContext* context = g_context.load();
    return context != nullptr ? context->CurrentUser() : nullptr;
}

void SetVirBkIniKey(const QString& key)
{
    if (IRecordContext* context = g_context.load()) {
        context->SetVirBkIniKey(key);
    }
}

void SetInstructionVisible(bool visible)
{
    if (IRecordContext* context = g_context.load()) {
        context->SetInstructionVisible(visible);
    }
}

} // namespace RecordContext
