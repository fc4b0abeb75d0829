#include "UninstallWindow.h"

#include "installer/SkinWidgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace uninst {

namespace {

// The brand name in Arabic script for the "ar-SA" title.
const QString kBrandArabic = QStringLiteral("تافلو");

struct Confirm
{
    const char* code;
    const char* before;
    const char* after;
};

// "mainframe.uninstall" and "mainframe.uninstall2" of each language.
const Confirm kConfirm[] = {
    {"Cn", "您确定要卸载 ", " 吗?"},
    {"zh-HK", "您確定要解除安裝 ", " 嗎?"},
    {"zh-TW", "您確定要解除安裝 ", " 嗎?"},
    {"En", "Are you sure to uninstall ", "?"},
    {"ms", "Adakah anda pasti mahu menyahpasang ", "?"},
    {"th", "คุณแน่ใจหรือไม่ว่าต้องการถอนการติดตั้ง ", "?"},
    {"ar-SA", "هل أنت متأكد من إلغاء تثبيت ", "؟"},
    {"ja", "", "をアンインストールしてもよろしいですか?"},
    {"tr", "", " programını kaldırmak istediğinizden emin misiniz?"},
    {"vi", "Bạn có chắc chắn muốn gỡ cài đặt ", "?"},
    {"ko", "", "을(를) 제거하시겠습니까?"},
    {"es", "¿Está seguro de que desea desinstalar ", "?"},
    {"pl", "Czy na pewno chcesz odinstalować ", "?"},
    {"pt-BR", "Tem certeza de que deseja desinstalar o ", "?"},
};

template <typename T> T* Child(QWidget* parent, const char* name)
{
    T* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    QPushButton* b = Child<QPushButton>(parent, name);
    b->setText(text);
    return b;
}

} // namespace

