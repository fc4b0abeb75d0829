/*
 * Runs the life cycle of a room area's models and views, and routes class data to the models
 * registered for it. RoomDelegate is the common base, which forwards questions to a RoomContext
 * that may be null. RoomWidgetDelegate holds the models and views; a model's Init registers its
 * keys with that owner, then sets up its view or leaves it for later. Incoming data must pass the
 * class rules before a model sees it. UnInit raises the closing flag first, so no notice is routed
 * while the models go down. Functional modules have a similar guarded Init and UnInit.
 */
#include "room_ui/RoomDelegate.h"

#include "classrules/ClassRules.h"
#include "config/ConfigManager.h"
#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"

#include <QWidget>
#include <algorithm>
#include <utility>

// ---------------------------------------------------------------- RoomDelegate

RoomDelegate::RoomDelegate(const RoomContext* context) : m_context(context)
{
    // The ids are copied once and do not follow later changes in the context. m_userRole comes
    // from the user record alone, so it can differ from GetCourseRole, which weighs the course and
    // the user together.
    if (m_context) {
        m_currentUserUid = m_context->GetCurrentUserUID();
        m_currentUserId = m_context->GetCurrentUserID();
        m_userRole = m_context->GetUser() ? static_cast<EUserRole>(m_context->GetUser()->GetRoleStyle())
                                          : USER_ROLE_UNSET;
        m_teacherUid = m_context->GetTeacherUID();
        m_teacherId = m_context->GetTeacherID();
        m_cid = m_context->GetCID();
        m_courseId = m_context->GetCourseID();
        m_courseStyle = m_context->GetCourseStyle();
    }
    m_classMgr = SVCManager::GetInstance()->GetClassMgr();
    m_classMgrLC = SVCManager::GetInstance()->GetClassMgrLC();
}

RoomDelegate::~RoomDelegate()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("RoomDelegate::~RoomDelegate"));
    m_context = nullptr;
}

EUserRole RoomDelegate::GetCourseRole() const
{
    return m_context ? m_context->GetCourseRole() : USER_ROLE_UNSET;
}

bool RoomDelegate::IsTeacher() const
{
    return m_context && m_context->IsTeacher();
}

bool RoomDelegate::IsStudent() const
{
    return m_context && m_context->IsStudent();
}

bool RoomDelegate::IsCC() const
{
    return m_context && m_context->IsCC();
}

bool RoomDelegate::IsAssistant() const
{
    return m_context && m_context->IsAssistant();
}

// Without a context all three tests are false, so the user counts as a guest.
bool RoomDelegate::IsGuest() const
{
    return !IsStudent() && !IsTeacher() && !IsAssistant();
}

// The student test comes first, and whoever fails both tests is anonymous, which includes the case
// of no context.
QString RoomDelegate::GetUserRoleDesc() const
{
    if (IsStudent()) {
        return QStringLiteral("student");
    }
    if (IsTeacher()) {
        return QStringLiteral("teacher");
    }
    return QStringLiteral("anonymous");
}

const IQZCourse* RoomDelegate::GetCourse() const
{
    return m_context ? m_context->GetCourse() : nullptr;
}

const IQZUser* RoomDelegate::GetUser() const
{
    return m_context ? m_context->GetUser() : nullptr;
}

// Read from the course on each call, whatever its style; 0 without a course.
quint64 RoomDelegate::Get1V1StudentUID() const
{
    const IQZCourse* course = GetCourse();
    return course ? course->GetInt64Value(COURSE_KEY_STUDENT_UID) : 0;
}

const QWidget* RoomDelegate::GetRoomWidget() const
{
    return m_context ? m_context->GetRoomWidget() : nullptr;
}

const QWidget* RoomDelegate::GetMainWidget() const
{
    return m_context ? m_context->GetMainWidget() : nullptr;
}

QWidget* RoomDelegate::RoomWindowParent() const
{
    return m_context ? m_context->RoomWindowParent() : nullptr;
}

