#include "InstallWindows.h"

#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/SetupIni.h"
#include "common/SetupLog.h"
#include "common/SetupSettings.h"
#include "common/http/HttpObject.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <array>
#include <cwctype>

namespace setup {

namespace {

constexpr char kProductName[] = "Tavlo";
// The product name in Arabic script, shown for the Arabic interface.
const QString kProductNameArabic = QStringLiteral("تافلو");
constexpr int kArabicIndex = 6;
constexpr int kEnglishIndex = 3;
constexpr int kPictureMs = 3000;
constexpr int kStatusTimeoutMs = 5000;

ShowBoxFn& BoxFunction()
{
    static ShowBoxFn show = [](QWidget* owner, const QString& caption, const QString& text) {
        QMessageBox::information(owner, caption, text);
    };
    return show;
}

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

QString CommonIni()
{
    return AppPaths::CommonIniPath();
}

void SetAgreeIcon(QPushButton* box, bool ticked)
{
    // The sprite's first frame (normal) is what a button shows at rest.
    const QPixmap sprite =
        SkinPixmap(ticked ? QStringLiteral("chosed.png") : QStringLiteral("chose.png"), QSize(60, 20));
    box->setIcon(QIcon(sprite.copy(0, 0, 20, 20)));
    box->setProperty("normalimage",
                     QStringLiteral("file='%1' source='0,0,20,20'").arg(ticked ? "chosed.png" : "chose.png"));
}

} // namespace

void SetShowBox(ShowBoxFn show)
{
    BoxFunction() = std::move(show);
}

void ShowBox(QWidget* owner, const QString& caption, const QString& text)
{
    SetupLogText(QStringLiteral("message box %1: %2").arg(caption, text));
    BoxFunction()(owner, caption, text);
}

// ---------------------------------------------------------------- language page

CLaungChooseWnd::CLaungChooseWnd(QString selfPath) : m_self(std::move(selfPath))
{
    setObjectName(QStringLiteral("UIQZInstallChooseLangWnd"));
    setWindowTitle(QLatin1String(kProductName));
    setFixedSize(612, 452);
    auto* root = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    QLabel* name = Child<QLabel>(this, "LabelUI2");
    name->setText(QLatin1String(kProductName));
    QPushButton* close = Button(this, "BtnUIClose", QStringLiteral("×"));
    close->setFixedSize(20, 20);
    head->addWidget(name);
    head->addStretch();
    head->addWidget(close);
    root->addLayout(head);
    QLabel* logo = Child<QLabel>(this, "logo");
    logo->setPixmap(SkinPixmap(QStringLiteral("logo1.png"), QSize(196, 196)));
    logo->setAlignment(Qt::AlignCenter);
    root->addWidget(logo);
    m_prompt = Child<QLabel>(this, "LabelUI5");
    root->addWidget(m_prompt);
    m_list = Child<QComboBox>(this, "ComBoUI");
    for (const LanguageRow& row : LanguageTable()) {
        m_list->addItem(QString::fromUtf8(row.listText), QString::fromLatin1(row.code));
    }
    root->addWidget(m_list);
    m_ok = Button(this, "BtnUIOk", QString());
    root->addWidget(m_ok);
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        QWidget::close();
        QCoreApplication::quit();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnConfirm(GetSelectedIndex()); });
    InitLanguage();
}

CLaungChooseWnd::~CLaungChooseWnd()
{
    // The program's end, after the event loop: the choice is on disk first.
    if (m_store.valid()) {
        m_store.wait();
    }
}

int CLaungChooseWnd::GetSelectedIndex() const
{
    return m_list->currentIndex();
}

std::pair<int, QString> CLaungChooseWnd::InitialLanguage(const QString& stored, int languageId)
{
    const auto& table = LanguageTable();
    if (!stored.isEmpty()) {
        for (const LanguageRow& row : table) {
            if (stored == QLatin1String(row.code)) {
                return {std::max(0, row.translationId - 160), QLatin1String(row.code)};
            }
        }
        return {kEnglishIndex, QStringLiteral("En")};
    }
    for (const LanguageRow& row : table) {
        if (row.languageId == languageId) {
            return {std::max(0, row.translationId - 160), QLatin1String(row.code)};
        }
    }
    if (IsArabicLanguageId(languageId)) {
        return {kArabicIndex, QStringLiteral("ar-SA")};
    }
    return {kEnglishIndex, QStringLiteral("En")};
}

