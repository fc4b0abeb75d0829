/*
 * Fetches a list of instructions, offers them in a QML panel, sends the chosen one to the course
 * and shows a toast with audio both for sent and for received ones. RequestInstructionData starts
 * the fetch; OnNetworkResponse fills m_groups for lookups and m_tabs for the panel, then calls
 * Init if there is a room widget. The panel and the toast work only between Init and UnInit. A
 * choice arrives in OnRecMsg and a received message in OnStudentRecMsg; both leave the item in
 * match_info_, which the toast and the audio read, so it must be set before them.
 */
#include "room_ui/InstructionManager.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "http/HttpSettings.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "widgets/QuickWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

const QString kPanelPage = QStringLiteral("qrc:/instruction/res/qml/instruction/main.qml");
const QString kElfPage = QStringLiteral("qrc:/instruction/res/qml/instruction/ElfAnimal.qml");
constexpr int kRequestTimeoutMs = 30000;
constexpr int kToastHideMs = 10000;
constexpr int kLogEvent = 63;
constexpr int kPanelHeight = 352;

// WriteLog passes these numbers on to InsertLog, so changing a value changes what is recorded.
enum LogAction : int
{
    kPanelLoaded = 0,
    kSent = 1,
    kCancelled = 2,
    kReceived = 3,
    kElfShown = 4,
    kPanelHidden = 5,
};

// First argument of the page's sendMessageToCpp signal, so the values must agree with the QML.
// OnRecMsg logs any other number, such as 2, and does nothing more with it.
enum PageMessage : int
{
    kCancel = 0,
    kConfirm = 1,
    kTabChanged = 3,
};

// The pictures the pages load come from the back-end, whose certificate
// authority may be the product's own setting rather than the system's.
class CaNetworkAccessManager final : public QNetworkAccessManager
{
public:
    CaNetworkAccessManager(QList<QSslCertificate> extra, QObject* parent)
        : QNetworkAccessManager(parent), m_extra(std::move(extra))
    {
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        // The request comes in const, so the certificates go into a copy. They are added to the
        // authorities already configured, not put in their place, so servers under the system's
        // authorities still work. With no extra certificates the request goes out as it came.
        QNetworkRequest copy(request);
        if (!m_extra.isEmpty()) {
            QSslConfiguration ssl = copy.sslConfiguration();
            ssl.setCaCertificates(ssl.caCertificates() + m_extra);
            copy.setSslConfiguration(ssl);
        }
        return QNetworkAccessManager::createRequest(op, copy, data);
    }

private:
    QList<QSslCertificate> m_extra;
};

class CaNetworkFactory final : public QQmlNetworkAccessManagerFactory
{
public:
    // A QML engine may call this from threads other than the interface thread. The factory
    // therefore holds no state, and each call reads the bundle again and builds a manager owned by
    // the given parent.
    QNetworkAccessManager* create(QObject* parent) override
    {
        const QString bundle = HttpSettings::CaBundlePath();
        return new CaNetworkAccessManager(
            bundle.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(bundle), parent);
    }
};

// An engine does not take ownership of its factory, so one static object serves the engines of
// both pages and has to outlive their use of it.
CaNetworkFactory* NetworkFactory()
{
    static CaNetworkFactory factory;
    return &factory;
}

bool IsHttps(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QQuickWidget* MakeQuickWidget(QWidget* parent)
{
    auto* widget = new widgets::QuickWidget(parent);
    // Has to be set before a page is loaded, or the engine would already have made a network
    // manager without the extra authorities.
    widget->engine()->setNetworkAccessManagerFactory(NetworkFactory());
    // The clear colour and the translucent attribute are both needed for the parts the page leaves
    // unpainted to be see-through.
    widget->setClearColor(Qt::transparent);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Tool makes the widget a window of its own that stays with the room, while the room as
    // its parent still deletes it.
    widget->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    return widget;
}

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

InstructionManager* InstructionManager::GetInstance()
{
    static InstructionManager instance;
    return &instance;
}

InstructionManager::InstructionManager() = default;

InstructionManager::~InstructionManager()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("InstructionManager::~InstructionManager"));
}

// Builds the text that is sent out and that OnStudentRecMsg parses on arrival: the id abc becomes
// {"type":"abc"}.
QString InstructionManager::InstructionText(const QString& commandId)
{
    return Compact(QJsonObject{{QStringLiteral("type"), commandId}});
}