QWidget* RoomDelegate::MainWindowParent() const
{
    return m_context ? m_context->MainWindowParent() : nullptr;
}

IQZCourse* RoomDelegate::CourseToChange() const
{
    return m_context ? m_context->CourseToChange() : nullptr;
}

RoomContext* RoomDelegate::MediaManagerContext() const
{
    return m_context ? m_context->MediaManagerContext() : nullptr;
}

IWBControl* RoomDelegate::WhiteBoardControl() const
{
    return m_context ? m_context->WhiteBoardControl() : nullptr;
}

IServiceCourseMgr* RoomDelegate::CourseManager() const
{
    return m_context ? m_context->CourseManager() : nullptr;
}

const RoomMembers* RoomDelegate::GetRoomMembers() const
{
    return m_context ? m_context->GetRoomMembers() : nullptr;
}

FunctionalModuleManager* RoomDelegate::GetModuleManager() const
{
    return m_context ? m_context->GetModuleManager() : nullptr;
}

bool RoomDelegate::IsH5InteractCourse() const
{
    return m_context && m_context->IsH5InteractCourse();
}

int RoomDelegate::GetPHPCourseType() const
{
    return m_context && m_context->GetCourse() ? m_context->GetPHPCourseType() : 0;
}

// findChild searches the whole tree below the room widget, not just its direct children. The
// result is null when there is no room widget or no child of that name.
QWidget* RoomDelegate::FindRoomChildWidget(const QString& objectName) const
{
    const QWidget* room = GetRoomWidget();
    return room ? room->findChild<QWidget*>(objectName) : nullptr;
}

bool RoomDelegate::IsEnglishLang() const
{
    return ConfigManager::GetInstance()->IsEnglishLang();
}

QString RoomDelegate::GetLang() const
{
    return ConfigManager::GetInstance()->GetLang();
}

// Does nothing, and reports nothing, when the manager or the sink is null, so a caller cannot tell
// that the sink was not added. The three methods below behave alike.
void RoomDelegate::AddClassMgrSink(IClassSink* sink)
{
    if (m_classMgr && sink) {
        m_classMgr->AddSink(sink);
    }
}

void RoomDelegate::RemoveClassMgrSink(IClassSink* sink)
{
    if (m_classMgr && sink) {
        m_classMgr->RemoveSink(sink);
    }
}

void RoomDelegate::AddClassLCMgrSink(IClassSinkLC* sink)
{
    if (m_classMgrLC && sink) {
        m_classMgrLC->AddSink(sink);
    }
}

void RoomDelegate::RemoveClassLCMgrSink(IClassSinkLC* sink)
{
    if (m_classMgrLC && sink) {
        m_classMgrLC->RemoveSink(sink);
    }
}

// The acting user and the course come from the ids taken at construction, so callers give only the
// target and the details of the event.
void RoomDelegate::InsertLog(CourseDataLogEvent event, CourseDataLogAction action, quint64 targetUid,
                             CourseDataLogModule module, CourseDataLogStatus status, const QString& text)
{
    SVCManager::GetInstance()->InsertLog(event, action, m_currentUserUid, targetUid, m_courseId,
                                         m_courseStyle, module, status, text);
}

// ---------------------------------------------------------------- RoomModelDelegate

RoomModelDelegate::RoomModelDelegate(const RoomContext* context) : RoomDelegate(context) {}

// If the area has already run UnInit, this second call returns at once and nothing is torn down
// twice.
RoomModelDelegate::~RoomModelDelegate()
{
    UnInit();
    m_view.reset();
}

