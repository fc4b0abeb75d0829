#include "RoomDelegates1VMv.h"

#include "Chat1VMv.h"
#include "HandUp1VMv.h"
#include "Media1VMv.h"
#include "Microphone1VMv.h"
#include "MultiMember1VMv.h"
#include "Star1VMv.h"
#include "VideoWallTeacher1VMv.h"
#include "room_ui/CaptionModelView.h"
#include "room_ui/CaptionStatus.h"
#include "room_ui/ClassTimer.h"
#include "room_ui/EmojiModelView.h"
#include "room_ui/MediaTileModels.h"
#include "room_ui/ModelIntellisenseBase.h"
#include "room_ui/ModelWhiteBoardBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/ScreenSharingBase.h"
#include "room_ui/TechSupport.h"
#include "room_ui/Translate.h"
#include "room_ui/VideoDecorate.h"
#include "room_ui/ViewIntellisenseBase.h"
#include "room_ui/ViewWhiteBoardBase.h"
#include "utils/Tools.h"

#include <QUrl>

namespace {

const QString kAbove = QStringLiteral("above_mediawindow");
const QString kBelow = QStringLiteral("blow_mediawindow");

} // namespace

void RoomCaptionWidget1VMv::RegisterModelViews()
{
    CreateModelViewPair<ModelTimerBase, ViewTimerBase>();
    CreateModelViewPair<ModelCaptionBase, ViewCaptionBase>();
    const RoomContext* context = GetRoomContext();
    if (context != nullptr && context->IsCanVideoBeautify()) {
        CreateModelViewPair<ModelVideoDecorate, ViewVideoDecorate>();
    }
    CreateModelViewPair<ModelVolumeBase, ViewVolumeBase>();
    CreateModelViewPair<ModelChannelBase, ViewChannelBase>();
    CreateModelViewPair<ModelIntellisenseBase, ViewIntellisenseBase>();
    if (IsStudent()) {
        CreateModelViewPair<ModelTechSupportBase, ViewTechSupportBase>();
    }
    CreateModelViewPair<ModelEmojiBase, ViewEmojiBase>();
    CreateModelViewPair<ModelScreenSharingBase, ViewScreenSharingBase>();
}

QString RoomIMWidget1VMv::ChatPagePath()
{
    return Tools::GetCurrentPath() + QStringLiteral("/html/chat-1vN-multi.html");
}

void RoomIMWidget1VMv::RegisterModelViews()
{
    // The browser loads addresses, not paths: a bare path has no scheme and
    // is refused as a navigation.
    const QString page = QUrl::fromLocalFile(ChatPagePath()).toString();
    CreateModelViewPair<ModelChat1VMv, ViewChat1VMv>(page, QStringLiteral("1VNmulti"), true);
    CreateModelViewPair<ModelTranslateBase, ViewTranslateBase>();
}

// The video wall pairs join between the tiles and the big video with the
// member list.
void RoomMediaWidget1VMv::RegisterModelViews()
{
    CreateModelViewPair<ModelMaskBase, ViewMaskBase>();
    CreateModelViewPair<ModelMedia1VMv, ViewMedia1VMv>(GetTeacherUID(), kAbove);
    if (IsStudent()) {
        CreateModelViewPair<ModelMedia1VMv, ViewMedia1VMv>(GetCurrentUserUID(), kBelow);
    }
    if (IsStudent()) {
        CreateModelViewPair<ModelVideoWall1VMv, ViewVideoWall1VMv>();
    } else {
        CreateModelViewPair<ModelVideoWallTeacher1VMv, ViewVideoWallTeacher1VMv>();
    }
    CreateModelViewPair<ModelBigVideo1VMv, ViewBigVideo1VMv>(kAbove);
}

void RoomOtherWidget1VMv::RegisterModelViews()
{
    CreateModelViewPair<ModelMultiMember1VMv, ViewMultiMember1VMv>();
    CreateModelViewPair<ModelHandUp, ViewHandUp>();
    CreateModelViewPair<ModelMicStudentMe1VMv, ViewMicStudentMe1VMv>();
    CreateModelViewPair<ModelMuteAll1VMv, ViewMuteAll1VMv>();
    CreateModelViewPair<ModelStar1VMv, ViewStar1VMv>();
}

void RoomWBWidget1VMv::RegisterModelViews()
{
    CreateModelViewPair<ModelWhiteBoardBase, ViewWhiteBoardBase>();
}