void CLaungChooseWnd::InitLanguage()
{
    QString stored;
    if (QFileInfo(CommonIni()).isFile()) {
        CrtProfileReadString("LANGUAGE", "userlang", stored, kMaxPath, CommonIni());
    }
    const auto& table = LanguageTable();
    const auto [index, code] = InitialLanguage(stored, SystemLanguageId());
    m_list->setCurrentIndex(index);
    const LanguageRow& row = table.at(static_cast<size_t>(index));
    LoadLanguage(row);
    m_prompt->setText(Translate(QStringLiteral("laung_choose_wnd.select_install_language")));
    m_ok->setText(Translate(QStringLiteral("laung_choose_wnd.confirm")));
    if (code.compare(QLatin1String("ar-SA"), Qt::CaseInsensitive) == 0) {
        Mirror();
    }
}

void CLaungChooseWnd::Mirror()
{
    setLayoutDirection(Qt::RightToLeft);
    findChild<QLabel*>(QStringLiteral("LabelUI2"))->setText(kProductNameArabic);
    m_prompt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_list->setProperty("itemalign", QStringLiteral("right"));
    m_list->setProperty("normalimage", QStringLiteral("file='combox_mirror.png'"));
    QLabel* logo = findChild<QLabel*>(QStringLiteral("logo"));
    logo->setPixmap(SkinPixmap(QStringLiteral("logo2.png"), QSize(196, 196)));
    logo->setProperty("bkimage", QStringLiteral("logo2.png"));
    logo->show();
}

void CLaungChooseWnd::OnConfirm(int index)
{
    const auto& table = LanguageTable();
    if (index < 0 || index >= static_cast<int>(table.size())) {
        return;
    }
    m_code = QString::fromLatin1(table.at(static_cast<size_t>(index)).code);
    // The write syncs the disk: on a thread of its own, through a copy that
    // replaces the ini, so the pages' reads of it wait for none of it. The
    // pages speak the choice from here on.
    if (!m_store.valid()) {
        m_store =
            std::async(std::launch::async, [code = m_code, ini = CommonIni()] {
                AppPaths::EnsureDir(QFileInfo(ini).path());
                if (!ReplaceIniText(ini, QStringLiteral("LANGUAGE"), QStringLiteral("userlang"), code)) {
                    SetupLog("the language choice was not stored in %s", QFile::encodeName(ini).constData());
                }
            }).share();
    }
    InitLanguages(m_code);
    m_main = std::make_unique<CMainFrame>(m_self, index, m_code);
    m_main->SetBeforeInstall(m_store);
    m_main->move(pos());
    m_main->show();
    m_main->activateWindow();
    hide();
}

// ---------------------------------------------------------------- agreement page