// Each tab takes 135 pixels: one tab gives 135, two give 270, three give 405. With no tabs the
// panel is 270 wide, so it never gets a width of zero.
int InstructionManager::PanelWidth(int tabCount)
{
    return tabCount <= 0 ? 270 : 135 * tabCount;
}

void InstructionManager::RequestInstructionData()
{
    QString url;
    QZUrlManager::GetInstance()->GetTeacherInstructionUrl(url);
    // The answer comes to OnNetworkResponse under kListRequestId, which is how it is recognised
    // there; the request is given 30 seconds.
    NetworkManager::GetInstance()->Get(url, kListRequestId, this, nullptr, kRequestTimeoutMs, QVariant());
}

void InstructionManager::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                           QVariant /*var_task_data*/)
{
    // Both lists are emptied before the answer is looked at, so a failed request leaves no
    // instructions rather than the previous ones.
    m_groups.clear();
    m_tabs.clear();
    QZ_LOG(LogLevel::Plain, QStringLiteral("(ul_task_id=%1, res_code=%2, data=%3")
                                .arg(ul_task_id)
                                .arg(res_code)
                                .arg(QString::fromUtf8(data)));
    QJsonArray list;
    bool haveList = false;
    if (ul_task_id == kListRequestId) {
        if (res_code != 0) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("RequestHttpForQZCourse() res_code = %1").arg(res_code));
        } else {
            const QJsonDocument document = jsontext::Parse(data);
            const QJsonObject root = document.object();
            if (!document.isObject() || root.isEmpty()) {
                QZ_LOG(LogLevel::Plain,
                       QStringLiteral("read json value [%1] fail").arg(QString::fromUtf8(data)));
            } else {
                QZ_LOG(LogLevel::Info, QStringLiteral("read json value succeed"));
                if (root.contains(QStringLiteral("res")) && root.contains(QStringLiteral("code"))) {
                    const QJsonObject res = root.value(QStringLiteral("res")).toObject();
                    const QString pet = res.value(QStringLiteral("petImgUrl")).toString();
                    if (!pet.isEmpty() && !IsHttps(pet)) {
                        QZ_LOG(LogLevel::Warning, QStringLiteral("pet picture not over https: not shown"));
                    }
                    // An address that is not https is stored as an empty string, and that is what
                    // the elf's page then receives.
                    m_petImageUrl = IsHttps(pet) ? pet : QString();
                    if (res.value(QStringLiteral("instructList")).isArray()) {
                        list = res.value(QStringLiteral("instructList")).toArray();
                        haveList = true;
                        for (const QJsonValue& value : list) {
                            const QJsonObject item = value.toObject();
                            // The flag must be the JSON number 1: the string "1", true or a
                            // missing key leaves the item out of the tabs and out of reach of
                            // FindCommand.
                            if (!value.isObject() ||
                                item.value(QStringLiteral("is_qz_show")) != QJsonValue(1)) {
                                continue;
                            }
                            const QString type = item.value(QStringLiteral("type")).toString();
                            // The linear search keeps groups in the order in which their types
                            // first appear, which becomes the order of the tabs. Items of types A,
                            // B, A give tab A with two items, then tab B with one. Items without a
                            // type share a group with an empty title.
                            auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                                      [&](const auto& g) { return g.first == type; });
                            if (group == m_groups.end()) {
                                m_groups.append(qMakePair(type, QJsonArray{item}));
                            } else {
                                group->second.append(item);
                            }
                        }
                        for (const auto& group : m_groups) {
                            QVariantMap tab;
                            tab.insert(QStringLiteral("title"), group.first);
                            tab.insert(QStringLiteral("items"), group.second.toVariantList());
                            m_tabs.append(tab);
                        }
                    }
                }
            }
        }
    }
    // A failed request ends here: no signal is sent and Init is not called. An answer that arrived
    // but could not be read does go on, with an empty byte array in the signal.
    if (res_code != 0) {
        return;
    }
    // Carries the whole instructList, including the items kept out of the tabs. An empty list is
    // sent as the text of an empty array, a missing one as no bytes at all.
    emit emitReqInstructionData(haveList ? QJsonDocument(list).toJson(QJsonDocument::Indented)
                                         : QByteArray());
    if (DataProvider::GetInstance()->GetRoomWidget() != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("response to init"));
        Init();
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("room null"));
    }
}