// The order matters. The owner is set first because the key registrations go through m_owner and
// are lost without it. The model is set up before its view, so the view can rely on it.
// m_initialised comes last, so a GetRoomView call made during these steps returns the view without
// making a left one.
void RoomModelDelegate::Init(RoomWidgetDelegate* owner)
{
    if (m_initialised) {
        return;
    }
    m_owner = owner;
    InitModel();
    RegisterUserDataHandle();
    RegisterConsistentStorageHandle();
    RegisterClassTransferDataHandle();
    RegisterObserver();
    if (const std::shared_ptr<RoomViewDelegate> view = m_view.lock()) {
        // Without an area nothing would make it later.
        if (view->MadeWhenFirstNeeded() && owner != nullptr) {
            // A non-null m_leftFor is what marks the view as left for later; MakeIfLeft then
            // passes this owner to the view's Init.
            view->m_leftFor = owner;
            view->LeftForLater();
        } else {
            view->Init(owner);
        }
    }
    m_initialised = true;
}

// The first use of a left view sets it up here. The model does not keep its view alive, so the
// result is null once the view's holders have let it go.
std::shared_ptr<RoomViewDelegate> RoomModelDelegate::GetRoomView() const
{
    std::shared_ptr<RoomViewDelegate> view = m_view.lock();
    if (view && m_initialised) {
        view->MakeIfLeft();
    }
    return view;
}

void RoomModelDelegate::UnInit()
{
    QZ_LOG(LogLevel::Info, QString());
    if (!m_initialised) {
        return;
    }
    // Cleared before the teardown, so a nested UnInit returns at once and GetRoomView no longer
    // makes a left view. The view is taken down first, while the model it belongs to is still set
    // up.
    m_initialised = false;
    if (const std::shared_ptr<RoomViewDelegate> view = m_view.lock()) {
        view->UnInit();
    }
    UnRegisterObserver();
    UnInitModel();
}

// Works only once Init has set the owner; an earlier call loses the key without a message. The two
// methods below work the same way.
void RoomModelDelegate::RegisterUserDataKey(long key)
{
    if (m_owner) {
        m_owner->RegisterUserDataKey(key, this);
    }
}

void RoomModelDelegate::RegisterConsistentStorageKey(const QString& key)
{
    if (m_owner) {
        m_owner->RegisterConsistentStorageKey(key, this);
    }
}

void RoomModelDelegate::RegisterClassTransferDataKey(const QString& key)
{
    if (m_owner) {
        m_owner->RegisterClassTransferDataKey(key, this);
    }
}

// ---------------------------------------------------------------- RoomViewDelegate

RoomViewDelegate::RoomViewDelegate(const RoomContext* context) : RoomDelegate(context) {}

RoomViewDelegate::~RoomViewDelegate()
{
    UnInit();
    m_model.reset();
}

// The flag is set last, so the area's OnSize, OnShow, OnHide and OnMove skip this view until its
// set-up is complete. A repeated Init is ignored.
void RoomViewDelegate::Init(RoomWidgetDelegate* owner)
{
    if (m_initialised) {
        return;
    }
    m_owner = owner;
    InitView();
    RegisterNotify();
    m_initialised = true;
}

void RoomViewDelegate::MakeIfLeft()
{
    // The mark is cleared before Init runs. A GetRoomView call made during the set-up then finds
    // nothing left to make and does not start it a second time.
    RoomWidgetDelegate* owner = std::exchange(m_leftFor, nullptr);
    if (owner != nullptr && !m_initialised) {
        Init(owner);
    }
}

void RoomViewDelegate::UnInit()
{
    // Done even for a view that was never set up, or a late MakeIfLeft could still build it after
    // the close.
    m_leftFor = nullptr;
    if (!m_initialised) {
        return;
    }
    m_initialised = false;
    UnInitView();
}

// ---------------------------------------------------------------- RoomWidgetDelegate

RoomWidgetDelegate::RoomWidgetDelegate(const RoomContext* context)
    : RoomDelegate(context), m_areaContext(context)
{
}

RoomWidgetDelegate::~RoomWidgetDelegate()
{
    m_closing = true;
    ClearRegistries();
    m_views.clear();
    m_models.clear();
}