CLicenseWnd::CLicenseWnd(const QString& code, QWidget* owner) : QWidget(owner, Qt::Window), m_owner(owner)
{
    setObjectName(QStringLiteral("UILicenseWndWnd"));
    setWindowTitle(QStringLiteral("LicenseWnd"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(560, 400);
    auto* root = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    QPushButton* close = Button(this, "BtnUIClose", QStringLiteral("×"));
    head->addStretch();
    head->addWidget(close);
    root->addLayout(head);
    m_text = Child<QTextEdit>(this, "RicheditUI");
    m_text->setPlainText(LoadAgreementText(code));
    // Read-only but scrollable: the whole agreement must be readable.
    m_text->setReadOnly(true);
    root->addWidget(m_text);
    QPushButton* yes = Button(this, "BtnUIYes", QStringLiteral("OK"));
    root->addWidget(yes);
    connect(close, &QPushButton::clicked, this, &CLicenseWnd::HidePage);
    connect(yes, &QPushButton::clicked, this, &CLicenseWnd::HidePage);
}

void CLicenseWnd::ShowCentered()
{
    const QRect o = m_owner->geometry();
    move(o.left() + (o.width() - 560) / 2, o.top() + (o.height() - 400) / 2);
    show();
    raise();
}

void CLicenseWnd::HidePage()
{
    hide();
    m_owner->raise();
}

// ---------------------------------------------------------------- main window

CMainFrame::CMainFrame(QString selfPath, int languageIndex, QString code)
    : m_self(std::move(selfPath)), m_languageIndex(languageIndex), m_code(std::move(code)), m_steps(m_self)
{
    setObjectName(QStringLiteral("UIQZInstallMainFrame"));
    setWindowTitle(QLatin1String(kProductName));
    m_steps.SetChosenLanguage(m_code);
    startProgram = [](const QString& program) { return RunAsDesktopUser(program, QString(), QString()); };
    m_pictureTimer.setInterval(kPictureMs);
    connect(&m_pictureTimer, &QTimer::timeout, this, &CMainFrame::OnPictureTick);
    Build();
    resize(612, 452);
    InitPage();
}

CMainFrame::~CMainFrame()
{
    JoinWorker();
    CancelReportInstallError();
    std::lock_guard<std::mutex> guard(m_statusLock);
    if (m_statusReport.joinable()) {
        m_statusReport.join();
    }
}

void CMainFrame::JoinWorker()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CMainFrame::Build()
{
    auto* root = new QVBoxLayout(this);
    root->setObjectName(QStringLiteral("VerticalLayoutUIRoot"));
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    root->setSizeConstraint(QLayout::SetNoConstraint);
    auto band = [&](const char* name, int height) {
        auto* b = new SkinBand(QLatin1String(name), height, this);
        new QHBoxLayout(b);
        root->addWidget(b);
        return b;
    };
    m_picture = band("HorizontalLayoutUIPicture", 313);
    m_picture->SetBkImage(QStringLiteral("bkimage.png"));
    {
        auto* l = static_cast<QHBoxLayout*>(m_picture->layout());
        QLabel* name = Child<QLabel>(m_picture, "LabelUI2");
        name->setText(m_languageIndex == kArabicIndex ? kProductNameArabic
                                                      : QString::fromLatin1(kProductName));
        m_logo = Child<QLabel>(m_picture, "logo");
        m_logo->setFixedSize(196, 196);
        m_logo->hide();
        QPushButton* close = Button(m_picture, "BtnUIClose", QStringLiteral("×"));
        close->setFixedSize(20, 20);
        l->addWidget(name, 0, Qt::AlignTop);
        l->addStretch();
        l->addWidget(m_logo);
        l->addStretch();
        l->addWidget(close, 0, Qt::AlignTop);
        connect(close, &QPushButton::clicked, this, &CMainFrame::EndWindow);
    }
    if (m_languageIndex == kArabicIndex) {
        m_logo->setPixmap(SkinPixmap(QStringLiteral("logo2.png"), QSize(196, 196)));
        m_logo->setProperty("bkimage", QStringLiteral("logo2.png"));
        m_logo->show();
    }
    auto bar = [&](const char* name, const char* yes, const char* cancel, const QString& text) {
        SkinBand* b = band(name, 140);
        auto* l = static_cast<QHBoxLayout*>(b->layout());
        QLabel* label = new QLabel(text, b);
        label->setWordWrap(true);
        l->addWidget(label, 1);
        QPushButton* y = Button(b, yes, QStringLiteral("Continue"));
        QPushButton* c = Button(b, cancel, QStringLiteral("Cancel"));
        l->addWidget(y);
        l->addWidget(c);
        connect(c, &QPushButton::clicked, this, &CMainFrame::EndWindow);
        return std::make_pair(b, y);
    };
    auto higher =
        bar("HorizontalLayoutUIHeigherVer", "BtnUIHeigherYES", "BtnUIHeigherCancel",
            QStringLiteral("A newer version of Tavlo is installed. Install this older one anyway?"));
    auto running = bar("HorizontalLayoutUIClientRuning", "BtnUIRuningYES", "BtnUIRuningCancel",
                       QStringLiteral("Tavlo is running. Continue to close it and install?"));
    {
        SkinBand* b = band("HorizontalLayoutUIProgress", 138);
        b->hide();
        auto* l = static_cast<QHBoxLayout*>(b->layout());
        m_progress = Child<QProgressBar>(b, "ProgressUIInstall");
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_progress->setTextVisible(false);
        m_percent = Child<QLabel>(b, "LabelUI8");
        m_percent->setText(QStringLiteral("0%"));
        l->addWidget(m_progress, 1);
        l->addWidget(m_percent);
    }
    {
        SkinBand* b = band("HorizontalLayoutUIInstallSucc", 138);
        b->hide();
        QPushButton* start = Button(b, "BtnQuickStart", QStringLiteral("Start"));
        b->layout()->addWidget(start);
        connect(start, &QPushButton::clicked, this, [this] {
            LaunchInstalledProgram();
            EndWindow();
        });
    }
    {
        SkinBand* b = band("HorizontalLayoutUIChoosePath", 76);
        b->hide();
        m_path = Child<QLineEdit>(b, "EditUIPath");
        QPushButton* browse = Button(b, "BtnUISelectPath", QStringLiteral("..."));
        b->layout()->addWidget(m_path);
        b->layout()->addWidget(browse);
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString folder =
                QFileDialog::getExistingDirectory(this, QStringLiteral("请选择安装目录："), m_path->text());
            if (!folder.isEmpty()) {
                m_path->setText(folder);
                m_chosen = folder;
            }
        });
    }
    {
        SkinBand* b = band("HorizontalLayoutUIInstallBtn", 92);
        QPushButton* quick = Button(b, "BtnUIInstallKS", QStringLiteral("Install"));
        QPushButton* custom = Button(b, "BtnUIInstallLJ", QStringLiteral("Install"));
        custom->hide();
        b->layout()->addWidget(quick);
        b->layout()->addWidget(custom);
        auto install = [this] {
            if (!StartInstall()) {
                return;
            }
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"))->hide();
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIBottom"))->hide();
            QWidget* folder = findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIChoosePath"));
            if (folder->isVisibleTo(this)) {
                folder->hide();
                GrowBy(-70);
                setWindowFlag(Qt::WindowStaysOnTopHint, true);
                show();
            }
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIProgress"))->show();
        };
        connect(quick, &QPushButton::clicked, this, install);
        connect(custom, &QPushButton::clicked, this, install);
    }
    {
        SkinBand* b = band("HorizontalLayoutUIBottom", 50);
        QPushButton* agree = Button(b, "BtnUIAgree", QString());
        agree->setFixedSize(24, 24);
        SetAgreeIcon(agree, true);
        QPushButton* link = Button(b, "BtnUIXKXY", QStringLiteral("User agreement"));
        link->setFlat(true);
        QLabel* formText = Child<QLabel>(b, "LabelUI5");
        formText->setText(Translate(QStringLiteral("mainframe.customize_install")));
        QPushButton* toCustom = Button(b, "BtnUIZDYAZ", QStringLiteral(">"));
        QPushButton* toQuick = Button(b, "BtnUIKSAZ", QStringLiteral("<"));
        toQuick->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{agree, link}) {
            b->layout()->addWidget(w);
        }
        static_cast<QHBoxLayout*>(b->layout())->addStretch();
        for (QWidget* w : std::initializer_list<QWidget*>{formText, toCustom, toQuick}) {
            b->layout()->addWidget(w);
        }
        connect(agree, &QPushButton::clicked, this, [this] { SetAgree(!m_agree); });
        connect(link, &QPushButton::clicked, this, [this] {
            if (!m_license) {
                m_license = new CLicenseWnd(m_code, this);
            }
            m_license->ShowCentered();
        });
        connect(toCustom, &QPushButton::clicked, this, &CMainFrame::CustomForm);
        connect(toQuick, &QPushButton::clicked, this, &CMainFrame::QuickForm);
    }
    root->addStretch();
    connect(higher.second, &QPushButton::clicked, this, [this] {
        bool any = false;
        for (const char* name : {"QZLaunch", "TavloClassic", "TavloClassicLog", "QZClient", "QZUpdate"}) {
            any = any || InstallRunning(QLatin1String(name));
        }
        findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIHeigherVer"))->hide();
        if (any) {
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIBottom"))->hide();
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"))->hide();
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIClientRuning"))->show();
        } else {
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIClientRuning"))->hide();
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"))->show();
            findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIBottom"))->show();
        }
    });
    connect(running.second, &QPushButton::clicked, this, [this] {
        findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIClientRuning"))->hide();
        findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"))->show();
        findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIBottom"))->show();
    });
}

