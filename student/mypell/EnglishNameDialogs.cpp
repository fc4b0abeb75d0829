/*
 * Builds two frameless dialogs for an English name, one offering names fetched from the service
 * and one taking typed text. In the first, a tab or the change button leads to
 * RequestEnglishNames, whose reply comes back through OnNetworkResponse and fills the button
 * texts. m_kind holds the kind last asked for and ties the tabs to the change button. The certain
 * button emits the chosen or typed name and then closes, and closing deletes the dialog, so the
 * signal has to come first. The helpers at the top give both dialogs the same window, panel and
 * close button.
 */
#include "EnglishNameDialogs.h"

#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "urls/StudentUrlManager.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include "json/JsonHelper.h"
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Object names in reading order, two to a row. The constructor names the buttons from this table
// and NameButtons finds them by it, so the table and the 3 by 2 loops must change together.
const char* const kNameButtons[] = {"OneOneBtn", "OneTwoBtn",   "TwoOneBtn",
                                    "TwoTwoBtn", "ThreeOneBtn", "ThreeTwoBtn"};
const QString kTitleStyle = QStringLiteral("color:#1E1E1E;font-size:22px;font-family:Microsoft YaHei;");
// The two tab styles differ in text colour alone, so a switch does not alter the size of the tabs.
const QString kActiveTab =
    QStringLiteral("color:#1E1E1E;background: transparent;font-size:14px;border:none;");
const QString kInactiveTab =
    QStringLiteral("color: #999999;;background: transparent;font-size:14px;border:none;");
const QString kActiveLine = QStringLiteral("background-color: #FFE83C;");
// The marker of the inactive tab is recoloured, not hidden, so its grid cell keeps its height when
// the tabs switch.
const QString kInactiveLine = QStringLiteral("background-color: #FFFFFF;");

// The path is appended as it stands, so it must begin with a slash.
QString Image(const QString& path)
{
    return IniManager::GetImageResFolderPath() + path;
}

// Takes up spare width and keeps h as its least height. The result has no parent: hand it to a
// layout, which then owns it.
QSpacerItem* Spacer(int w = 10, int h = 10)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel sizes of
// the buttons.
QFont Font(int pixelSize)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setBold(false);
    font.setPixelSize(pixelSize);
    return font;
}

// The dimmed frameless window both dialogs are, with the panel centred.
ScaledImageWidget* MakeFrame(ScaledImageWidget* window, const QSize& panelSize)
{
    // Qt::Window makes the dialog a window of its own even when it has a parent.
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    // close() also destroys the dialog, so callers must not keep a plain pointer to it past that,
    // and the slots here call close() last.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* panel = new ScaledImageWidget(
        Image(QStringLiteral("/caption/sysconfig/system_configuration_bg.png")), 60, 150, 60, 150, window);
    panel->setFixedSize(panelSize);
    // Equal expanding spacers on both sides share the spare width, which holds the fixed-size
    // panel in the middle.
    auto* frame = new QHBoxLayout(window);
    frame->addItem(Spacer());
    frame->addWidget(panel);
    frame->addItem(Spacer());
    return panel;
}

// The button joins no layout. It has no useful position until the dialog's showEvent sets its
// geometry.
ImageColorButton* MakeClose(QWidget* panel)
{
    auto* close = new ImageColorButton(panel);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->SetButtomImage(Image(QStringLiteral("/mycenter/close_btn.png")), false, false, false);
    return close;
}

} // namespace

// --- suggestions ---