// Needs a room widget and takes effect once; further calls return early until UnInit resets
// m_isInit. Without a room m_isInit stays false, so a later call can still succeed.
void InstructionManager::Init()
{
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    if (room == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("DataProvider::GetInstance()->GetRoomWidget() null"));
        return;
    }
    if (m_isInit) {
        return;
    }
    m_isInit = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("InstructionManager::Init"));
    // Qt requires the backend to be chosen before the first Quick window is constructed, so this
    // comes ahead of the lazy creation in Panel and ElfReady.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // Each page is a Qt Quick widget with an engine of its own, about a
    // tenth of a second of the interface thread while the class opens: both
    // are made when first shown. Those of an earlier room go with it.
    instruction_quick_widget_.clear();
    m_elfWidget.clear();
    m_elfPrepared.clear();
    m_elfToastWaits = false;
}

// Creates the panel on first use, without loading its page; ShowInstruction does that. The result
// is null when there is neither a panel nor a room to own one.
QQuickWidget* InstructionManager::Panel()
{
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    if (!instruction_quick_widget_ && room != nullptr) {
        instruction_quick_widget_ = MakeQuickWidget(room);
        instruction_quick_widget_->setObjectName(QStringLiteral("instruction_panel"));
    }
    return instruction_quick_widget_;
}

// Creates the elf on first use and tells whether its page can be used now. False can mean no room,
// a page still loading or a failed one; ShowElfToast tells these apart by the widget's status.
bool InstructionManager::ElfReady()
{
    if (!m_elfWidget) {
        QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
        if (room == nullptr) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("no room for the elf: not shown"));
            return false;
        }
        m_elfWidget = MakeQuickWidget(room);
        m_elfWidget->setObjectName(QStringLiteral("instruction_elf"));
        // Connected before setSource, so that a status change during loading is not missed.
        connect(m_elfWidget, &QQuickWidget::statusChanged, this, &InstructionManager::OnElfStatusChanged);
        m_elfWidget->setSource(QUrl(kElfPage));
        // A compiled page is ready at once, with or without a status change.
        OnElfStatusChanged();
    }
    return m_elfWidget->status() == QQuickWidget::Ready && m_elfWidget->rootObject() != nullptr;
}

// Prepares a loaded page once. It is reached both by the signal and by the direct call in
// ElfReady, and m_elfPrepared remembers which widget is done, so the second call returns and a
// widget made for a later room is prepared afresh.
void InstructionManager::OnElfStatusChanged()
{
    if (!m_isInit || !m_elfWidget) {
        return;
    }
    if (m_elfWidget->status() == QQuickWidget::Error) {
        QZ_LOG(LogLevel::Error, QStringLiteral("the elf's page did not load: no toast"));
        // Without this, the request for a toast would stay pending for a page that has failed.
        m_elfToastWaits = false;
        return;
    }
    if (m_elfWidget->status() != QQuickWidget::Ready || m_elfWidget->rootObject() == nullptr ||
        m_elfPrepared == m_elfWidget) {
        return;
    }
    m_elfPrepared = m_elfWidget;
    QObject* root = m_elfWidget->rootObject();
    m_elfWidget->resize(90, 144);
    QMetaObject::invokeMethod(root, "createElfToastComponent");
    const int lang = static_cast<int>(ConfigManager::GetInstance()->GetLangType());
    // Languages numbered from LANG_CN to LANG_ZH_TW get a toast 84 high, the others 106.
    const int height = lang >= LANG_CN && lang <= LANG_ZH_TW ? 84 : 106;
    QMetaObject::invokeMethod(root, "setToastHeight", Q_ARG(QVariant, height));
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    // With a room 900 high the elf goes to (30, 701).
    m_elfWidget->move(30, room != nullptr ? room->height() - 199 : 0);
    m_elfWidget->hide();
    QMetaObject::invokeMethod(root, "sendPetImgUrl", Q_ARG(QVariant, m_petImageUrl));
    // A toast asked for while a page still loads shows once it is there.
    if (m_elfToastWaits) {
        m_elfToastWaits = false;
        ShowElfToast();
        PlaceElfToast();
    }
}

