#pragma once

#include "room_ui/ModelIntellisenseBase.h"

// The one-to-one room's device hints: the framework's model, except that
// the teacher's flag that switches a member's microphone off gives no hint
// here and the teacher's state is kept when the teacher leaves.
//
// Threads: GUI thread.
class ModelIntellisense1V1 : public ModelIntellisenseBase
{
    Q_OBJECT
public:
    using ModelIntellisenseBase::ModelIntellisenseBase;

public slots:
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override { Q_UNUSED(lpTeacher) }
    void OnCSDisableMicByTea(QString key, QString value) override
    {
        Q_UNUSED(key)
        Q_UNUSED(value)
    }
};
