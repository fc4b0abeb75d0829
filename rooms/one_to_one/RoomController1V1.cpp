#include "one_to_one/RoomController1V1.h"

#include "OneToOneLanguage.h"
#include "RoomContext1V1.h"
#include "RoomDelegates1V1.h"
#include "RoomDialog1V1.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"

#include <QTranslator>

IRoomController* RoomController1V1::CreateController(int classIndex)
{
    try {
        return new RoomController1V1(classIndex);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("one-to-one room controller %1 not made").arg(classIndex));
        return nullptr;
    }
}

void RoomController1V1::DestroyController(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1V1::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1V1::DestroyController(controller);
}

RoomController1V1::RoomController1V1(int classIndex) : RoomControllerBase(classIndex)
{
    m_translator = RegisterTranslation(one_to_one::CatalogueFor(ConfigManager::GetInstance()->GetLang()));
}

RoomController1V1::~RoomController1V1()
{
    UnRegisterTranslation(&m_translator);
}

void RoomController1V1::CreateWidget(WidgetDelegates& delegates)
{
    const RoomContext* context = GetRoomContext();
    auto caption = std::make_shared<RoomCaptionWidget1V1>(context);
    auto chat = std::make_shared<RoomIMWidget1V1>(context);
    auto media = std::make_shared<RoomMediaWidget1V1>(context);
    auto other = std::make_shared<RoomOtherWidget1V1>(context);
    auto board = std::make_shared<RoomWBWidget1V1>(context);
    delegates.push_back(caption);
    delegates.push_back(chat);
    delegates.push_back(media);
    delegates.push_back(other);
    delegates.push_back(board);
}

RoomDialogBase* RoomController1V1::CreateRoomDialog(const RoomContext* context,
                                                    const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new RoomDialog1V1(context, delegates, mainWidget);
}

RoomContext* RoomController1V1::CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                                  IServiceCourseMgr* courseMgr)
{
    return new RoomContext1V1(course, user, mainWidget, courseMgr);
}
