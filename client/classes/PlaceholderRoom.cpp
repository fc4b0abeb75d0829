#include "classes/PlaceholderRoom.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace {

constexpr unsigned kStudentUidKey = 30001;
constexpr unsigned kTeacherUidKey = 30002;

// Closing the window asks the room to close instead.
class RoomWindow : public QWidget
{
public:
    explicit RoomWindow(std::function<void()> onClose) : m_onClose(std::move(onClose)) {}
    void AllowClose() { m_allowClose = true; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_allowClose) {
            event->accept();
            return;
        }
        event->ignore();
        m_onClose();
    }

private:
    std::function<void()> m_onClose;
    bool m_allowClose = false;
};

} // namespace

IRoomController* PlaceholderRoom::CreateController(int classIndex)
{
    return new PlaceholderRoom(classIndex);
}

void PlaceholderRoom::DestroyController(IRoomController* controller)
{
    // Called inside the controller's own signal: deleted once it returned.
    if (controller != nullptr) {
        controller->deleteLater();
    }
}

PlaceholderRoom::PlaceholderRoom(int classIndex) : RoomControllerBase(classIndex) {}

PlaceholderRoom::~PlaceholderRoom()
{
    if (m_room) {
        m_room->UninitQZRoom();
    }
    if (m_window) {
        if (DataProvider::GetInstance()->GetRoomWidget() == m_window) {
            DataProvider::GetInstance()->SetRoomWidget(nullptr);
        }
        delete m_window;
    }
}

bool PlaceholderRoom::InitController(const IQZCourse* course, const IQZUser* user, QWidget* /*mainWidget*/,
                                     IServiceCourseMgr* /*courseMgr*/)
{
    if (course == nullptr) {
        return false;
    }
    auto* window = new RoomWindow([this]() { CloseRoom(); });
    m_window = window;
    window->setObjectName(QStringLiteral("PlaceholderRoomWindow"));
    window->setWindowTitle(course->GetCourseName());
    auto* layout = new QVBoxLayout(window);
    auto* name = new QLabel(course->GetCourseName(), window);
    name->setObjectName(QStringLiteral("courseName"));
    layout->addWidget(name);
    auto* id = new QLabel(QStringLiteral("%1").arg(course->GetId()), window);
    id->setObjectName(QStringLiteral("courseId"));
    layout->addWidget(id);
    auto* members = new QLabel(QStringLiteral("%1 / %2")
                                   .arg(course->GetInt64Value(kTeacherUidKey))
                                   .arg(course->GetInt64Value(kStudentUidKey)),
                               window);
    members->setObjectName(QStringLiteral("members"));
    layout->addWidget(members);
    auto* leave = new QPushButton(tr("#PLACEHOLDER_ROOM_LEAVE"), window);
    leave->setObjectName(QStringLiteral("leave"));
    layout->addWidget(leave);
    connect(leave, &QPushButton::clicked, this, &PlaceholderRoom::CloseRoom);
    DataProvider::GetInstance()->SetRoomWidget(window);

    if (user != nullptr) {
        m_room.reset(CreateServiceQZRoom());
        m_room->InitQZRoom(user, course, &m_roomDefault);
        m_room->EnterQZRoom();
    }
    window->show();
    return true;
}

void PlaceholderRoom::CloseRoom()
{
    if (m_closing.isValid()) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("placeholder room %1 closing").arg(GetClassIndex()));
    m_closing.start();
    emit BeginCloseRoomSignal();
    // The main program destroys the controller inside the finish signal, so
    // it comes after the caller of CloseRoom has returned.
    QTimer::singleShot(0, this, &PlaceholderRoom::Finish);
}

void PlaceholderRoom::Finish()
{
    if (m_room) {
        m_room->LeaveQZRoom();
        m_room->UninitQZRoom();
        m_room.reset();
    }
    if (m_window) {
        if (DataProvider::GetInstance()->GetRoomWidget() == m_window) {
            DataProvider::GetInstance()->SetRoomWidget(nullptr);
        }
        static_cast<RoomWindow*>(m_window.data())->AllowClose();
        m_window->close();
    }
    emit DestroyRoomControllerSignal(this);
}

qint64 PlaceholderRoom::GetCloseTime()
{
    return m_closing.isValid() ? m_closing.elapsed() / 1000 : -1;
}