// Works as a toggle: a call while the panel is visible hides it. The first call loads the page and
// OnPanelStatusChanged shows it; later calls reset the loaded page and show it at once. The anchor
// is applied only when the page loads.
void InstructionManager::ShowInstruction(int anchorX, int anchorY)
{
    if (!m_isInit || Panel() == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("instruction_quick_widget_ == nullptr or is_init false"));
        return;
    }
    m_anchorX = anchorX;
    m_anchorY = anchorY;
    if (instruction_quick_widget_->isVisible()) {
        instruction_quick_widget_->hide();
        m_currentMessage.clear();
        return;
    }
    if (m_pageLoaded) {
        if (QObject* root = instruction_quick_widget_->rootObject()) {
            QMetaObject::invokeMethod(root, "resetStatus");
        }
        instruction_quick_widget_->show();
        return;
    }
    // Until the page has loaded, each call comes through here again; the unique connection keeps
    // the slot from running several times for one change.
    connect(instruction_quick_widget_, &QQuickWidget::statusChanged, this,
            &InstructionManager::OnPanelStatusChanged, Qt::UniqueConnection);
    instruction_quick_widget_->setSource(QUrl(kPanelPage));
    WriteLog(kPanelLoaded, QString());
    // A page already compiled is ready at once, without a status change.
    if (instruction_quick_widget_->status() == QQuickWidget::Ready) {
        OnPanelStatusChanged();
    }
}

void InstructionManager::OnPanelStatusChanged()
{
    // A page that fails to load stops here with m_pageLoaded still false, so the next
    // ShowInstruction sets the source again.
    if (!instruction_quick_widget_ || instruction_quick_widget_->status() != QQuickWidget::Ready) {
        return;
    }
    const int width = PanelWidth(m_tabs.size());
    instruction_quick_widget_->setFixedSize(width, kPanelHeight);
    instruction_quick_widget_->show();
    // Centres the panel on the anchor: two tabs and an anchor of (500, 400) give a width of 270
    // and a position of (365, 224).
    instruction_quick_widget_->move(static_cast<int>(m_anchorX - width * 0.5), m_anchorY - kPanelHeight / 2);
    instruction_quick_widget_->raise();
    if (QObject* root = instruction_quick_widget_->rootObject()) {
        // Read after the resize and the move, as the page is told where its window stands.
        const QRect geometry = instruction_quick_widget_->geometry();
        QMetaObject::invokeMethod(root, "sendWinPos", Q_ARG(QVariant, geometry.x()),
                                  Q_ARG(QVariant, geometry.y()));
        // The signal is declared in QML and unknown to the C++ compiler, so it can only be
        // connected by its text signature, which must match the page's declaration.
        connect(root, SIGNAL(sendMessageToCpp(int, QString)), this, SLOT(OnRecMsg(int, QString)),
                Qt::UniqueConnection);
        QMetaObject::invokeMethod(root, "updateTabData", Q_ARG(QVariant, QVariant(m_tabs)));
    }
    m_pageLoaded = true;
    for (const QVariant& value : m_tabs) {
        const QVariantMap tab = value.toMap();
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("data key:%1,value:%2")
                   .arg(QStringLiteral("title"), tab.value(QStringLiteral("title")).toString()));
        for (const QVariant& item : tab.value(QStringLiteral("items")).toList()) {
            if (item.canConvert<QVariantMap>()) {
                QZ_LOG(LogLevel::Plain, QStringLiteral("items instruction_type:%1")
                                            .arg(item.toMap().value(QStringLiteral("commandId")).toString()));
                break;
            }
        }
    }
}

// Unlike a cancel from the page, this does not emit emitHideInstruction and leaves
// m_currentMessage alone.
void InstructionManager::HideInstruction()
{
    if (instruction_quick_widget_) {
        instruction_quick_widget_->hide();
        WriteLog(kPanelHidden, QString());
    }
}

