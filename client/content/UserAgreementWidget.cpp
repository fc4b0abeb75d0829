/*
 * Builds the agreement page with its two buttons and turns the user's choice into one signal or
 * into closing the main window. The constructor asks the hooks for a browser and falls back to a
 * text view, so it leaves exactly one of m_browser and m_textPage set. Link calls from either view
 * meet in OnJSCallCPlusPlusSlot, which passes on only what IsOpenableAddress accepts. Agreeing at
 * once and agreeing in the decline question both end in OnClickArgeemetSignal.
 */
#include "content/UserAgreementWidget.h"

#include "app/BrowserPage.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "ui/AgoraClassWidget.h"
#include "ui/CefLessonBrowser.h"
#include "urls/QZUrlManager.h"
#include "widgets/ImageColorButton.h"
#include "widgets/StudentMessageBox.h"

#include <QDesktopServices>
#include <QFile>
#include <QPainter>
#include <QTextBrowser>
#include <algorithm>

UserAgreementWidget::Hooks UserAgreementWidget::Hooks::Defaults()
{
    Hooks hooks;
    hooks.makeBrowser = [](QWidget* parent) -> LessonBrowser* {
        // The first page of a first start: the engine starts for it.
        BrowserPage* page = BrowserPage::Make(nullptr);
        if (page == nullptr) {
            QZ_LOG_FN("UserAgreementWidget::Hooks::Defaults", LogLevel::Warning,
                      QStringLiteral("no browser engine: the agreement shows as text"));
            return nullptr;
        }
        return new CefLessonBrowser(parent, page);
    };
    hooks.askDecline = []() {
        return IStudentMessageBox::CreateModleStudentMessageBox(
            true, UserAgreementWidget::tr("#AGREEMENT_EXIT"), UserAgreementWidget::tr("#AGREEMENT_OK"),
            UserAgreementWidget::tr("#AGREEMENT_TITLE"), UserAgreementWidget::tr("#AGREEMENT_CONTENT"), 1,
            DataProvider::GetInstance()->GetMainObject(), Qt::AlignCenter, 558, 290);
    };
    hooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    hooks.closeMainWindow = []() {
        if (QWidget* main = DataProvider::GetInstance()->GetMainObject()) {
            main->close();
        }
    };
    return hooks;
}

UserAgreementWidget::UserAgreementWidget(QWidget* parent) : UserAgreementWidget(parent, Hooks::Defaults()) {}

UserAgreementWidget::UserAgreementWidget(QWidget* parent, Hooks hooks)
    : QWidget(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("UserAgreementWidget"));
    const QString images = IniManager::GetImageResFolderPath();
    m_buttonOk = MakeButton(images + QStringLiteral("/launch/ok.png"), tr("#BUTTON_AGREEN_CONTINUE"),
                            QColor(136, 85, 40));
    m_buttonOk->setObjectName(QStringLiteral("agreementOk"));
    connect(m_buttonOk, &QPushButton::clicked, this, &UserAgreementWidget::OnClickArgeemetSignal);
    m_buttonCancel =
        MakeButton(images + QStringLiteral("/launch/cancel.png"), tr("#NOT_AGREEN"), QColor(51, 51, 51));
    m_buttonCancel->setObjectName(QStringLiteral("agreementCancel"));
    connect(m_buttonCancel, &QPushButton::clicked, this, &UserAgreementWidget::OnClickNotArgeementSlot);

    ConfigManager* config = ConfigManager::GetInstance();
    m_address = PageAddress(IniManager::GetProcessFolderPath(), config->GetLang(), config->IsAbroad());
    if (m_hooks.makeBrowser) {
        m_browser = m_hooks.makeBrowser(this);
    }
    if (m_browser) {
        m_browser->setObjectName(QStringLiteral("agreementPage"));
        // Connected before CreateBrowser, so that no call from the page can come before the slot
        // is attached.
        connect(m_browser, &LessonBrowser::OnJsCallCPlus, this, &UserAgreementWidget::OnJSCallCPlusPlusSlot);
        m_browser->CreateBrowser(m_address, QStringLiteral("RUDIDADO"), false);
        return;
    }
    // No browser: the page's text, its links checked like the page's calls.
    m_textPage = new QTextBrowser(this);
    m_textPage->setObjectName(QStringLiteral("agreementText"));
    // QTextBrowser would otherwise follow a clicked link itself; anchorClicked is still emitted,
    // and the slot decides.
    m_textPage->setOpenLinks(false);
    connect(m_textPage, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        OnJSCallCPlusPlusSlot(QString(), QStringLiteral("cpp_OpenURL"), url.toString());
    });
    // toLocalFile returns the path alone, so the is_abroad query does not end up in the file name.
    QFile page(QUrl(m_address).toLocalFile());
    if (page.open(QIODevice::ReadOnly)) {
        m_textPage->setHtml(QString::fromUtf8(page.readAll()));
    } else {
        QZ_LOG(LogLevel::Warning, QStringLiteral("agreement page missing: %1").arg(page.fileName()));
    }
}