bool CMainFrame::InstallRunning(const QString& name)
{
    // Only programs of the install being replaced: those are what the
    // install ends (a build tree's client is not).
    QString folder = m_steps.GetInstallPath();
    folder.chop(1);
    bool running = false;
    IsProcessRunning(name, &running, folder);
    return running;
}

void CMainFrame::InitPage()
{
    // Only an install of this user (or, as root, of the machine): another
    // user's folder in a shared store is not ours to offer or replace.
    QString installed;
    const QString registered = OwnRegisteredInstall(&installed);
    if (!registered.isEmpty()) {
        m_path->setText(registered);
        m_chosen = registered;
        SetupLog("Init install path:use previous installpath=%s", registered.toUtf8().constData());
    } else {
        const QString parent = InstallTargets::DefaultParentFolder();
        SetupLog("Init install path:special install qz path=%s", parent.toUtf8().constData());
        m_path->setText(parent + "/tavlo/");
    }
    QWidget* higher = findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIHeigherVer"));
    QWidget* runningBar = findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIClientRuning"));
    QWidget* bottom = findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIBottom"));
    QWidget* buttons = findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"));
    if (CompareVersion(installed, QStringLiteral(TAVLO_SETUP_VERSION))) {
        bottom->hide();
        buttons->hide();
        runningBar->hide();
        higher->show();
        return;
    }
    higher->hide();
    if (InstallRunning(QStringLiteral("QZClient")) || InstallRunning(QStringLiteral("QZLaunch"))) {
        bottom->hide();
        buttons->hide();
        runningBar->show();
    } else {
        runningBar->hide();
    }
}

