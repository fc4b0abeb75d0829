/*
 * Chooses the model and view pairs of each room area from the user's role and the course style.
 * Each area's RegisterModelViews runs through its conditions and calls MakePair, passing on the
 * extra arguments a pair needs, such as a tile's uid and window name. The areas share no state of
 * their own; the media tiles and their big videos are matched by the window names below.
 */
#include "RoomDelegates1VN.h"

#include "Chat1VN.h"
#include "HandUp1VN.h"
#include "Media1VN.h"
#include "ScreenSharing1VN.h"
#include "Star1VN.h"
#include "Wall1VN.h"
#include "room_ui/CaptionModelView.h"
#include "room_ui/CaptionStatus.h"
#include "room_ui/ClassTimer.h"
#include "room_ui/ClickerModelView.h"
#include "room_ui/ModelWhiteBoardBase.h"
#include "room_ui/ToolBox.h"
#include "room_ui/Translate.h"
#include "room_ui/ViewWhiteBoardBase.h"
#include "utils/Tools.h"

namespace {

// RoomDialog1VN puts a media window into its middle frame under this same name, so the two
// literals have to stay equal.
const QString kAbove = QStringLiteral("above_mediawindow");
const QString kMiddle = QStringLiteral("middle_mediawindow");

} // namespace

void RoomCaptionWidget1VN::RegisterModelViews()
{
    MakePair<ModelTimerBase, ViewTimerBase>();
    MakePair<ModelCaptionBase, ViewCaptionBase>();
    if (IsStudent() && GetCourseStyle() == COURSE_STYLE_LECTURE) {
        MakePair<ModelStar1VN, ViewStar1VN>();
    }
    if (IsTeacher() || IsStudent() || IsAssistant()) {
        MakePair<ModelClickerBase, ViewClickerBase>();
    }
    MakePair<ModelToolBase, ViewToolBase>();
    MakePair<ModelScreenSharing1VN, ViewScreenSharing1VN>();
    MakePair<ModelVolumeBase, ViewVolumeBase>();
    MakePair<ModelChannelBase, ViewChannelBase>();
}

QString RoomIMWidget1VN::ChatKind(ECourseStyle style)
{
    // The kind "1vMLC" belongs to COURSE_STYLE_LECTURE, not to COURSE_STYLE_1VMLC, which is the
    // style that adds the middle tile in the media area.
    return style == COURSE_STYLE_LECTURE ? QStringLiteral("1vMLC") : QStringLiteral("1vN");
}

void RoomIMWidget1VN::RegisterModelViews()
{
    const QString page = QStringLiteral("chat-1v1-normal.html");
    const QString kind = ChatKind(GetCourseStyle());
    const bool member = IsStudent() || IsTeacher();
    // An assistant gets the student's chat pair, but with member false.
    if (IsTeacher()) {
        MakePair<ModelChatTeacher1VN, ViewChatTeacher1VN>(page, kind, member);
    } else {
        MakePair<ModelChatStudent1VN, ViewChatStudent1VN>(page, kind, member);
    }
    MakePair<ModelTranslateBase, ViewTranslateBase>();
}

void RoomMediaWidget1VN::RegisterModelViews()
{
    MakePair<ModelMaskBase, ViewMaskBase>();
    MakePair<ModelMedia1VN, ViewMedia1VN>(GetTeacherUID(), kAbove);
    MakePair<ModelBigVideo1VN, ViewBigVideo1VN>(kAbove);
    if (GetCourseStyle() == COURSE_STYLE_1VMLC) {
        MakePair<ModelMedia1VN, ViewMedia1VN>(SHARED_WINDOW_UID, kMiddle);
        MakePair<ModelBigVideo1VN, ViewBigVideo1VN>(kMiddle);
    }
    // The split is by student, not by teacher: an assistant, too, gets the teacher's wall.
    if (IsStudent()) {
        MakePair<ModelVideoWall1VN, ViewVideoWall1VN>();
    } else {
        MakePair<ModelVideoWallTeacher1VN, ViewVideoWallTeacher1VN>();
    }
}

void RoomOtherWidget1VN::RegisterModelViews()
{
    MakePair<ModelHandUpBase, ViewHandUpBase>();
}

void RoomWBWidget1VN::RegisterModelViews()
{
    MakePair<ModelWhiteBoardBase, ViewWhiteBoardBase>();
}
