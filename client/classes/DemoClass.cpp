#include "classes/DemoClass.h"

#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "widgets/RoomBox.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <time.h>

namespace {

constexpr int kDemoEvent = 9013;
constexpr int kFixedMaterialRole = 4;
constexpr int kRequestTimeoutMs = 10000;
constexpr quint64 kRelIdMask = (1u << 20) - 1;

quint32 SystemTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<quint32>(static_cast<quint64>(now.tv_sec) * 1000u +
                                static_cast<quint64>(now.tv_nsec) / 1000000u);
}

void SendDemoEvent(int action)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    SVCManager::GetInstance()->InsertLog(kDemoEvent, action, user != nullptr ? user->GetRelId() : 0, 0, 0, 0,
                                         0, 0, QString());
}

QLabel* RightLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

DemoClassWidget::DemoClassWidget(QWidget* parent) : QDialog(parent), m_tick(&SystemTicks)
{
    setObjectName(QStringLiteral("DemoClassWidget"));
    setWindowTitle(Title());
    resize(404, 283);
    setMaximumHeight(250);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 15, 25, 8);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(RightLabel(QStringLiteral("Material Type"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("*"), this), 0, 1);
    m_pRadioPdf = new QRadioButton(QStringLiteral("PDF"), this);
    m_pRadioH5 = new QRadioButton(QStringLiteral("H5/GC"), this);
    m_pRadioH5->setChecked(true);
    m_group = new QButtonGroup(this);
    m_group->addButton(m_pRadioPdf, 1);
    m_group->addButton(m_pRadioH5, 2);
    grid->addWidget(m_pRadioPdf, 0, 2);
    grid->addWidget(m_pRadioH5, 0, 3);
    grid->addWidget(RightLabel(QStringLiteral("Material ID"), this), 1, 0);
    grid->addWidget(RightLabel(QStringLiteral("(optional)"), this), 2, 0);
    m_pLineEditMaterialID = new QLineEdit(this);
    grid->addWidget(m_pLineEditMaterialID, 1, 2, 1, 2);
    m_pLabelErrorTip = new QLabel(this);
    m_pLabelErrorTip->setAlignment(Qt::AlignCenter);
    m_pLabelErrorTip->hide();
    layout->addWidget(m_pLabelErrorTip);
    m_pBtnEnter = new QPushButton(QStringLiteral("Enter"), this);
    m_pBtnEnter->setFlat(true);
    m_pBtnEnter->setMinimumSize(120, 45);
    layout->addWidget(m_pBtnEnter, 0, Qt::AlignHCenter);

    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && user->GetRoleStyle() == kFixedMaterialRole) {
        m_useFixedMaterial = true;
        m_pRadioPdf->setEnabled(false);
    }
    if (user != nullptr && user->GetType().contains(QStringLiteral("open"))) {
        m_pRadioH5->setEnabled(false);
        m_pBtnEnter->setEnabled(false);
    }
    connect(m_pBtnEnter, &QPushButton::clicked, this, &DemoClassWidget::onBtnEnterClicked);
    QJsonValue node;
    STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("DEMO1V1CLASS"), node);
    if (node.isObject()) {
        for (const QJsonValue& id : node.toObject().value(QStringLiteral("courseId")).toArray()) {
            m_courseIds.append(id.isString() ? id.toString() : QString::number(id.toVariant().toLongLong()));
        }
    }
    connect(m_group, &QButtonGroup::idClicked, this, &DemoClassWidget::OnTypeClicked);
    SendEvent(0);
}

void DemoClassWidget::SendEvent(int action)
{
    SendDemoEvent(action);
}

void DemoClassWidget::OnTypeClicked(int id)
{
    SendEvent(m_group->button(id) == m_pRadioH5 ? 2 : 1);
    m_pBtnEnter->setEnabled(true);
}

void DemoClassWidget::onBtnEnterClicked()
{
    SendEvent(3);
    m_pLabelErrorTip->hide();
    QString materialId = m_pLineEditMaterialID->text();
    if (materialId.isEmpty()) {
        if (m_useFixedMaterial) {
            materialId = QString::fromLatin1(kFixedMaterial);
        } else if (m_courseIds.isEmpty()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("Error : config file lost."));
            return;
        } else {
            materialId =
                m_courseIds.at(static_cast<int>(m_tick() % static_cast<quint32>(m_courseIds.size())));
        }
    }
    if (!m_pRadioPdf->isChecked() && !m_pRadioH5->isChecked()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Error : pdf type not selected."));
        return;
    }
    if (m_enterCallback) {
        m_enterCallback(materialId, m_pRadioH5->isChecked());
    }
}