bool CMainFrame::CompareVersion(const QString& installed, const QString& own)
{
    auto split = [](const QString& text) {
        std::array<quint32, 4> parts{0, 0, 0, 0};
        const QStringList pieces = text.split('.');
        for (int i = 0; i < 4 && i < pieces.size(); ++i) {
            // The leading digits of each piece; none gives 0.
            QString digits;
            for (const QChar c : pieces[i]) {
                if (!c.isDigit()) {
                    break;
                }
                digits += c;
            }
            parts[static_cast<size_t>(i)] = digits.left(10).toUInt();
        }
        return parts;
    };
    const auto a = split(installed);
    const auto b = split(own);
    if (a[0] != b[0] && a[0] >= 2015) {
        return false;
    }
    if (a[0] != b[0] && b[0] >= 2015) {
        return true;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (a[i] != b[i]) {
            return a[i] > b[i];
        }
    }
    return false;
}

void CMainFrame::GrowBy(int pixels)
{
    const QPoint at = pos();
    resize(width(), height() + pixels);
    move(at);
}

void CMainFrame::CustomForm()
{
    GrowBy(58);
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIChoosePath"))->show();
    findChild<QWidget*>(QStringLiteral("BtnUIKSAZ"))->show();
    findChild<QWidget*>(QStringLiteral("BtnUIZDYAZ"))->hide();
    findChild<QLabel*>(QStringLiteral("LabelUI5"))
        ->setText(Translate(QStringLiteral("mainframe.quick_install")));
    findChild<QWidget*>(QStringLiteral("BtnUIInstallKS"))->hide();
    findChild<QWidget*>(QStringLiteral("BtnUIInstallLJ"))->show();
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"))->setFixedHeight(75);
}

void CMainFrame::QuickForm()
{
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIChoosePath"))->hide();
    findChild<QWidget*>(QStringLiteral("BtnUIKSAZ"))->hide();
    findChild<QWidget*>(QStringLiteral("BtnUIZDYAZ"))->show();
    findChild<QLabel*>(QStringLiteral("LabelUI5"))
        ->setText(Translate(QStringLiteral("mainframe.customize_install")));
    findChild<QWidget*>(QStringLiteral("BtnUIInstallKS"))->show();
    findChild<QWidget*>(QStringLiteral("BtnUIInstallLJ"))->hide();
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"))->setFixedHeight(92);
    GrowBy(-58);
}

void CMainFrame::SetAgree(bool agree)
{
    m_agree = agree;
    findChild<QWidget*>(QStringLiteral("BtnUIInstallKS"))->setEnabled(agree);
    findChild<QWidget*>(QStringLiteral("BtnUIInstallLJ"))->setEnabled(agree);
    SetAgreeIcon(findChild<QPushButton*>(QStringLiteral("BtnUIAgree")), agree);
}

bool CMainFrame::GetFreeSpaceMiB(const QString& path, uint64_t* mib,
                                 const std::function<bool(const QString&, uint64_t*)>& ask)
{
    if (path.isEmpty() || !path.startsWith('/')) {
        return false;
    }
    // The path's root is its first folder (a mount such as /media or /home):
    // one that does not exist is a missing drive.
    const QString first = QLatin1Char('/') + path.mid(1).section('/', 0, 0);
    if (first != QLatin1String("/") && !QFileInfo(first).isDir()) {
        return false;
    }
    uint64_t bytes = 0;
    if (!ask(path, &bytes)) {
        return false;
    }
    *mib = bytes / 1048576;
    return true;
}