ImageColorButton* UserAgreementWidget::MakeButton(const QString& picture, const QString& text,
                                                  const QColor& color)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setBold(true);
    font.setPointSize(15);
    auto* button = new ImageColorButton(this);
    button->SetButtomImage(picture, false, false, false);
    button->setText(text);
    button->SetTextColor(Qt::AlignCenter, color, false, QColor(), false, QColor(), false, QColor());
    button->SetTextFont(font);
    return button;
}

// For folder "/opt/app", language "en" and the abroad edition, MakeNativeUrl receives
// "/opt/app/html/OrvaneUserAgreement_en.html?is_abroad=1". The language goes in as it is, so a
// page file with that suffix has to exist.
QString UserAgreementWidget::PageAddress(const QString& programFolder, const QString& lang, bool abroad)
{
    return QZUrlManager::MakeNativeUrl(programFolder + QStringLiteral("/html/OrvaneUserAgreement_") + lang +
                                       QStringLiteral(".html?is_abroad=") +
                                       (abroad ? QStringLiteral("1") : QStringLiteral("0")));
}

// A web address needs a host, while a mail address has none and is judged by its path, the part
// after "mailto:". Any other scheme, "file" included, gives false.
bool UserAgreementWidget::IsOpenableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()) {
        return false;
    }
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void UserAgreementWidget::OnJSCallCPlusPlusSlot(QString /*url*/, QString id, QString content)
{
    // Other ids are dropped silently; the compare ignores case, so "CPP_OPENURL" is accepted too.
    if (id.compare(QLatin1String("cpp_OpenURL"), Qt::CaseInsensitive) != 0) {
        return;
    }
    // Blanks around the text are cut first, as strict parsing does not correct mistakes. Text it
    // cannot parse gives an invalid address, which the check below refuses.
    const QUrl address(content.trimmed(), QUrl::StrictMode);
    // A page may name only web and mail addresses: a file or a program
    // handed to the desktop would run outside the page.
    if (!IsOpenableAddress(address)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("address refused: scheme \"%1\"").arg(address.scheme()));
        return;
    }
    if (m_hooks.openUrl) {
        m_hooks.openUrl(address);
    }
}

void UserAgreementWidget::OnClickNotArgeementSlot()
{
    // With no hook the answer is 0, which matches neither branch and leaves the agreement open.
    const int answer = m_hooks.askDecline ? m_hooks.askDecline() : 0;
    if (answer == 1) {
        if (m_hooks.closeMainWindow) {
            m_hooks.closeMainWindow();
        }
    } else if (answer == 2) {
        // The same signal as the agree button, so a listener need not tell the two ways apart. A
        // directly connected slot runs inside the emit and may call CloseCefWeb, so m_browser is
        // tested only afterwards.
        emit OnClickArgeemetSignal();
        if (m_browser) {
            m_browser->CloseBrowser();
            m_browser = nullptr;
        }
    }
}

void UserAgreementWidget::CloseCefWeb()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("CloseCefWeb"));
    if (m_browser) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CloseCefWeb2"));
        m_browser->CloseBrowser();
        // Cleared at once rather than when the object is deleted, so a second call only logs and
        // resizeEvent leaves the closed browser alone.
        m_browser = nullptr;
    }
}

void UserAgreementWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void UserAgreementWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    // The cast gives both sides of the choice a common type. At 1000 x 600 the page lands at x
    // 122, y 60, with a size of 756 x 360.
    QWidget* page = m_browser ? static_cast<QWidget*>(m_browser.data()) : m_textPage;
    if (page != nullptr) {
        page->setGeometry(static_cast<int>((w - 0.756 * w) / 2), static_cast<int>(0.1 * h),
                          static_cast<int>(0.756 * w), static_cast<int>(0.6 * h));
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("agreement_cef_ NULL"));
    }
    // The two buttons alike, and wide enough for the longer text; moved
    // apart from their usual places when they would touch.
    double bw = 0.367 * h;
    for (const ImageColorButton* button : {m_buttonOk, m_buttonCancel}) {
        if (button != nullptr) {
            bw = std::max(bw, double(button->TextFitWidth()));
        }
    }
    constexpr double kLeastGap = 24;
    // Distance from the middle of the widget to each button's centre. At 1000 x 600 with short
    // texts bw is 220.2 and half stays 127, a gap of about 34. A text needing 300 makes half (300
    // + 24) / 2 = 162: the left button ends at 488 and the right one begins at 512, just 24 apart.
    const double half = std::max(0.127 * w, (bw + kLeastGap) / 2);
    const int bh = static_cast<int>(0.0859 * h);
    const int y = static_cast<int>(0.832 * h);
    if (m_buttonOk != nullptr) {
        m_buttonOk->setGeometry(static_cast<int>(w / 2 + half - bw / 2), y, static_cast<int>(bw), bh);
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("button_ok_ null"));
    }
    if (m_buttonCancel != nullptr) {
        m_buttonCancel->setGeometry(static_cast<int>(w / 2 - half - bw / 2), y, static_cast<int>(bw), bh);
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("button_cancel_ null"));
    }
}

void UserAgreementWidget::closeEvent(QCloseEvent* event)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("UserAgreementWidget::closeEvent"));
    QWidget::closeEvent(event);
}
