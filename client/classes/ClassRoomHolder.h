#pragma once

#include "classes/ClassManager.h"
#include "mainframe/MainFrameParts.h"

// The main window's view of the class manager.
class ClassRoomHolder : public IRoomHolder
{
public:
    explicit ClassRoomHolder(ClassManager* manager = ClassManager::GetInstance()) : m_manager(manager) {}
    bool HasRoomController() const override { return m_manager->HasRoomController(); }
    void CloseCurrentRoom() override { m_manager->CloseCurrentRoom(); }
    void SetPlayerStatus(bool running) override { m_manager->SetPlayerStatus(running); }
    QObject* RoomSignals() const override { return m_manager; }

private:
    ClassManager* m_manager = nullptr;
};