bool CMainFrame::CheckInstallPath(const QString& path)
{
    const QString caption = Translate(QStringLiteral("mainframe.install_tip"));
    auto refuse = [&](const char* key) {
        ShowBox(this, caption, Translate(QLatin1String(key)));
        return false;
    };
    if (path.size() > 200) {
        return refuse("mainframe.path_err");
    }
    QString trimmed = path;
    int start = 0;
    int end = trimmed.size();
    while (start < end && std::iswspace(static_cast<wint_t>(trimmed.at(start).unicode()))) {
        ++start;
    }
    while (end > start && std::iswspace(static_cast<wint_t>(trimmed.at(end - 1).unicode()))) {
        --end;
    }
    trimmed = trimmed.mid(start, end - start);
    if (trimmed.size() < 3) {
        return refuse("mainframe.dir_length_err");
    }
    uint64_t mib = 0;
    if (!GetFreeSpaceMiB(trimmed, &mib, m_steps.freeSpace)) {
        return refuse("mainframe.exist_err");
    }
    if (mib < 50) {
        return refuse("mainframe.free_space_err");
    }
    if (!QFileInfo(trimmed).isDir() && !CrtCreateDirectory(trimmed, true, Readers::EveryUser)) {
        return refuse("mainframe.pass_permission_err");
    }
    if (!QFileInfo(trimmed).isDir() || !QFileInfo(trimmed).isWritable()) {
        return refuse("mainframe.pass_permission_err");
    }
    return true;
}

bool CMainFrame::StartInstall()
{
    if (m_running.load()) {
        return false;
    }
    QString text = m_path->text();
    if (text.isEmpty()) {
        text = InstallTargets::DefaultParentFolder() + "/tavlo/";
    }
    m_chosen = text;
    SetupLog("Begin install thread installpath=%s", m_chosen.toUtf8().constData());
    if (!CheckInstallPath(m_chosen)) {
        return false;
    }
    // The folder that was checked is the one installed: trimmed, absolute.
    m_steps.SetNotify(this);
    m_steps.SetInstallPath(m_chosen.trimmed());
    findChild<QWidget*>(QStringLiteral("BtnUIClose"))->setEnabled(false);
    m_logo->hide();
    m_picture->SetBkImage(QStringLiteral("bkimage0.png"));
    m_picture->SetBkColor(QStringLiteral("#FFFFFFFF"));
    m_pictureTimer.start();
    JoinWorker();
    m_running = true;
    m_worker = std::thread([this] {
        if (m_beforeInstall.valid()) {
            m_beforeInstall.wait();
        }
        // The inis are this thread's while the install runs (its steps read
        // and write them); the status reports take this copy instead.
        {
            SetupSettings settings = SetupSettings::Load();
            std::lock_guard<std::mutex> guard(m_statusLock);
            m_settings = std::move(settings);
        }
        m_steps.BeginInstall();
        QMetaObject::invokeMethod(
            this, [this] { m_running = false; }, Qt::QueuedConnection);
    });
    return true;
}

void CMainFrame::OnPictureTick()
{
    m_pictureCounter = (m_pictureCounter + 1) % 3;
    m_picture->SetBkImage(QStringLiteral("bkimage%1.png").arg(m_pictureCounter));
}

void CMainFrame::LaunchInstalledProgram()
{
    const QString program = m_steps.GetInstallPath() + "QZLaunch";
    SetupLog("LaunchInstalledProgram %s", program.toUtf8().constData());
    // Root with no desktop user to start it as: the user is told, not left
    // waiting for a window that never comes.
    if (startProgram(program) == DesktopStart::Refused) {
        ShowBox(this, Translate(QStringLiteral("mainframe.tip")),
                Translate(QStringLiteral("mainframe.start_as_root_tip")));
    }
}