void DemoClassWidget::Notify(unsigned long /*requestId*/, bool success, const QString& message)
{
    if (!success) {
        m_pLabelErrorTip->setText(message);
        m_pLabelErrorTip->show();
    }
}

void DemoClassWidget::Close()
{
    close();
}

DemoClassRequestObserver::DemoClassRequestObserver(unsigned long taskId, IUINotify* notify,
                                                   DemoClassWidget* widget)
    : QObject(nullptr), m_taskId(taskId), m_notify(notify), m_widget(widget)
{
}

qint64 DemoClassRequestObserver::MakeDemoId(qint64 nowMs, quint64 relId)
{
    return static_cast<qint64>((static_cast<quint64>(nowMs) << 20) | (relId & kRelIdMask));
}

void DemoClassRequestObserver::OnNetworkResponse(unsigned long task_id, int res_code, QByteArray data,
                                                 QVariant /*var_task_data*/)
{
    if (!m_widget) {
        deleteLater();
        return;
    }
    if (task_id != m_taskId) {
        return;
    }
    if (res_code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Error : lesson detail res_code = %1").arg(res_code));
        return;
    }
    const QJsonDocument document = jsontext::Parse(data);
    if (!document.isObject() || document.object().isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("lesson detail json is not obj = %1").arg(res_code));
        return;
    }
    const QJsonObject reply = document.object();
    const int code = reply.value(QStringLiteral("code")).toInt(0);
    QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    if (code != 1) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("lesson detail json code is 0  %1").arg(QString::fromUtf8(data)));
        if (m_notify != nullptr) {
            m_notify->Notify(kRequestId, false, res.value(QStringLiteral("remindMsg")).toString());
        }
        deleteLater();
        return;
    }
    if (m_notify != nullptr) {
        m_notify->Close();
        m_notify = nullptr;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Decimal text: the id needs all 64 bits, and a JSON number would be
    // rounded to a double on its way to the course record (which reads
    // both forms).
    res.insert(QStringLiteral("id"), QString::number(MakeDemoId(QDateTime::currentMSecsSinceEpoch(),
                                                                user != nullptr ? user->GetRelId() : 0)));
    res.insert(QStringLiteral("isDemoClassRoom"), 1);
    DataProvider::GetInstance()->dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_1);

    QString text;
    QString base;
    IniManager::GetCommonConfigPath(base);
    QFile file(base + QStringLiteral("/demoRoomInfo.txt"));
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(file.readAll());
    }
    if (text.isEmpty()) {
        text = QString::fromUtf8(QJsonDocument(res).toJson(QJsonDocument::Indented));
    }
    emit MainCommonBridge::GetInstance()->SignalEnterClassCourseJson(text, ENTER_ROOM_MODE_1);
    deleteLater();
}

namespace democlass {

void RequestLessonDetail(DemoClassWidget* widget, const QString& materialId, bool h5)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    const QString url = QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("LessonDetail"), HOST_MAIN);
    // Joined field by field: a value's percent escapes must never meet
    // QString::arg, which would read them as placeholders.
    const QList<QPair<QByteArray, QString>> fields{
        {"bookId", materialId},
        {"isH5room", h5 ? QStringLiteral("1") : QStringLiteral("0")},
        {"role", QString::number(user->GetRoleStyle())},
        {"relId", QString::number(user->GetRelId())},
        {"type", user->GetType()},
        {"token", user->GetChatToken()},
        {"ssoToken", user->GetSsoToken()},
        {"buildver", ConfigManager::GetInstance()->GetBuildVersion()},
    };
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += field.first + '=' + QUrl::toPercentEncoding(field.second);
    }
    QVector<QString> headers{QStringLiteral("Content-Type: application/x-www-form-urlencoded;charset=utf-8")};
    auto* observer = new DemoClassRequestObserver(DemoClassRequestObserver::kRequestId, widget, widget);
    NetworkManager::GetInstance()->Post(url, body, DemoClassRequestObserver::kRequestId, observer, &headers,
                                        kRequestTimeoutMs, QVariant());
}

void OpenDemoClassDialog()
{
    QWidget* mainWindow = DataProvider::GetInstance()->GetMainObject();
    if (mainWindow == nullptr) {
        return;
    }
    // Of the heap: the main window is its parent.
    auto* widget = new DemoClassWidget(mainWindow);
    const QPointer<DemoClassWidget> dialog(widget);
    widget->SetEnterCallback(
        [widget](const QString& materialId, bool h5) { RequestLessonDetail(widget, materialId, h5); });
    RunRoomDialog(mainWindow, widget);
    delete dialog.data();
}

} // namespace democlass
