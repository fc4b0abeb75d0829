#pragma once

#include <QtGlobal>

class IQZUser;
class IQZCourse;

// Decides whether the whiteboard snapshot is on for the signed-in user in a
// course: a local test switch, the course's video switch and a per-style
// strategy of the remote node "WBSNAPSHOT".
class SnapshotController
{
public:
    static constexpr int kStyleCount = 31;

    // Either may be null; neither is owned.
    SnapshotController(const IQZUser* user, const IQZCourse* course);

    // False without a user or a course (the reason stays 0).
    bool Init();
    // 1 on, 0 off.
    int GetSnapshotReason() const { return m_reason; }
    bool IsEnableSnapshotStatic();
    // False, table unchanged, without a node or with one that is no object.
    bool LoadStrategy();

    int StrategyOf(int style) const { return style >= 0 && style < kStyleCount ? m_strategy[style] : -1; }

private:
    bool RoleCheck() const;

    int m_reason = 0;
    int m_strategy[kStyleCount];
    const IQZUser* m_user = nullptr;
    const IQZCourse* m_course = nullptr;
};