// Lowering the closing flag lets an area that was shut down be set up again. InitWidget runs
// before RegisterModelViews, so the models and views can rely on what it prepares.
void RoomWidgetDelegate::Init()
{
    m_closing = false;
    m_setUp = true;
    InitWidget();
    RegisterModelViews();
}

// With the flag up and the registries empty, Held answers null and no notice reaches a model that
// is being torn down. Each model takes its own view down in its UnInit. UnInitWidget comes last,
// after the area has let go of its models and views.
void RoomWidgetDelegate::UnInit()
{
    m_setUp = false;
    m_closing = true;
    ClearRegistries();
    // A model's UnInit may reach back into the area: walk a copy.
    const std::vector<std::shared_ptr<RoomModelDelegate>> models = m_models;
    for (const auto& model : models) {
        model->UnInit();
    }
    UnRegisterRoomView();
    UnInitWidget();
}

// The models hear of the close before the views lose their windows. Both lists are walked as
// copies, which also keep each object alive until its call returns.
void RoomWidgetDelegate::OnBeginCloseRoom()
{
    const std::vector<std::shared_ptr<RoomModelDelegate>> models = m_models;
    for (const auto& model : models) {
        model->OnBeginCloseRoom();
    }
    const std::vector<std::shared_ptr<RoomViewDelegate>> views = m_views;
    for (const auto& view : views) {
        // A view still left for later has no windows, and a closing room
        // makes none.
        if (view->m_leftFor != nullptr) {
            view->m_leftFor = nullptr;
        } else {
            view->DestroyAllWnd();
        }
    }
}

// Each round scans the list afresh, so a view added during another's set-up is found as well. The
// loop ends when no view is left or the area is closing. The result says whether at least one was
// handled.
bool RoomWidgetDelegate::MakeLeftViews()
{
    bool made = false;
    while (MakeNextLeftView()) {
        made = true;
    }
    return made;
}

// Handles at most one view per call, so a caller can spread the work over several calls. True
// means that more may remain; false means that none is left or the area is closing.
bool RoomWidgetDelegate::MakeNextLeftView()
{
    // A view's set-up may reach back into the area: walk a copy.
    const std::vector<std::shared_ptr<RoomViewDelegate>> views = m_views;
    for (const auto& view : views) {
        if (m_closing) {
            return false;
        }
        if (view->m_leftFor != nullptr) {
            view->MakeIfLeft();
            return true;
        }
    }
    return false;
}

// Either part may be null, so a model can come without a view and a view without a model. A model
// must be added here to receive notices, because Held looks it up in m_models.
void RoomWidgetDelegate::AddModelView(const std::shared_ptr<RoomModelDelegate>& model,
                                      const std::shared_ptr<RoomViewDelegate>& view)
{
    if (model) {
        m_models.push_back(model);
    }
    if (view) {
        m_views.push_back(view);
    }
}

void RoomWidgetDelegate::ClearRegistries()
{
    m_transferKeys.clear();
    m_storageKeys.clear();
    m_userDataKeys.clear();
}

void RoomWidgetDelegate::UnRegisterRoomView()
{
    ClearRegistries();
    m_models.clear();
    m_views.clear();
}

namespace {

// A key without a rule is refused at every entry: say so once, where the
// model registers it.
void WarnWithoutRule(classrules::ClassData data, const QString& key)
{
    if (classrules::RuleOfClassKey(data, key) == nullptr) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("class key %1 registered without a rule: never obeyed").arg(key));
    }
}

} // namespace

// A key without a rule is still stored after the error is logged. Several models may share a key,
// and a model that registers the same key twice is listed, and later called, twice.
void RoomWidgetDelegate::RegisterUserDataKey(long key, RoomModelDelegate* model)
{
    WarnWithoutRule(classrules::ClassData::UserData, QString::number(key));
    m_userDataKeys[key].append(model);
}

// Kept as a list of pairs, because storage notices match when the entry's key contains the
// registered one, which a look-up by exact key could not find.
void RoomWidgetDelegate::RegisterConsistentStorageKey(QString key, RoomModelDelegate* model)
{
    WarnWithoutRule(classrules::ClassData::Storage, key);
    m_storageKeys.append(qMakePair(key, model));
}

