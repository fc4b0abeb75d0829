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
    MakePair<ModelTimerBase, ViewTimerBase>();
    MakePair<ModelCaptionBase, ViewCaptionBase>();
    const RoomContext* context = GetRoomContext();
    if (context != nullptr && context->IsCanVideoBeautify()) {
        MakePair<ModelVideoDecorate, ViewVideoDecorate>();
    }
    MakePair<ModelVolumeBase, ViewVolumeBase>();
    MakePair<ModelChannelBase, ViewChannelBase>();
    MakePair<ModelIntellisenseBase, ViewIntellisenseBase>();
    if (IsStudent()) {
        MakePair<ModelTechSupportBase, ViewTechSupportBase>();
    }
    MakePair<ModelEmojiBase, ViewEmojiBase>();
    MakePair<ModelScreenSharingBase, ViewScreenSharingBase>();
}

void RoomIMWidget1VMv::RegisterModelViews()
{
    const QString page = QStringLiteral("chat-1vN-multi.html");
    MakePair<ModelChat1VMv, ViewChat1VMv>(page, QStringLiteral("1VNmulti"), true);
    MakePair<ModelTranslateBase, ViewTranslateBase>();
}

// The video wall pairs join between the tiles and the big video with the
// member list.
void RoomMediaWidget1VMv::RegisterModelViews()
{
    MakePair<ModelMaskBase, ViewMaskBase>();
    MakePair<ModelMedia1VMv, ViewMedia1VMv>(GetTeacherUID(), kAbove);
    if (IsStudent()) {
        MakePair<ModelMedia1VMv, ViewMedia1VMv>(GetCurrentUserUID(), kBelow);
    }
    if (IsStudent()) {
        MakePair<ModelVideoWall1VMv, ViewVideoWall1VMv>();
    } else {
        MakePair<ModelVideoWallTeacher1VMv, ViewVideoWallTeacher1VMv>();
    }
    MakePair<ModelBigVideo1VMv, ViewBigVideo1VMv>(kAbove);
}

void RoomOtherWidget1VMv::RegisterModelViews()
{
    MakePair<ModelMultiMember1VMv, ViewMultiMember1VMv>();
    MakePair<ModelHandUp, ViewHandUp>();
    MakePair<ModelMicStudentMe1VMv, ViewMicStudentMe1VMv>();
    MakePair<ModelMuteAll1VMv, ViewMuteAll1VMv>();
    MakePair<ModelStar1VMv, ViewStar1VMv>();
}

void RoomWBWidget1VMv::RegisterModelViews()
{
    MakePair<ModelWhiteBoardBase, ViewWhiteBoardBase>();
}
