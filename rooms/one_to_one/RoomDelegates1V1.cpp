/*
 * Chooses the model and view pairs of the five room areas. Each RegisterModelViews turns the
 * user's role, and in places the course, into a fixed sequence of MakePair calls. Nothing here
 * revisits that choice, so a role or course that changes later does not alter the pairs. The media
 * area also binds its tiles to user ids, and the whiteboard area depends on the trial-class test.
 */
#include "RoomDelegates1V1.h"

#include "AutoSwitchSDK1V1.h"
#include "ChangeBook1V1.h"
#include "Chat1V1.h"
#include "ControlRoom1V1.h"
#include "ControlRoomCC1V1.h"
#include "CoursewareLists1V1.h"
#include "DynamicMaterial1V1.h"
#include "Intellisense1V1.h"
#include "Media1V1.h"
#include "Star1V1.h"
#include "TeacherAssistant1V1.h"
#include "TeacherSubstitute1V1.h"
#include "TechSupport1V1.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "roles/ClassRoles.h"
#include "room_ui/AVBandWidth.h"
#include "room_ui/CaptionModelView.h"
#include "room_ui/CaptionStatus.h"
#include "room_ui/ClassTimer.h"
#include "room_ui/CourseOverTime.h"
#include "room_ui/Instruction.h"
#include "room_ui/MediaTileModels.h"
#include "room_ui/ModelWhiteBoardBase.h"
#include "room_ui/PrivateChat.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/QuickSay.h"
#include "room_ui/RoomContext.h"
#include "room_ui/ScreenSharing1V1.h"
#include "room_ui/TokoAssist.h"
#include "room_ui/Translate.h"
#include "room_ui/VideoDecorate.h"
#include "room_ui/VideoFileDownload.h"
#include "room_ui/ViewIntellisenseBase.h"
#include "room_ui/ViewWhiteBoardBase.h"
#include "utils/Tools.h"

#include <QUrl>

namespace {

// courseTypeEx bit of an experience (trial) class.
constexpr int kExperienceBit = 1;

// These strings equal the tile names that RoomDialog1V1::InitRightFrame passes to
// InsertTileColumn. "blow_mediawindow" is spelled the same way in both places, so a rename has to
// touch both.
const QString kAbove = QStringLiteral("above_mediawindow");
const QString kBelow = QStringLiteral("blow_mediawindow");
const QString kMiddle = QStringLiteral("middle_mediawindow");

} // namespace

// In the order of the caption table (models are made and initialised in
// it); rows whose pairs are not part of the room yet (materials,
// assistants, courseware lists) join in their places as they come.
void RoomCaptionWidget1V1::RegisterModelViews()
{
    MakePair<ModelTimerBase, ViewTimerBase>();
    MakePair<ModelCaptionBase, ViewCaptionBase>();
    if (IsTeacher()) {
        MakePair<ModelSwitchH5ListTeacher1V1, ViewSwitchH5ListTeacher1V1>();
        MakePair<ModelDynamicMaterialTeacher1V1, ViewDynamicMaterialTeacher1V1>();
    }
    // Without a context the star pair is left out, whatever the role.
    if (GetRoomContext() != nullptr && GetRoomContext()->IsYoungClass()) {
        MakePair<ModelStar1V1, ViewStar1V1>();
    }
    MakePair<ModelVideoDecorate, ViewVideoDecorate>();
    // The teacher's dynamic material pair was made further up, so this chain adds one only for the
    // other roles. Each user ends up with exactly one such pair.
    if (IsTeacher()) {
        MakePair<ModelTokoAssist, ViewTokoAssist>();
    } else if (IsStudent()) {
        MakePair<ModelTechSupport1V1, ViewTechSupport1V1>();
        MakePair<ModelDynamicMaterialStudent1V1, ViewDynamicMaterial1V1>();
    } else {
        MakePair<ModelDynamicMaterial1V1, ViewDynamicMaterial1V1>();
    }
    MakePair<ModelIntellisense1V1, ViewIntellisenseBase>();
    MakePair<ModelVolumeBase, ViewVolumeBase>();
    MakePair<ModelChannelBase, ViewChannelBase>();
    MakePair<ModelScreenSharing1V1, ViewScreenSharing1V1>();
    MakePair<ModelInstruction, ViewInstruction>();
    MakePair<ModelSwitchCocosLIstTeacher1V1, ViewSwitchCocosLIstTeacher1V1>();
}

void RoomIMWidget1V1::RegisterModelViews()
{
    const QString page = QStringLiteral("chat-1v1-kid.html");
    // True for a student, teacher or CC. Other users still get the chat pair, but with false here.
    const bool check = IsStudent() || IsTeacher() || IsCC();
    MakePair<ModelChat1V1, ViewChat1V1>(page, QStringLiteral("1v1"), check);
    MakePair<ModelTranslate1V1, ViewTranslateBase>();
    MakePair<ModelQuickToSayBase, ViewQuickToSayBase>();
    if (IsCC()) {
        MakePair<ModelPrivateChat, ViewPrivateChat>();
    }
}

