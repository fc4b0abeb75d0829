/*
 * Supplies a small room kind for tests: a controller that creates the area, the dialog and the
 * room context, an area that registers model and view pairs, and a recorder model that turns each
 * class data call it receives into a line of text. The framework gets the area from CreateWidget;
 * the area's RegisterModelViews then links each model with its view, initialises the model and
 * adds both to the area. The recorded lines gather in one process-wide list, read through
 * SampleRoomSeen.
 */
#include "SampleRoom.h"

#include "classrules/ClassRules.h"
#include "room_ui/AVBandWidth.h"
#include "room_ui/CaptionModelView.h"
#include "room_ui/CaptionStatus.h"

namespace {
using classrules::ClassData;
using classrules::ClassWriter;
// The keys of the recorder model, which records what reaches it from any
// member.
const classrules::ExtraKeyRule kUserData(ClassData::UserData, "7", ClassWriter::AnyMember);
// The strings in these rules repeat the ones SampleRecorderModel registers in its header, and "7"
// above is kUserDataType as text, so a key changed in one place has to change in the other.
const classrules::ExtraKeyRule kStorage(ClassData::Storage, "board_", ClassWriter::AnyMember);
const classrules::ExtraKeyRule kTransfer(ClassData::Transfer, "tr_k", ClassWriter::AnyMember);
const classrules::ExtraKeyRule kPlayback(ClassData::Transfer, "pb_k", ClassWriter::AnyMember);
} // namespace

QStringList& SampleRoomSeen()
{
    // Built on the first call and kept until the process ends. Nothing in this file empties it, so
    // lines of an earlier room remain until a caller clears them through the returned reference.
    static QStringList seen;
    return seen;
}

void SampleRecorderModel::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    // Both markers are filled in one pass, so a "%2" inside a key stays as it is. Key "board_1"
    // with value "x" gives "storage board_1=x".
    SampleRoomSeen() << QStringLiteral("storage %1=%2").arg(key, value);
}

void SampleRecorderModel::OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64,
                                                            quint64, QString key, QString value)
{
    SampleRoomSeen() << QStringLiteral("transfer %1=%2").arg(key, value);
}

void SampleRecorderModel::OnUserDefineDataNotify(quint64, quint64, long type, QString text)
{
    SampleRoomSeen() << QStringLiteral("user %1 %2").arg(type).arg(text);
}

namespace {

// Links model and view both ways before Init, so Init already runs with the view set. Without a
// view the linking is skipped, but the model is still initialised and added.
template <typename Model, typename View>
void Pair(SampleArea* area, const std::shared_ptr<Model>& model, const std::shared_ptr<View>& view,
          const std::function<void(const std::shared_ptr<RoomModelDelegate>&,
                                   const std::shared_ptr<RoomViewDelegate>&)>& add)
{
    if (view) {
        model->SetRoomView(view);
        view->SetRoomModel(model);
    }
    model->Init(area);
    add(model, view);
}

} // namespace

void SampleArea::RegisterModelViews()
{
    const RoomContext* context = GetRoomContext();
    const auto add = [this](const std::shared_ptr<RoomModelDelegate>& model,
                            const std::shared_ptr<RoomViewDelegate>& view) { AddModelView(model, view); };
    Pair(this, std::make_shared<ModelCaptionBase>(context), std::make_shared<ViewCaptionBase>(context), add);

    auto channelModel = std::make_shared<ModelChannelBase>(context);
    auto channelView = std::make_shared<ViewChannelBase>(context);
    // This typed link is a raw pointer beside the shared one Pair sets, and it has to be in place
    // before Pair runs Init. For the volume pair it goes the other way, from view to model.
    channelModel->SetView(channelView.get());
    Pair(this, channelModel, channelView, add);

    auto volumeModel = std::make_shared<ModelVolumeBase>(context);
    auto volumeView = std::make_shared<ViewVolumeBase>(context);
    volumeView->SetVolumeModel(volumeModel.get());
    Pair(this, volumeModel, volumeView, add);

    Pair(this, std::make_shared<ModelAVBandWidth>(context), std::make_shared<ViewAVBandWidth>(context), add);
    // The recorder has no view. The empty pointer is spelled with its type because Pair deduces
    // View from it, which a plain nullptr would not allow.
    Pair(this, std::make_shared<SampleRecorderModel>(context), std::shared_ptr<RoomViewDelegate>(), add);
}

SampleRoomDialog::SampleRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                   QWidget* mainWidget)
    : RoomDialogBase(context, delegates, mainWidget)
{
    setObjectName(QStringLiteral("SampleRoomDialog"));
    AddMeidaToFrame(QStringLiteral("above_mediawindow"), ROOM_FRAME_MIDDLE);
    AddMeidaToFrame(QStringLiteral("below_mediawindow"), ROOM_FRAME_MIDDLE);
}

IRoomController* SampleRoomController::CreateController(int classIndex)
{
    // The caller owns the result and gives it back through DestroyController, so new and delete
    // stay in the same binary.
    return new SampleRoomController(classIndex);
}

void SampleRoomController::DestroyController(IRoomController* controller)
{
    delete controller;
}

void SampleRoomController::CreateWidget(WidgetDelegates& delegates)
{
    delegates.push_back(std::make_shared<SampleArea>(GetRoomContext()));
}

RoomDialogBase* SampleRoomController::CreateRoomDialog(const RoomContext* context,
                                                       const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new SampleRoomDialog(context, delegates, mainWidget);
}

RoomContext* SampleRoomController::CreateRoomContext(IQZCourse* course, const IQZUser* user,
                                                     QWidget* mainWidget, IServiceCourseMgr* courseMgr)
{
    // An empty maker means the framework's own context. A maker is not handed courseMgr, and its
    // result is passed on unchecked, null included.
    return m_maker ? m_maker(course, user, mainWidget)
                   : RoomControllerBase::CreateRoomContext(course, user, mainWidget, courseMgr);
}