void RoomWidgetDelegate::RegisterClassTransferDataKey(QString key, RoomModelDelegate* model)
{
    WarnWithoutRule(classrules::ClassData::Transfer, key);
    m_transferKeys[key].append(model);
}

// A user data or transfer key appears once however many models share it, while a storage key
// appears once for every registration.
std::vector<std::pair<classrules::ClassData, QString>> RoomWidgetDelegate::RegisteredClassKeys() const
{
    std::vector<std::pair<classrules::ClassData, QString>> keys;
    for (auto it = m_userDataKeys.constBegin(); it != m_userDataKeys.constEnd(); ++it) {
        keys.emplace_back(classrules::ClassData::UserData, QString::number(it.key()));
    }
    for (const auto& registration : m_storageKeys) {
        keys.emplace_back(classrules::ClassData::Storage, registration.first);
    }
    for (auto it = m_transferKeys.constBegin(); it != m_transferKeys.constEnd(); ++it) {
        keys.emplace_back(classrules::ClassData::Transfer, it.key());
    }
    return keys;
}

// The registries hold raw pointers, so each one passes through here before it is used. The pointer
// is only compared with the models still held, not followed. The shared pointer returned keeps the
// model alive through its call, even if the handler makes the area drop it.
std::shared_ptr<RoomModelDelegate> RoomWidgetDelegate::Held(RoomModelDelegate* model) const
{
    if (m_closing) {
        return nullptr;
    }
    const auto it =
        std::find_if(m_models.begin(), m_models.end(),
                     [model](const std::shared_ptr<RoomModelDelegate>& held) { return held.get() == model; });
    return it != m_models.end() ? *it : nullptr;
}

void RoomWidgetDelegate::OnConsistentStorageNotify(const room::StorageNotice& notice)
{
    if (m_closing) {
        return;
    }
    for (const room::StorageEntry& entry : notice.entries) {
        const QString& key = entry.key;
        const QList<QPair<QString, RoomModelDelegate*>> registrations = m_storageKeys;
        // A model reads every registered part its entry's key contains, so
        // each part's rule must obey the writer before the model sees it:
        // the models check no writer again.
        QList<RoomModelDelegate*> refused;
        // This pass must finish before any model is called. Say a model registered "ab" and "bc"
        // and the entry's key is "abc": both parts match, and if the rule for "bc" refuses the
        // writer, the model gets nothing, even if "ab" allows it. Another model registered only
        // for "ab" can still get the entry.
        for (const auto& registration : registrations) {
            if (key.contains(registration.first, Qt::CaseSensitive) &&
                !classrules::MayObeyClassWrite(m_areaContext, classrules::ClassData::Storage,
                                               registration.first, key, entry.writer)) {
                refused << registration.second;
            }
        }
        // The call is made per registration, so a model with two matching and allowed parts gets
        // the entry twice.
        for (const auto& registration : registrations) {
            if (!key.contains(registration.first, Qt::CaseSensitive) ||
                refused.contains(registration.second)) {
                continue;
            }
            if (const std::shared_ptr<RoomModelDelegate> model = Held(registration.second)) {
                model->OnConsistentStorageNotify(notice.classId, notice.operate, entry.writer, key,
                                                 entry.value);
            }
        }
    }
}

void RoomWidgetDelegate::OnClassTransferDataNotify(const room::TransferData& data)
{
    if (m_closing) {
        return;
    }
    // Transfer keys must match exactly, unlike storage keys. A key that no model registered is
    // dropped before its rule is asked.
    const auto it = m_transferKeys.constFind(data.key);
    if (it == m_transferKeys.constEnd() ||
        !classrules::MayObeyClassWrite(m_areaContext, classrules::ClassData::Transfer, data.key, data.key,
                                       data.sender)) {
        return;
    }
    // A copy, since a handler may register further keys and so change the map during the loop.
    const QList<RoomModelDelegate*> targets = it.value();
    for (RoomModelDelegate* target : targets) {
        if (const std::shared_ptr<RoomModelDelegate> model = Held(target)) {
            model->OnClassTransferDataKeyValueNotify(data.sourceType, data.sourceSubClassId, data.sender,
                                                     data.broadcastType, data.classId, data.subClassId,
                                                     data.key, data.value);
        }
    }
}