void RoomMediaWidget1V1::RegisterModelViews()
{
    MakePair<ModelMaskBase, ViewMaskBase>();
    // The ids are read once, at registration; the tiles below are made with these values.
    const quint64 teacher = GetTeacherUID();
    const quint64 student = Get1V1StudentUID();
    const bool isStudent = IsStudent();
    // The upper tile shows the other side: a student sees the teacher above and themselves below,
    // while everyone else sees the student above and the teacher below. The student's middle tile
    // starts with id 0, so it belongs to no member yet.
    if (isStudent) {
        MakePair<ModelMedia1V1, ViewMedia1V1>(teacher, kAbove);
        MakePair<ModelMedia1V1, ViewMedia1V1>(student, kBelow);
        MakePair<ModelMedia1V1, ViewMedia1V1>(quint64(0), kMiddle);
    } else {
        MakePair<ModelMedia1V1, ViewMedia1V1>(student, kAbove);
        MakePair<ModelMedia1V1, ViewMedia1V1>(teacher, kBelow);
    }
    if (!isStudent && !IsTeacher() && GetCourse()) {
        const quint64 controller = GetCourse()->GetInt64Value(COURSE_KEY_CONTROLLER_KEY);
        // The zero test keeps a course without a controller from matching a current user id that
        // is 0 as well. With controller 700, user 700 gets the middle tile and observer 701 does
        // not.
        if (controller != 0 && controller == GetCurrentUserUID()) {
            MakePair<ModelMedia1V1, ViewMedia1V1>(GetCurrentUserUID(), kMiddle);
        }
    }
    MakePair<ModelQZPMediaBase, ViewQZPMediaBase>();
    MakePair<ModelAutoSwitchSDK1V1, ViewAutoSwitchSDK1V1>();
    MakePair<ModelVideoWall1V1, ViewVideoWall1V1>();
    // In both cases this names the tile given to the teacher above: the upper one for a student,
    // the lower one for everybody else.
    MakePair<ModelBigVideo1V1, ViewBigVideo1V1>(isStudent ? kAbove : kBelow);
}

void RoomOtherWidget1V1::RegisterModelViews()
{
    MakePair<ModelAVBandWidth, ViewAVBandWidth>();
    MakePair<ModelCourseSubstitute1V1, ViewCourseSubstitute1V1>();
    // Class control: the consultant's pair where the course allows control
    // or the member holds course role 64 or 65.
    const int courseRole = static_cast<int>(GetCourseRole());
    // Student and teacher are tested first, so neither gets the consultant's pair even where the
    // course allows control. With no course, the course role alone decides.
    if (IsStudent()) {
        MakePair<ModelControlRoomStudent1V1, ViewControlRoom1V1>();
    } else if (IsTeacher()) {
        MakePair<ModelControlRoom1V1, ViewControlRoomTeacher1V1>();
    } else if ((GetCourse() != nullptr && GetCourse()->IsAllowControl()) ||
               roles::IsConsultantRole(courseRole)) {
        MakePair<ModelControlRoomCC1V1, ViewControlRoomCC1V1>();
    } else {
        // Remaining users share the student's view but get a different model.
        MakePair<ModelControlRoom1V1, ViewControlRoom1V1>();
    }
    // The assistant and the overtime reminder are the teacher's only.
    if (IsTeacher()) {
        MakePair<ModelTeacherAssistant1V1, ViewTeacherAssistant1V1>();
        MakePair<ModelCourseOverTimeBase, ViewCourseOverTimeBase>();
    }
    MakePair<ModelVideoFileDownload, ViewVideoFileDownload>();
    MakePair<ModelTokoAssistFileDownload1V1, ViewTokoAssistFileDownload>();
}

bool RoomWBWidget1V1::IsTrialClass(int courseTypeEx, const QString& usePoint)
{
    // Either test is enough. Type 5 has the bit set (5 & 1 = 1) and is a trial; type 4 is one only
    // if the use point is, say, "FREE". A use point of " free" with a leading space does not
    // match.
    return (courseTypeEx & kExperienceBit) != 0 ||
           usePoint.compare(QLatin1String("free"), Qt::CaseInsensitive) == 0;
}

// A trial class gets the change-book pair of the user's role.
void RoomWBWidget1V1::RegisterModelViews()
{
    // Made before the trial test, because the early return below must not cost an ordinary class
    // its whiteboard.
    MakePair<ModelWhiteBoardBase, ViewWhiteBoardBase>();
    const IQZCourse* course = GetCourse();
    // A missing course counts as type 0 with a null use point, so it is not a trial and gets the
    // whiteboard pair only.
    const int typeEx = course ? course->GetCourseTypeEx() : 0;
    if (!IsTrialClass(typeEx, course ? course->GetUsePoint() : QString())) {
        // The text names only the bit, but this point is reached only when the use point is not
        // "free" either.
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[info]eType(%1) & ERT_Ex_Exp == 0, is not exp class").arg(typeEx));
        return;
    }
    if (IsTeacher()) {
        MakePair<ModelChangeBookTeacher1V1, ViewChangeBookTeacher1V1>();
    } else if (IsStudent()) {
        MakePair<ModelChangeBook1V1, ViewChangeBook1V1>();
    } else {
        MakePair<ModelChangeBookOther1V1, ViewChangeBook1V1>();
    }
}
