#include "one_to_n/RoomController1VN.h"

#include "RoomContext1VN.h"
#include "RoomDelegates1VN.h"
#include "RoomDialog1VN.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"

#include <QTranslator>

IRoomController* RoomController1VN::CreateController(int classIndex)
{
    try {
        return new RoomController1VN(classIndex);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("one-to-N room controller %1 not made").arg(classIndex));
        return nullptr;
    }
}

void RoomController1VN::DestroyController(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1VN::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1VN::DestroyController(controller);
}

QString RoomController1VN::CataloguePath(const QString& lang)
{
    return QStringLiteral(":/qm/res/lang/lang1VN_%1.qm").arg(lang);
}

RoomController1VN::RoomController1VN(int classIndex) : RoomControllerBase(classIndex)
{
    // Only the file of the interface language: without one the keys show.
    m_translator = RegisterTranslation(CataloguePath(ConfigManager::GetInstance()->GetLang()));
}

RoomController1VN::~RoomController1VN()
{
    UnRegisterTranslation(&m_translator);
}

void RoomController1VN::CreateWidget(WidgetDelegates& delegates)
{
    const RoomContext* context = GetRoomContext();
    auto caption = std::make_shared<RoomCaptionWidget1VN>(context);
    auto chat = std::make_shared<RoomIMWidget1VN>(context);
    auto media = std::make_shared<RoomMediaWidget1VN>(context);
    auto other = std::make_shared<RoomOtherWidget1VN>(context);
    auto board = std::make_shared<RoomWBWidget1VN>(context);
    delegates.push_back(caption);
    delegates.push_back(chat);
    delegates.push_back(media);
    delegates.push_back(other);
    delegates.push_back(board);
}

RoomDialogBase* RoomController1VN::CreateRoomDialog(const RoomContext* context,
                                                    const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new RoomDialog1VN(context, delegates, mainWidget);
}

RoomContext* RoomController1VN::CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                                  IServiceCourseMgr* courseMgr)
{
    return new RoomContext1VN(course, user, mainWidget, courseMgr);
}
