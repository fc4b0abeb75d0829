#pragma once

#include "room_ui/ClassRules.h"
#include "room_ui/RoomDelegate.h"

#include <QStringList>
#include <memory>
#include <vector>

// The rule walk of a room kind: every class key the opened room's models
// registered, and those the rule table has no rule for.
struct RuleWalk
{
    QStringList registered;
    QStringList withoutRule;
};

inline RuleWalk WalkClassRules(const std::vector<std::shared_ptr<RoomWidgetDelegate>>& areas)
{
    RuleWalk walk;
    for (const auto& area : areas) {
        for (const auto& key : area->RegisteredClassKeys()) {
            const QString name = QStringLiteral("%1:%2").arg(static_cast<int>(key.first)).arg(key.second);
            walk.registered << name;
            if (classrules::RuleOfClassKey(key.first, key.second) == nullptr) {
                walk.withoutRule << name;
            }
        }
    }
    walk.registered.removeDuplicates();
    return walk;
}