// Handles what the panel's page reports, and also the confirm that OnH5SendMsgToStu makes up. A
// confirm carries the chosen item as JSON text; an empty one is logged and leaves the panel open.
void InstructionManager::OnRecMsg(int type, QString msg_array)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("type:%1,msg_array:%2").arg(type).arg(msg_array));
    if (type == kCancel) {
        if (instruction_quick_widget_) {
            instruction_quick_widget_->hide();
            emit emitHideInstruction();
        }
        m_currentMessage.clear();
        WriteLog(kCancelled, QString());
    } else if (type == kConfirm) {
        m_currentMessage = msg_array;
        if (msg_array.isEmpty()) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("error sendata type:%1,msg_array:%2").arg(type).arg(msg_array));
            return;
        }
        // Replaces the current item before anything uses it: the audio address and the toast's
        // texts below are read from match_info_.
        match_info_ = jsontext::Parse(msg_array.toUtf8()).object();
        const QString command = match_info_.value(QStringLiteral("commandId")).toString();
        // The first text goes to the course, the second only into the log.
        OnSendInstruction(InstructionText(command),
                          Compact(QJsonObject{{QStringLiteral("commond_content"), command}}));
        if (instruction_quick_widget_) {
            instruction_quick_widget_->hide();
            emit emitHideInstruction();
        }
        m_currentMessage.clear();
        OnPlayAudio(match_info_.value(QStringLiteral("audio")).toString());
        ShowElfToast();
        PlaceElfToast();
    } else if (type == kTabChanged) {
        m_currentMessage.clear();
    }
}

// Without a current course or a user, nothing is sent or logged, and the caller is not told.
void InstructionManager::OnSendInstruction(const QString& typeText, const QString& contentText)
{
    DataProvider* data = DataProvider::GetInstance();
    const QSharedPointer<IQZCourse> course = data->getCurrentCourse();
    if (course.isNull() || data->GetQZUser() == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("InstructionManager::OnSendInstruction"));
    SVCManager::GetInstance()->SendUserDefineData(course->GetId(), kInstructionDataType, typeText);
    WriteLog(kSent, contentText);
}

// Plays nothing itself: it checks the address and leaves playing to whoever receives
// emitPlayAudio. An empty address is refused too.
void InstructionManager::OnPlayAudio(const QString& path)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("path:%1").arg(path));
    if (!IsHttps(path)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("instruction audio not over https: not played"));
        return;
    }
    emit emitPlayAudio(path);
}

// Looks the id up among the shown items and copies the hit into match_info_; without a hit
// match_info_ keeps its old content, so the result has to be checked before relying on it.
bool InstructionManager::FindCommand(const QString& commandId)
{
    bool found = false;
    for (const auto& group : m_groups) {
        for (const QJsonValue& value : group.second) {
            if (value.isObject() &&
                value.toObject().value(QStringLiteral("commandId")).toString() == commandId) {
                match_info_ = value.toObject();
                found = true;
                // Leaves only the inner loop. If two groups hold the same id, the item of the
                // later group is the one kept.
                break;
            }
        }
    }
    return found;
}

// Takes the text made by InstructionText, such as {"type":"abc"}. The message is logged as
// received before any check, even when empty; text that is no object, a type that is no string and
// an unknown id are then dropped without a toast.
void InstructionManager::OnStudentRecMsg(const QString& text)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnStudentRecMsg msg:%1").arg(text));
    WriteLog(kReceived, text);
    if (text.isEmpty()) {
        return;
    }
    const QJsonDocument document = jsontext::Parse(text.toUtf8());
    if (!document.isObject() || !document.object().value(QStringLiteral("type")).isString()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("instruction message is no JSON object with a type: ignored"));
        return;
    }
    const QString command = document.object().value(QStringLiteral("type")).toString();
    if (!FindCommand(command)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no instruction %1").arg(command));
        return;
    }
    ShowElfToast();
    PlaceElfToast();
    OnPlayAudio(match_info_.value(QStringLiteral("audio")).toString());
    // Zero marks the toast as not yet hidden. HideElfToast sets 1 when it hides a visible one, and
    // the timer below then has nothing to do.
    m_toastState = 0;
    QPointer<InstructionManager> self(this);
    QTimer::singleShot(kToastHideMs, this, [self]() {
        // UnInit may have run during the ten seconds, so the state is checked again when the timer
        // fires.
        if (self && self->m_isInit && self->m_toastState == 0) {
            self->HideElfToast();
        }
    });
}

void InstructionManager::OnH5SendMsgToStu(const QString& commandId)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("cmd_id:%1").arg(commandId));
    FindCommand(commandId);
    if (match_info_.isEmpty()) {
        return;
    }
    // Feeds the item back as if the panel had confirmed it, so sending, hiding the panel, audio
    // and toast follow the same path.
    OnRecMsg(kConfirm, QString::fromUtf8(QJsonDocument(match_info_).toJson(QJsonDocument::Indented)));
}