QString ConfirmText(const QString& code)
{
    for (const Confirm& c : kConfirm) {
        if (code.compare(QLatin1String(c.code), Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(c.before) + QStringLiteral("Tavlo") + QString::fromUtf8(c.after);
        }
    }
    return QStringLiteral("Are you sure to uninstall Tavlo?");
}

CMainFrame::CMainFrame(QString installFolder, QString language) : m_mgr(std::move(installFolder))
{
    setObjectName(QStringLiteral("UIQZUnInstallMainFrame"));
    setWindowTitle(QStringLiteral("Tavlo"));
    const bool chinese = language.compare(QLatin1String("Cn"), Qt::CaseInsensitive) == 0;
    auto* root = new QVBoxLayout(this);
    root->setObjectName(QStringLiteral("VerticalLayoutUIRoot"));
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    auto* head = new setup::SkinBand(QStringLiteral("HorizontalLayoutUIHead"), 313, this);
    head->SetBkImage(QStringLiteral("bkimage.png"));
    auto* headRow = new QHBoxLayout(head);
    QLabel* title = Child<QLabel>(head, "LabelUI2");
    title->setText(language.compare(QLatin1String("ar-SA"), Qt::CaseInsensitive) == 0
                       ? kBrandArabic
                       : QStringLiteral("Tavlo"));
    QLabel* logo = Child<QLabel>(head, "logo");
    logo->setPixmap(setup::SkinPixmap(QStringLiteral("logo1.png"), QSize(196, 196)));
    logo->hide();
    QPushButton* close = Button(head, "BtnUIClose", QStringLiteral("×"));
    close->setToolTip(chinese ? QStringLiteral("关闭") : QStringLiteral("close"));
    close->setFixedSize(20, 20);
    headRow->addWidget(title, 0, Qt::AlignTop);
    headRow->addStretch();
    headRow->addWidget(logo);
    headRow->addStretch();
    headRow->addWidget(close, 0, Qt::AlignTop);
    root->addWidget(head);

    auto page = [&](const char* name) {
        auto* p = Child<QWidget>(this, name);
        p->setFixedHeight(138);
        new QHBoxLayout(p);
        root->addWidget(p);
        return p;
    };
    QWidget* one = page("HorizontalLayoutOne");
    QLabel* text = Child<QLabel>(one, "TextUI");
    text->setText(ConfirmText(language));
    QPushButton* uninstall =
        Button(one, "BtnUIUninstall", chinese ? QStringLiteral("确认") : QStringLiteral("Uninstall"));
    QPushButton* cancelOne =
        Button(one, "BtnUICancelone", chinese ? QStringLiteral("取消") : QStringLiteral("Cancel"));
    for (QWidget* w : std::initializer_list<QWidget*>{text, uninstall, cancelOne}) {
        one->layout()->addWidget(w);
    }
    QWidget* two = page("HorizontalLayoutUITwo");
    m_progress = Child<QProgressBar>(two, "ProgressUIUnInstall");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    two->layout()->addWidget(m_progress);
    QLabel* busy = Child<QLabel>(two, "LabelUI4");
    busy->setText(chinese ? QStringLiteral("正在卸载......") : QStringLiteral("Uninstalling......"));
    two->layout()->addWidget(busy);
    two->hide();
    QWidget* three = page("HorizontalLayoutUIThree");
    QPushButton* complete = Button(
        three, "BtnComplete", chinese ? QStringLiteral("卸载完成") : QStringLiteral("Uninstall complete"));
    three->layout()->addWidget(complete);
    three->hide();
    QWidget* four = page("HorizontalLayoutUIFour");
    QLabel* warn = Child<QLabel>(four, "TextUI5");
    warn->setWordWrap(true);
    warn->setText(
        chinese ? QStringLiteral("检测到程序正在运行，点击[继续]会继续卸载，点击[取消]取消卸载")
                : QStringLiteral("Detected software is running, click [Continue] to continue to uninstall"));
    QPushButton* goOn =
        Button(four, "BtnUIGoOn", chinese ? QStringLiteral("继续") : QStringLiteral("Continue"));
    QPushButton* cancelFour =
        Button(four, "BtnUICancelfour", chinese ? QStringLiteral("取消") : QStringLiteral("Cancel"));
    for (QWidget* w : std::initializer_list<QWidget*>{warn, goOn, cancelFour}) {
        four->layout()->addWidget(w);
    }
    root->addStretch();
    resize(612, 452);

    bool running = false;
    for (const QString& name : WindowProgramNames()) {
        if (m_mgr.IsProcessRunning(name)) {
            running = true;
            break;
        }
    }
    four->setVisible(running);
    one->setVisible(!running);

    for (QPushButton* b : {close, cancelOne, cancelFour, complete}) {
        connect(b, &QPushButton::clicked, this, &CMainFrame::EndWindow);
    }
    connect(goOn, &QPushButton::clicked, this, [one, four] {
        four->hide();
        one->show();
    });
    connect(uninstall, &QPushButton::clicked, this, [this, one, two] {
        one->hide();
        two->show();
        StartUninstall();
    });
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &CMainFrame::OnTick);
}

CMainFrame::~CMainFrame()
{
    JoinWorker();
}

void CMainFrame::JoinWorker()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CMainFrame::StartUninstall()
{
    if (m_running.load()) {
        return;
    }
    m_mgr.SetNotify(this);
    m_timer.start();
    findChild<QWidget*>(QStringLiteral("BtnUIClose"))->setEnabled(false);
    m_running = true;
    m_worker = std::thread([this] { m_mgr.BeginUnInstall(); });
}

void CMainFrame::OnTick()
{
    // The bar shows 1, 2, 4 .. 64 and stays there until the end.
    if (m_step <= m_progress->maximum()) {
        m_progress->setValue(m_step);
    }
    if (m_step <= m_progress->maximum()) {
        m_step *= 2;
    }
}

void CMainFrame::OnUnInstallComplete(int result)
{
    QMetaObject::invokeMethod(
        this, [this, result] { OnCompleteMessage(result); }, Qt::QueuedConnection);
}

void CMainFrame::OnCompleteMessage(int)
{
    JoinWorker();
    m_running = false;
    findChild<QWidget*>(QStringLiteral("BtnUIClose"))->setEnabled(true);
    m_timer.stop();
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUITwo"))->hide();
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIThree"))->show();
    auto* head = findChild<setup::SkinBand*>(QStringLiteral("HorizontalLayoutUIHead"));
    head->SetBkImage(QString());
    head->SetBkColor(QStringLiteral("#FFFDE700"));
    findChild<QWidget*>(QStringLiteral("logo"))->show();
}

void CMainFrame::EndWindow()
{
    if (m_running.load()) {
        return;
    }
    hide();
    QCoreApplication::quit();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The worker uses the manager this window owns.
    if (m_running.load()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace uninst
