/*
 * Chooses the model and view pairs for each area of the room from the user's role. Teacher
 * variants go to the teacher alone; the else branches serve students and any other role, while
 * pairs under IsStudent are left out for everybody else.
 */
#include "RoomDelegates1V4.h"

#include "Chat1V4.h"
#include "HandUp1V4.h"
#include "Media1V4.h"
#include "Member1V4.h"
#include "Star1V4.h"
#include "VideoWall1V4.h"
#include "room_ui/CaptionModelView.h"
#include "room_ui/CaptionStatus.h"
#include "room_ui/ClassTimer.h"
#include "room_ui/MediaTileModels.h"
#include "room_ui/ModelWhiteBoardBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/TechSupport.h"
#include "room_ui/Translate.h"
#include "room_ui/VideoDecorate.h"
#include "room_ui/ViewWhiteBoardBase.h"
#include "utils/Tools.h"

#include <QUrl>

namespace {

// Has to equal the object name that RoomDialog1V4 gives the teacher's tile, since the media pair
// is told its window by this name.
const QString kTeacherTile = QStringLiteral("above_mediawindow");

} // namespace

void RoomCaptionWidget1V4::RegisterModelViews()
{
    MakePair<ModelTimerBase, ViewTimerBase>();
    MakePair<ModelCaptionBase, ViewCaptionBase>();
    MakePair<ModelVideoDecorate, ViewVideoDecorate>();
    MakePair<ModelVolumeBase, ViewVolumeBase>();
    MakePair<ModelChannelBase, ViewChannelBase>();
    if (IsStudent()) {
        MakePair<ModelTechSupportBase, ViewTechSupportBase>();
    }
}

void RoomIMWidget1V4::RegisterModelViews()
{
    const QString page = QStringLiteral("chat-1vN-multi.html");
    MakePair<ModelChat1V4, ViewChat1V4>(page, QStringLiteral("1VNmulti"), true);
    MakePair<ModelTranslateBase, ViewTranslateBase>();
}

void RoomMediaWidget1V4::RegisterModelViews()
{
    MakePair<ModelMaskBase, ViewMaskBase>();
    MakePair<ModelMediaTeacher1V4, ViewMediaTeacher1V4>(GetTeacherUID(), kTeacherTile);
    // Model and view variants go together: the teacher's view casts its model to
    // ModelMemberTeacher1V4, and with the plain model the cast would give null and a mute-all
    // click would write no flag.
    if (IsTeacher()) {
        MakePair<ModelMemberTeacher1V4, ViewMemberTeacher1V4>();
    } else {
        MakePair<ModelMember1V4, ViewMember1V4>();
    }
    // Comes on top of the branch above: a student gets the pair for the tiles and this one for the
    // own microphone and camera.
    if (IsStudent()) {
        MakePair<ModelMediaStudentMe1V4, ViewMediaStudentMe1V4>();
    }
    if (IsTeacher()) {
        MakePair<ModelStarTeacher1V4, ViewStarTeacher1V4>();
    } else {
        MakePair<ModelStar1V4, ViewStar1V4>();
    }
    if (IsTeacher()) {
        MakePair<ModelVideoWallTeacher1V4, ViewVideoWallTeacher1V4>();
    } else {
        MakePair<ModelVideoWall1V4, ViewVideoWall1V4>();
    }
}

void RoomOtherWidget1V4::RegisterModelViews()
{
    MakePair<ModelHandUp1V4, ViewHandUp1V4>();
}

void RoomWBWidget1V4::RegisterModelViews()
{
    MakePair<ModelWhiteBoardBase, ViewWhiteBoardBase>();
}