void CMainFrame::ReportInstallStatus(const QString& status)
{
    // The request waits on the status host (its connect and its answer):
    // the success page's report must not hold the window. Each report
    // waits on its own thread for the one before, so they go out in order.
    std::lock_guard<std::mutex> guard(m_statusLock);
    m_statusReport = std::thread([previous = std::move(m_statusReport), status,
                                  settings = m_settings]() mutable {
        if (previous.joinable()) {
            previous.join();
        }
        // Read here only when no install has read them (nothing else uses
        // the inis then).
        const QString url = (settings ? *settings : SetupSettings::Load()).InstallStatusUrl(status);
        IHttp* http = nullptr;
        if (CreateHttpObject(kHttpObjectRequest, reinterpret_cast<void**>(&http)) < 0 || http == nullptr) {
            return;
        }
        http->SetSocketMode(0);
        http->SetTimeout(kStatusTimeoutMs);
        if (http->Open(url) < 0) {
            http->Close();
        } else {
            http->SendPost(1);
        }
        http->Release();
    });
}

void CMainFrame::OnInstallStart()
{
    ReportInstallStatus(QStringLiteral("start"));
}

void CMainFrame::OnInstallStatus(const QString& status)
{
    ReportInstallStatus(status);
}

void CMainFrame::OnInstallError(int code)
{
    QMetaObject::invokeMethod(
        this, [this, code] { OnErrorMessage(code); }, Qt::QueuedConnection);
}

void CMainFrame::OnInstallFinish(bool success, int code)
{
    QMetaObject::invokeMethod(
        this, [this, success, code] { OnFinishMessage(success, code); }, Qt::QueuedConnection);
}

void CMainFrame::OnInstallProgress(int percent)
{
    QMetaObject::invokeMethod(
        this, [this, percent] { OnProgressMessage(percent); }, Qt::QueuedConnection);
}

void CMainFrame::OnProgressMessage(int percent)
{
    if (percent == 100) {
        m_pictureTimer.stop();
    }
    m_progress->setValue(percent);
    m_percent->setText(QStringLiteral("%1%").arg(percent));
}

void CMainFrame::OnFinishMessage(bool success, int code)
{
    if (success) {
        findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIProgress"))->hide();
        m_picture->SetBkImage(QString());
        m_picture->SetBkColor(QStringLiteral("#FFFDE700"));
        findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallSucc"))->show();
        const QString logo =
            m_languageIndex == kArabicIndex ? QStringLiteral("logo2.png") : QStringLiteral("logo1.png");
        m_logo->setPixmap(SkinPixmap(logo, QSize(196, 196)));
        m_logo->setProperty("bkimage", logo);
        m_logo->show();
        findChild<QWidget*>(QStringLiteral("BtnQuickStart"))->show();
        findChild<QWidget*>(QStringLiteral("BtnUIClose"))->setEnabled(true);
        ReportInstallStatus(QStringLiteral("finished"));
        return;
    }
    if (code == 1) {
        m_running = false;
        EndWindow();
        return;
    }
    ShowBox(this, Translate(QStringLiteral("mainframe.tip")),
            Translate(QStringLiteral("mainframe.install_fail_tip")));
    m_pictureTimer.stop();
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIProgress"))->hide();
    findChild<QWidget*>(QStringLiteral("BtnUIClose"))->setEnabled(true);
    m_picture->SetBkImage(QString());
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIInstallBtn"))->show();
    findChild<QWidget*>(QStringLiteral("BtnUIKSAZ"))->hide();
    findChild<QWidget*>(QStringLiteral("BtnUIZDYAZ"))->show();
    findChild<QWidget*>(QStringLiteral("BtnUIInstallKS"))->show();
    findChild<QWidget*>(QStringLiteral("BtnUIInstallLJ"))->hide();
    findChild<QWidget*>(QStringLiteral("HorizontalLayoutUIBottom"))->show();
}

void CMainFrame::OnErrorMessage(int code)
{
    const char* key = code == 1   ? "mainframe.getsource_fail_tip"
                      : code == 2 ? "mainframe.getzip_fail_tip"
                      : code == 3 ? "mainframe.free_space_err"
                                  : nullptr;
    if (key) {
        ShowBox(this, Translate(QStringLiteral("mainframe.tip")), Translate(QLatin1String(key)));
    }
    m_pictureTimer.stop();
    m_running = false;
    EndWindow();
}

void CMainFrame::EndWindow()
{
    if (m_running.load()) {
        return;
    }
    hide();
    close();
    QCoreApplication::quit();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The worker uses the steps this window owns.
    if (m_running.load()) {
        SetupLog("close refused while the install runs");
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace setup