void RoomWidgetDelegate::OnUserDefineDataNotify(const room::UserData& data)
{
    if (m_closing) {
        return;
    }
    // The registry is keyed by long, so the type is converted once and the same value serves the
    // look-up, the rule check and the model.
    const long dataType = static_cast<long>(data.type);
    const auto it = m_userDataKeys.constFind(dataType);
    if (it == m_userDataKeys.constEnd() ||
        !classrules::MayObeyClassWrite(m_areaContext, dataType, data.sender)) {
        return;
    }
    const QList<RoomModelDelegate*> targets = it.value();
    for (RoomModelDelegate* target : targets) {
        if (const std::shared_ptr<RoomModelDelegate> model = Held(target)) {
            model->OnUserDefineDataNotify(data.classId, data.sender, dataType, data.text);
        }
    }
}

void RoomWidgetDelegate::OnSize()
{
    // The temporary copy lasts for the whole loop, so a handler may add or drop views. Views not
    // yet set up are skipped, and Init does not replay the calls they missed. OnShow, OnHide and
    // OnMove follow the same pattern.
    for (const auto& view : std::vector<std::shared_ptr<RoomViewDelegate>>(m_views)) {
        if (view->IsInitialised()) {
            view->OnSize();
        }
    }
}

void RoomWidgetDelegate::OnShow()
{
    for (const auto& view : std::vector<std::shared_ptr<RoomViewDelegate>>(m_views)) {
        if (view->IsInitialised()) {
            view->OnShow();
        }
    }
}

void RoomWidgetDelegate::OnHide()
{
    for (const auto& view : std::vector<std::shared_ptr<RoomViewDelegate>>(m_views)) {
        if (view->IsInitialised()) {
            view->OnHide();
        }
    }
}

void RoomWidgetDelegate::OnMove()
{
    for (const auto& view : std::vector<std::shared_ptr<RoomViewDelegate>>(m_views)) {
        if (view->IsInitialised()) {
            view->OnMove();
        }
    }
}

// ---------------------------------------------------------------- modules

FunctionalModuleDelegate::FunctionalModuleDelegate(const RoomContext* context) : RoomDelegate(context) {}

FunctionalModuleDelegate::~FunctionalModuleDelegate()
{
    UnInit();
}

// Repeated calls are ignored. The flag is set only after both steps, so an UnInit called from
// within them does nothing.
void FunctionalModuleDelegate::Init()
{
    if (m_initialised) {
        return;
    }
    InitModule();
    RegisterObserver();
    m_initialised = true;
}

void FunctionalModuleDelegate::UnInit()
{
    if (!m_initialised) {
        return;
    }
    // Cleared first, so a nested UnInit ends at once. The observer goes before the module's own
    // state, the reverse of the order in Init.
    m_initialised = false;
    UnRegisterObserver();
    UnInitModule();
}

FunctionalModuleManager::~FunctionalModuleManager()
{
    m_modules.clear();
}

// Refusing null here is what lets UnInitAll call through every entry without a check. A second
// module under the same name replaces the first.
void FunctionalModuleManager::AddModule(const QString& name,
                                        const std::shared_ptr<FunctionalModuleDelegate>& module)
{
    if (module) {
        m_modules[name] = module;
    }
}

// All modules are shut down before the map is cleared, so the manager still holds every one of
// them while each UnInit runs.
void FunctionalModuleManager::UnInitAll()
{
    for (auto& entry : m_modules) {
        entry.second->UnInit();
    }
    m_modules.clear();
}
