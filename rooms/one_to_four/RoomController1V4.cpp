#include "one_to_four/RoomController1V4.h"

#include "RoomDelegates1V4.h"
#include "RoomDialog1V4.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "one_to_four/RoomContext1V4.h"

#include <QFile>
#include <QTranslator>

IRoomController* RoomController1V4::CreateController(int classIndex)
{
    try {
        return new RoomController1V4(classIndex);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("one-to-four room controller %1 not made").arg(classIndex));
        return nullptr;
    }
}

void RoomController1V4::DestroyController(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1V4::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1V4::DestroyController(controller);
}

QString RoomController1V4::TranslationPath(const QString& lang)
{
    return QStringLiteral(":/qm/res/lang/lang1V4_%1.qm").arg(lang);
}

RoomController1V4::RoomController1V4(int classIndex) : RoomControllerBase(classIndex)
{
    const QString lang = ConfigManager::GetInstance()->GetLang();
    QString path = TranslationPath(lang);
    if (!QFile::exists(path)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("one-to-four room has no catalogue for \"%1\": English").arg(lang.left(16)));
        path = TranslationPath(QStringLiteral("En"));
    }
    m_translator = RegisterTranslation(path);
}

RoomController1V4::~RoomController1V4()
{
    UnRegisterTranslation(&m_translator);
}

void RoomController1V4::CreateWidget(WidgetDelegates& delegates)
{
    const RoomContext* context = GetRoomContext();
    WidgetDelegates made{
        std::make_shared<RoomCaptionWidget1V4>(context), std::make_shared<RoomIMWidget1V4>(context),
        std::make_shared<RoomMediaWidget1V4>(context), std::make_shared<RoomOtherWidget1V4>(context),
        std::make_shared<RoomWBWidget1V4>(context)};
    delegates.insert(delegates.end(), made.begin(), made.end());
}

RoomDialogBase* RoomController1V4::CreateRoomDialog(const RoomContext* context,
                                                    const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new RoomDialog1V4(context, delegates, mainWidget);
}

RoomContext* RoomController1V4::CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                                  IServiceCourseMgr* courseMgr)
{
    return new RoomContext1V4(course, user, mainWidget, courseMgr);
}