void InstructionManager::ShowElfToast()
{
    if (!m_isInit) {
        return;
    }
    if (!ElfReady()) {
        // Only a page still loading is worth waiting for: OnElfStatusChanged then repeats the show
        // and the placing. With no room or a failed page the request is dropped.
        m_elfToastWaits = m_elfWidget && m_elfWidget->status() == QQuickWidget::Loading;
        return;
    }
    m_elfWidget->show();
    WriteLog(kElfShown, QString());
}

// Gives the page the toast's position and texts. Callers run it right after ShowElfToast; if the
// page is not ready it returns, and OnElfStatusChanged calls it again for a waiting toast.
void InstructionManager::PlaceElfToast()
{
    if (!m_isInit || !m_elfWidget || m_elfWidget->status() != QQuickWidget::Ready) {
        return;
    }
    const QPoint global = m_elfWidget->mapToGlobal(QPoint(0, 0));
    // The toast starts at the elf's right edge, 18 pixels below its top: an elf 90 wide at (30,
    // 701) gives (120, 719).
    const int x = global.x() + m_elfWidget->width();
    const int y = global.y() + 18;
    QFont font(QApplication::font().family());
    font.setPointSize(14);
    const QString english = match_info_.value(QStringLiteral("descEn")).toString();
    // The width is measured from the English text alone, in the application's font family at 14
    // points; a missing descEn gives 0.
    const int width = QFontMetrics(font).horizontalAdvance(english);
    // With an English interface the second text is sent empty, so the page gets the English one
    // only.
    const QString local = ConfigManager::GetInstance()->IsEnglishLang()
                              ? QString()
                              : match_info_.value(QStringLiteral("desc")).toString();
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("x:%1,y:%2,descEn:%3,desc:%4,width:%5").arg(x).arg(y).arg(english, local).arg(width));
    if (QObject* root = m_elfWidget->rootObject()) {
        QMetaObject::invokeMethod(root, "sendToastPos", Q_ARG(QVariant, x), Q_ARG(QVariant, y),
                                  Q_ARG(QVariant, english), Q_ARG(QVariant, local), Q_ARG(QVariant, width));
    }
}

void InstructionManager::HideElfToast()
{
    // Cleared ahead of the checks, because a toast still waiting for its page has no visible
    // widget yet and would otherwise appear after being hidden.
    m_elfToastWaits = false;
    if (!m_isInit || !m_elfWidget || !m_elfWidget->isVisible()) {
        return;
    }
    if (QObject* root = m_elfWidget->rootObject()) {
        if (m_elfWidget->status() == QQuickWidget::Ready) {
            QMetaObject::invokeMethod(root, "hideToast");
        }
    }
    m_elfWidget->hide();
    m_toastState = 1;
}

// Ends the work for a room. The widgets are closed but not deleted; the next Init forgets them and
// new ones are made on demand.
void InstructionManager::UnInit()
{
    if (!m_isInit) {
        return;
    }
    m_pageLoaded = false;
    // Must run while m_isInit is still true, as HideElfToast returns early without it and the elf
    // would stay on screen.
    HideElfToast();
    m_isInit = false;
    if (instruction_quick_widget_) {
        instruction_quick_widget_->close();
        if (QObject* root = instruction_quick_widget_->rootObject()) {
            QMetaObject::invokeMethod(root, "destroyData");
        }
    }
    m_tabs.clear();
    QZ_LOG(LogLevel::Info, QStringLiteral("InstructionManager::UnInit"));
}

// Records one action for the current user and course. Without either of them the entry is dropped
// silently, so callers need not check first.
void InstructionManager::WriteLog(int action, const QString& text)
{
    DataProvider* data = DataProvider::GetInstance();
    const QSharedPointer<IQZCourse> course = data->getCurrentCourse();
    const IQZUser* user = data->GetQZUser();
    if (course.isNull() || user == nullptr) {
        return;
    }
    SVCManager::GetInstance()->InsertLog(kLogEvent, action, user->GetUID(), 0, course->GetId(),
                                         static_cast<int>(course->GetCourseStyle()), 0, 0, text);
}