EnglishNameSelection::EnglishNameSelection(QWidget* parent)
    : ScaledImageWidget(Image(QStringLiteral("/mycenter/maskimage.png")), 1, 1, 1, 1, parent)
{
    // Nothing is requested during construction. The owner calls SetCurSexText afterwards, which
    // picks the tab and asks for the first names.
    setObjectName(QStringLiteral("EnglishNameSelection"));
    m_panel = MakeFrame(this, QSize(592, 507));
    m_close = MakeClose(m_panel);
    connect(m_close, &QPushButton::clicked, this, &EnglishNameSelection::SlotCloseBtnClicked);

    auto* content = new QVBoxLayout(m_panel);
    auto* titleRow = new QHBoxLayout;
    titleRow->addItem(Spacer());
    m_title = new QLabel(tr("#NAME_SELECTION"), m_panel);
    m_title->setStyleSheet(kTitleStyle);
    m_title->adjustSize();
    titleRow->addWidget(m_title);
    titleRow->addItem(Spacer());
    content->addLayout(titleRow, 1);

    auto* tabs = new QGridLayout;
    tabs->setContentsMargins(80, 0, 80, 0);
    m_boyTab = new QPushButton(tr("#BOY_NAME"), m_panel);
    m_girlTab = new QPushButton(tr("#GIRL_NAME"), m_panel);
    m_boyLine = new QLabel(m_panel);
    m_girlLine = new QLabel(m_panel);
    // Both markers start in the active colour; the first ShowTab call turns one of them off.
    for (QLabel* line : {m_boyLine, m_girlLine}) {
        line->setFixedSize(36, 4);
        line->setStyleSheet(kActiveLine);
    }
    tabs->addWidget(m_boyTab, 0, 0, Qt::AlignCenter);
    tabs->addWidget(m_girlTab, 0, 1, Qt::AlignCenter);
    tabs->addWidget(m_boyLine, 1, 0, Qt::AlignCenter);
    tabs->addWidget(m_girlLine, 1, 1, Qt::AlignCenter);
    content->addLayout(tabs, 0);
    content->addSpacing(0);

    auto* lineRow = new QHBoxLayout;
    lineRow->addItem(new QSpacerItem(1, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* line = new QFrame(m_panel);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(500);
    lineRow->addWidget(line);
    lineRow->addItem(new QSpacerItem(1, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    content->addLayout(lineRow, 0);

    // The name buttons get a holder of their own, so that a walk over its children meets no other
    // buttons of the panel.
    m_names = new QWidget(m_panel);
    auto* rows = new QVBoxLayout(m_names);
    const QColor grey(0x66, 0x66, 0x66);
    for (int row = 0; row < 3; ++row) {
        auto* pair = new QHBoxLayout;
        for (int col = 0; col < 2; ++col) {
            auto* button = new ImageCheckBox(m_names);
            // Row and column give the table index: row 1, column 0 is index 2, "TwoOneBtn".
            button->setObjectName(QLatin1String(kNameButtons[row * 2 + col]));
            button->setFixedSize(214, 69);
            button->setFont(Font(18));
            button->SetTextColor(Qt::AlignCenter, grey, true, grey, true, grey, true, grey);
            button->SetNormalImage(Image(QStringLiteral("/mycenter/name_unselect_on.png")), false, false,
                                   false);
            button->SetCheckedImage(Image(QStringLiteral("/mycenter/name_select_on.png")), false, false,
                                    false);
            // Connected to clicked, not toggled: SlotNameBtnClicked calls setChecked on these
            // buttons, which emits toggled but not clicked, so the slot does not call itself
            // again.
            connect(button, &QCheckBox::clicked, this, &EnglishNameSelection::SlotNameBtnClicked);
            pair->addWidget(button);
        }
        rows->addLayout(pair);
    }
    content->addWidget(m_names, 3);
    // Keeps at least 100 pixels free at the bottom for the change and certain buttons, which are
    // placed by hand in showEvent and are unknown to the layout.
    content->addItem(Spacer(10, 100));

    const QFont buttonFont = Font(20);
    m_change = new ImageAutoZoomButton(Image(QStringLiteral("/mycenter/change_btn.png")), 300, m_panel);
    m_change->SetTextInfo(buttonFont, QColor(136, 85, 40), QRectF(0, 0, 1, 1));
    m_change->setText(tr("#CHANGE_TEXT"));
    m_certain = new ImageAutoZoomButton(Image(QStringLiteral("/mycenter/s_certain_btn.png")), 300, m_panel);
    m_certain->SetTextInfo(buttonFont, QColor(136, 85, 40), QRectF(0, 0, 1, 1));
    m_certain->setText(tr("#CERTAIN_TEXT"));
    connect(m_boyTab, &QPushButton::clicked, this, &EnglishNameSelection::SlotBoyNameBtnClicked);
    connect(m_girlTab, &QPushButton::clicked, this, &EnglishNameSelection::SlotGirlNameBtnClicked);
    connect(m_change, &QPushButton::clicked, this, &EnglishNameSelection::SlotChangeBtnClicked);
    connect(m_certain, &QPushButton::clicked, this, &EnglishNameSelection::SlotCertainBtnClicked);
}

// Looks the buttons up by object name, so the order follows the table and not the child list. The
// buttons stay owned by m_names.
QList<ImageCheckBox*> EnglishNameSelection::NameButtons() const
{
    QList<ImageCheckBox*> buttons;
    for (const char* name : kNameButtons) {
        buttons.append(m_names->findChild<ImageCheckBox*>(QLatin1String(name), Qt::FindDirectChildrenOnly));
    }
    return buttons;
}

// Changes styles only; m_kind and the request are left to the caller. With girl true the boy tab
// and line go inactive and the girl pair active.
void EnglishNameSelection::ShowTab(bool girl)
{
    (girl ? m_boyLine : m_girlLine)->setStyleSheet(kInactiveLine);
    (girl ? m_boyTab : m_girlTab)->setStyleSheet(kInactiveTab);
    (girl ? m_girlTab : m_boyTab)->setStyleSheet(kActiveTab);
    (girl ? m_girlLine : m_boyLine)->setStyleSheet(kActiveLine);
}

void EnglishNameSelection::SetCurSexText(QString cur_sex)
{
    // An exact comparison: other text, the empty one included, selects the boy tab and kind 1.
    const bool girl = cur_sex == QStringLiteral("女孩");
    ShowTab(girl);
    // Asks even if this kind is already shown, unlike the tab slots.
    RequestEnglishNames(girl ? 2 : 1);
}

void EnglishNameSelection::SlotBoyNameBtnClicked()
{
    // A press on the tab already shown keeps its names; another set comes from the change button.
    // m_kind starts at 0, so the first press on either tab gets through.
    if (m_kind == 1) {
        return;
    }
    ShowTab(false);
    RequestEnglishNames(1);
}

void EnglishNameSelection::SlotGirlNameBtnClicked()
{
    if (m_kind == 2) {
        return;
    }
    // The tab is restyled before the reply is known, so the former names stay under the new tab
    // until the reply replaces them.
    ShowTab(true);
    RequestEnglishNames(2);
}

void EnglishNameSelection::SlotChangeBtnClicked()
{
    // Repeats the last kind, so a tab must have been chosen before.
    RequestEnglishNames(m_kind);
}

void EnglishNameSelection::RequestEnglishNames(int kind)
{
    // Stored before sending, so the tab slots and the change button go by the kind last asked for,
    // even if that request fails. 1 stands for boys, 2 for girls.
    m_kind = kind;
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    // The finished address, with the type parameter, comes back in url, the last argument.
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/User/getEnglishNames"),
                      {{QStringLiteral("type"), QString::number(kind)}}, url);
    NetworkManager::GetInstance()->Get(url, kNamesTask, this, nullptr, 30000, QVariant());
}

void EnglishNameSelection::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                             QVariant)
{
    // The task id given to Get comes back with the reply; a reply with another id is ignored.
    if (ul_task_id == kNamesTask) {
        onGetEnglishNameResponse(res_code, data);
    }
}

void EnglishNameSelection::onGetEnglishNameResponse(int res_code, QByteArray data)
{
    // Each early return from here on leaves the button texts as they were and shows the user no
    // message.
    if (res_code != 0) {
        QZ_LOG_FN(QStringLiteral("EnglishNameSelection::onGetEnglishNameResponse"), LogLevel::Info,
                  QStringLiteral("OnloginJson() res_code = %1").arg(res_code));
        return;
    }
    QJsonObject reply;
    if (!JsonHelper::ParseJson(data, reply) || reply.isEmpty()) {
        return;
    }
    // Expected shape: {"res":{"list":[{"en_name":"Amy"}]}}. A res that is missing or not an object
    // reads as an empty object and ends the work here.
    const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        return;
    }
    QStringList names;
    for (const QJsonValue& element : res.value(QStringLiteral("list")).toArray()) {
        const QJsonObject entry = element.toObject();
        // An element that is no object, or an empty one, is dropped and uses up no button.
        if (entry.isEmpty()) {
            continue;
        }
        const QJsonValue name = entry.value(QStringLiteral("en_name"));
        // An entry without a string name still takes its place, as an empty text. The list
        // [{"en_name":"Amy"}, 5, {"en_name":null}] gives "Amy" and "".
        names.append(name.isString() ? name.toString() : QString());
    }
    int j = 0;
    // Children come in creation order, which is the order of the table. The holder's layout is a
    // child too, hence the cast and the skip.
    for (QObject* child : m_names->children()) {
        auto* button = qobject_cast<ImageCheckBox*>(child);
        if (button == nullptr) {
            continue;
        }
        // j counts buttons, not children. With four names the last two buttons keep their former
        // text; names past the sixth are ignored.
        if (j < names.size()) {
            button->setText(names[j]);
        }
        ++j;
    }
}

void EnglishNameSelection::SlotNameBtnClicked()
{
    // Makes the six check boxes act as one choice. A second click on the chosen one unchecks it
    // first, and the loop checks it again, so a click cannot clear the choice. Without a sender
    // the name is empty, matches no button, and all are unchecked.
    const QString chosen = sender() != nullptr ? sender()->objectName() : QString();
    for (ImageCheckBox* button : NameButtons()) {
        button->setChecked(button->objectName() == chosen);
    }
}

void EnglishNameSelection::SlotCertainBtnClicked()
{
    for (ImageCheckBox* button : NameButtons()) {
        // Clicks leave at most one button checked, so at most one name goes out; with none checked
        // the dialog just closes.
        if (button->isChecked()) {
            emit SignalSelectEnglishName(button->text());
        }
    }
    close();
}

void EnglishNameSelection::SlotCloseBtnClicked()
{
    close();
}

void EnglishNameSelection::showEvent(QShowEvent* event)
{
    const double w = m_panel->width();
    const double h = m_panel->height();
    // Both sides scale with the panel width, which keeps the button's proportions. For the 592 by
    // 507 panel that is about 146 by 43, with the centres near (169, 431) and (423, 431).
    const QSizeF normal(0.2472 * w, 0.0728 * w);
    m_change->SetCenterPointSize(normal, normal * 1.1, QPointF(0.2857 * w, 0.8509 * h));
    m_certain->SetCenterPointSize(normal, normal * 1.1, QPointF(0.7142 * w, 0.8509 * h));
    // 62 less the 42 of its own width leaves 20 pixels to the right edge: x is 530 on a 592 panel.
    m_close->setGeometry(m_panel->width() - 62, 0, 42, 42);
    ScaledImageWidget::showEvent(event);
}

// --- typed name ---

InputEnglishName::InputEnglishName(QWidget* parent)
    : ScaledImageWidget(Image(QStringLiteral("/mycenter/maskimage.png")), 1, 1, 1, 1, parent)
{
    setObjectName(QStringLiteral("InputEnglishName"));
    m_panel = MakeFrame(this, QSize(590, 320));
    m_close = MakeClose(m_panel);
    connect(m_close, &QPushButton::clicked, this, &InputEnglishName::SlotCloseBtnClicked);
    auto* content = new QVBoxLayout(m_panel);
    auto* titleRow = new QHBoxLayout;
    titleRow->addItem(Spacer());
    auto* title = new QLabel(tr("#INPUT_ENGLISH_NAME"), m_panel);
    title->setStyleSheet(kTitleStyle);
    title->adjustSize();
    titleRow->addWidget(title);
    titleRow->addItem(Spacer());
    content->addLayout(titleRow, 0);
    auto* editRow = new QHBoxLayout;
    editRow->addItem(Spacer());
    m_edit = new QLineEdit(m_panel);
    m_edit->setObjectName(QStringLiteral("EnglishNameEdit"));
    // Without an input method, keys reach the field directly and no composed text, such as
    // Chinese, can be entered.
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_edit->setStyleSheet(QStringLiteral("background-color:#F9F9F9;border-radius:15px;color: #666666;"
                                         "font-size:32px;font-family:Microsoft YaHei;"));
    // The limit holds for setText as well, so a longer name given to SetEnglishName is cut to 20
    // characters.
    m_edit->setMaxLength(20);
    m_edit->setFixedSize(481, 73);
    editRow->addWidget(m_edit);
    editRow->addItem(Spacer());
    content->addLayout(editRow, 0);
    // Room for the certain button, which showEvent places outside the layout.
    content->addItem(Spacer(10, 120));
    m_certain = new ImageAutoZoomButton(Image(QStringLiteral("/mycenter/certain_btn.png")), 300, m_panel);
    m_certain->SetTextInfo(Font(16), QColor(136, 85, 40), QRectF(0, 0, 1, 1));
    m_certain->setText(tr("#CERTAIN_TEXT"));
    connect(m_certain, &QPushButton::clicked, this, &InputEnglishName::SlotCertainBtnClicked);
}

void InputEnglishName::SetEnglishName(QString name)
{
    m_edit->setText(name);
}

void InputEnglishName::SlotCertainBtnClicked()
{
    // An empty field closes the dialog just as the close button does, with no signal.
    if (!m_edit->text().isEmpty()) {
        emit SignalCurEnglishName(m_edit->text());
    }
    close();
}

void InputEnglishName::SlotCloseBtnClicked()
{
    close();
}

void InputEnglishName::showEvent(QShowEvent* event)
{
    const int w = m_panel->width();
    const double h = m_panel->height();
    const QSizeF normal(0.6593 * w, 0.0906 * w);
    // On the 590 by 320 panel the button is about 389 by 53 and centred near (295, 244).
    m_certain->SetCenterPointSize(normal, normal * 1.1, QPointF(w / 2, 0.7615 * h));
    m_close->setGeometry(w - 62, 0, 42, 42);
    ScaledImageWidget::showEvent(event);
}
