#pragma once

// The media manager of a one-to-one class: it hands the engine's automatic
// switch its thresholds after each load, allows extra entry attempts for
// engine 8, and re-binds both members' video windows when the room asks for
// it. Threads: as MediaManager.

#include "MediaManager.h"

class MediaManager1V1 : public MediaManager
{
public:
    MediaManager1V1(const IQZUser* user, const IQZCourse* course, QObject* parent = nullptr);
    // Stops the switch and media steps while this part of the object still
    // stands: a step still running calls its overrides (the base's
    // destructor would be too late).
    ~MediaManager1V1() override { MediaManager1V1::UninitQZRoom(); }

    // Public for the configuration tests.
    void InitAutoSwitchConfig() override;
    int GetSDKReconnectTimes(EAVSDKType engine) override;

protected:
    void RestoreVideoStreams() override;
    bool DelaySubscribe() override { return true; }

private:
    quint64 m_studentUid = 0;
    quint64 m_teacherUid = 0;
};

// The media manager factory of a room kind (null for kinds without one).
RoomFactories::MediaFactory MediaManagerFactory(RoomKind kind);
// Fills the room-kind table's media side, keeping the sinks already there.
void RegisterMediaManagers();
