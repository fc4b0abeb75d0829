#pragma once

#include "classrules/ClassRules.h"
#include "room_ui/RoomDelegate.h"

#include <QStringList>
#include <memory>
#include <vector>

// The rule walk of a room kind: every class key the opened room's models
// registered and every sink-level handler (class messages, the decorations,
// the web tool, the boards) of the loaded libraries, and those the rule
// table has no rule for. A row a loaded library added to the table counts
// as one without a rule: only test libraries add rows.
struct RuleWalk
{
    QStringList registered;
    QStringList withoutRule;
};

inline RuleWalk WalkClassRules(const std::vector<std::shared_ptr<RoomWidgetDelegate>>& areas)
{
    RuleWalk walk;
    const auto visit = [&walk](classrules::ClassData data, const QString& key) {
        const QString name = QStringLiteral("%1:%2").arg(static_cast<int>(data)).arg(key);
        walk.registered << name;
        if (classrules::RuleOfClassKey(data, key) == nullptr) {
            walk.withoutRule << name;
        }
    };
    for (const auto& area : areas) {
        for (const auto& key : area->RegisteredClassKeys()) {
            visit(key.first, key.second);
        }
    }
    for (const classrules::SinkHandler* handler : classrules::SinkHandlers()) {
        visit(handler->Data(), handler->Key());
    }
    for (const classrules::ExtraKeyRule* extra : classrules::ExtraKeyRules()) {
        walk.withoutRule << QStringLiteral("added row %1:%2")
                                .arg(static_cast<int>(extra->Rule().data))
                                .arg(QLatin1String(extra->Rule().key));
    }
    walk.registered.removeDuplicates();
    walk.withoutRule.removeDuplicates();
    return walk;
}
