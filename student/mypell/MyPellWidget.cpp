/*
 * Shows the student's profile page and keeps its values in step with the web service. Showing the
 * page lays it out and requests the user's data; the reply returns through OnNetworkResponse under
 * its task id, fills the widgets, records the same texts as a baseline and then asks for the
 * picture. The dialogs only change the texts on the page, and the back button sends whatever
 * differs from the baseline. The widgets' texts are therefore the state itself: name, sex and
 * birthday have no other current copy here.
 */
#include "MyPellWidget.h"

#include "EnglishNameDialogs.h"
#include "MyCapture.h"
#include "RollingBoxes.h"
#include "SexSelection.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "urls/StudentUrlManager.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/RoomBox.h"

#include "json/JsonHelper.h"
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString kCaptionStyle = QStringLiteral("color: #1E1E1E;font-size:20px;font-family:Microsoft YaHei;");
const QString kValueStyle = QStringLiteral("color: #666666;font-size:14px;font-family:Microsoft YaHei;");
const QString kSelectStyle =
    QStringLiteral("QPushButton{border-image:url(:/mycenter/res/image/select_btn.png);}");
// These two texts are state as well as display: ChangedFields compares the label with kBoy to
// choose the code it sends, so the sex dialog has to answer with exactly this text for a boy.
const QString kBoy = QStringLiteral("男孩");
const QString kGirl = QStringLiteral("女孩");

// The path is appended as it stands, so it must begin with a slash.
QString Image(const QString& path)
{
    return IniManager::GetImageResFolderPath() + path;
}

QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(kCaptionStyle);
    return label;
}

QLabel* Value(int minimumWidth, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(kValueStyle);
    label->setMinimumWidth(minimumWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The source cut at its margins and stretched to the target size.
QPixmap PaintNinePatch(const QPixmap& source, int margin, const QSize& target)
{
    QPixmap out(target);
    out.fill(Qt::transparent);
    // A missing source or a target without area gives back the bare transparent pixmap, so the
    // caller can draw the result without testing it.
    if (source.isNull() || target.isEmpty()) {
        return out;
    }
    QPainter painter(&out);
    const int sw = source.width();
    const int sh = source.height();
    // Half the shorter side is the most a margin may take, or the two cuts would cross. A 200 by
    // 100 source with margin 150 is cut at m = 50.
    const int m = qMin(margin, qMin(sw, sh) / 2);
    const int tw = target.width();
    const int th = target.height();
    // Cut positions in the source (xs, ys) and in the target (xt, yt). Cell (row, col) runs from
    // entry col to col + 1 and from row to row + 1. The corners measure m by m on both sides and
    // keep their scale; the edges and the middle take up the stretch.
    const int xs[] = {0, m, sw - m, sw};
    const int ys[] = {0, m, sh - m, sh};
    const int xt[] = {0, m, tw - m, tw};
    const int yt[] = {0, m, th - m, th};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            painter.drawPixmap(QRect(xt[col], yt[row], xt[col + 1] - xt[col], yt[row + 1] - yt[row]), source,
                               QRect(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]));
        }
    }
    return out;
}

} // namespace

// Creates the widgets and connects them, but places nothing: Layout positions the floating ones
// and BuildRows puts the rest into rows, both once the page has a real size.
MyPellWidget::MyPellWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyPellWidget"));
    m_background.load(Image(QStringLiteral("/mycenter/widget_bkimage.png")));
    m_panel.load(Image(QStringLiteral("/mycenter/white_rectangle_bk.png")));
    m_picture.load(Image(QStringLiteral("/mycenter/toko_default_picture.png")));
    m_camera.load(Image(QStringLiteral("/mycenter/camera.png")));
    m_backButton = new ImageAutoZoomButton(Image(QStringLiteral("/mycenter/back_btn.png")), 300, this);
    m_backButton->setObjectName(QStringLiteral("MyPellBackButton"));
    m_tip = new QLabel(tr("#ENGLISH_NAME_TIP"), this);
    m_tip->setStyleSheet(QStringLiteral("color: #0E7BB1;font-size:14px;font-family:Microsoft YaHei;"));
    m_tip->adjustSize();
    m_tip->hide();
    m_level = new QLabel(this);
    m_level->setStyleSheet(QStringLiteral("QLabel{border-image:url(:/mycenter/res/image/level_tip.png);"
                                          "color: #FFFFFF;font-size:14px;font-family:Microsoft YaHei;}"));
    m_level->setContentsMargins(45, 0, 0, 0);
    // Until a reply brings a level, the no-level label stands in this badge's place.
    m_level->hide();
    m_noLevel =
        new QLabel(QStringLiteral("\t  ") + tr("#NO_LEVEL") + QLatin1Char('\n') + tr("#NO_LEVEL_TIP"), this);
    m_noLevel->setStyleSheet(
        QStringLiteral("color: #999999;font-size:12px;text-align:center;font-family:Microsoft YaHei;"));
    m_noLevel->adjustSize();
    m_nameCaption = Caption(tr("#ENGLISH_NAME_TEXT"), this);
    m_nameValue = new QPushButton(this);
    m_nameValue->setStyleSheet(QStringLiteral("color: #666666;font-size:14px;background: transparent;"
                                              "text-align:right;font-family:Microsoft YaHei;border:none;"));
    m_nameValue->setMinimumWidth(100);
    m_nameInputButton = new QPushButton(this);
    m_nameInputButton->setObjectName(QStringLiteral("MyPellNameButton"));
    m_nameInputButton->setStyleSheet(kSelectStyle);
    m_nameInputButton->setFixedSize(24, 24);
    m_helpButton = new QPushButton(tr("#HELP_SELECT_NAME"), this);
    m_helpButton->setObjectName(QStringLiteral("MyPellHelpButton"));
    m_helpButton->setStyleSheet(QStringLiteral("color: #26B7FF;font-size:14px;background: transparent;"
                                               "text-align:left;font-family:Microsoft YaHei;border:none;"));
    m_helpButton->hide();
    m_pictureButton = new QPushButton(this);
    m_pictureButton->setObjectName(QStringLiteral("MyPellPictureButton"));
    m_pictureButton->setStyleSheet(QStringLiteral("background-color: transparent;border:none;"));
    m_sexCaption = Caption(tr("#SEX_TEXT"), this);
    m_sexValue = Value(100, this);
    // A sex is on display before any reply has come. It is only a default, which is why it also
    // becomes the baseline further down.
    m_sexValue->setText(kGirl);
    m_sexButton = new QPushButton(this);
    m_sexButton->setObjectName(QStringLiteral("MyPellSexButton"));
    m_sexButton->setStyleSheet(kSelectStyle);
    m_sexButton->setFixedSize(24, 24);
    connect(m_sexButton, &QPushButton::clicked, this, &MyPellWidget::SlotSexBtnClicked);
    m_birthdayCaption = Caption(tr("#BIRTHDAY_TEXT"), this);
    m_birthdayValue = Value(120, this);
    m_birthdayButton = new QPushButton(this);
    m_birthdayButton->setObjectName(QStringLiteral("MyPellBirthdayButton"));
    m_birthdayButton->setStyleSheet(kSelectStyle);
    m_birthdayButton->setFixedSize(24, 24);
    m_constellationCaption = Caption(tr("#CONSTELLATION_TEXT"), this);
    m_constellationValue = Value(130, this);
    m_constellationValue->setContentsMargins(70, 0, 0, 0);
    // Makes the default count as unchanged. With an empty baseline, going back before the reply
    // arrived would send the default sex to the server. Name and birthday need no such line, as
    // their labels and baselines both start empty.
    m_loadedSex = m_sexValue->text();
    connect(m_backButton, &QPushButton::clicked, this, &MyPellWidget::SlotBackBtnClicked);
    connect(m_pictureButton, &QPushButton::clicked, this, &MyPellWidget::SlotCameraBtnClicked);
    connect(m_birthdayButton, &QPushButton::clicked, this, &MyPellWidget::SlotBirthdayBtnClicked);
    connect(m_helpButton, &QPushButton::clicked, this, &MyPellWidget::SlotSelectEnglishBtnClicked);
    connect(m_nameInputButton, &QPushButton::clicked, this, &MyPellWidget::SlotInputEnglishBtnClicked);
    // The name is still empty here, so this hides both the tip and the help button.
    UpdateEnglishNameTip();
}

MyPellWidget::~MyPellWidget()
{
    // A picture choice lives until its upload is answered, or with the page.
    for (const QPointer<MyCapture>& capture : m_captures) {
        // A QPointer turns null once its capture is gone, and deleting null does nothing, so
        // entries not yet pruned from the list do no harm.
        delete capture.data();
    }
}

// Counts the live pointers rather than the list's length, because entries of finished captures
// stay in the list until the next camera click prunes them.
int MyPellWidget::PendingCaptures() const
{
    int pending = 0;
    for (const QPointer<MyCapture>& capture : m_captures) {
        pending += capture.isNull() ? 0 : 1;
    }
    return pending;
}

QString MyPellWidget::EnglishName() const
{
    return m_nameValue->text();
}

QString MyPellWidget::SexText() const
{
    return m_sexValue->text();
}

QString MyPellWidget::Birthday() const
{
    return m_birthdayValue->text();
}

QString MyPellWidget::Constellation() const
{
    return m_constellationValue->text();
}

QString MyPellWidget::LevelText() const
{
    // isVisibleTo(this) asks whether the badge would show if the page did. Plain isVisible() would
    // be false on a hidden page even with a level set.
    return m_level->isVisibleTo(this) ? m_level->text() : QString();
}

bool MyPellWidget::IsTipShown() const
{
    return m_tip->isVisibleTo(this);
}

QString MyPellWidget::ConstellationOfBirthday(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3) {
        return QString();
    }
    // toInt gives 0 for a part that is no number, and QDate knows no year, month or day 0, so the
    // validity check below rejects such texts as well.
    const int year = parts[0].toInt();
    const int month = parts[1].toInt();
    const int day = parts[2].toInt();
    // The name table has two entries a month: a month or day that no
    // calendar has would read past it.
    if (!QDate::isValid(year, month, day)) {
        return QString();
    }
    // For each month, the first day that belongs to the later of its two signs. The names lie in
    // pairs, earlier sign first: "2001-03-20" is before the 21st and takes entry 2 * 2 + 0 = 4,
    // while "2001-03-21" takes entry 5. A sign that spans two months is listed twice, so both
    // tables must keep their month order.
    static const int kFirstDays[12] = {20, 19, 21, 20, 21, 22, 23, 23, 23, 24, 23, 22};
    static const char* const kNames[24] = {"魔羯座", "水瓶座", "水瓶座", "双鱼座", "双鱼座", "白羊座",
                                           "白羊座", "金牛座", "金牛座", "双子座", "双子座", "巨蟹座",
                                           "巨蟹座", "狮子座", "狮子座", "处女座", "处女座", "天秤座",
                                           "天秤座", "天蝎座", "天蝎座", "射手座", "射手座", "魔羯座"};
    return QString::fromUtf8(kNames[2 * (month - 1) + (day >= kFirstDays[month - 1] ? 1 : 0)]);
}

// Gives a square pixmap of side 2 * radius with the source inside the circle and transparent
// corners. The source is stretched to the square, not cropped, so its proportions are lost unless
// it is square. A null source or a radius below 1 gives a null pixmap, which the callers take as
// "keep the old picture".
QPixmap MyPellWidget::MakeRoundPicture(const QPixmap& source, int radius)
{
    if (source.isNull() || radius <= 0) {
        return QPixmap();
    }
    QPixmap out(2 * radius, 2 * radius);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(0, 0, 2 * radius, 2 * radius);
    // The clip has to be set before drawing, since it only affects what is painted afterwards.
    painter.setClipPath(clip);
    painter.drawPixmap(QRect(0, 0, 2 * radius, 2 * radius), source);
    return out;
}

// Offers help with choosing a name while the name is one of two exact spellings; the comparison is
// case-sensitive, so "STUDENT" does not count. Nothing watches the label, so each change of
// m_nameValue must be followed by a call.
void MyPellWidget::UpdateEnglishNameTip()
{
    const QString name = m_nameValue->text();
    const bool show = name == QLatin1String("student") || name == QLatin1String("Student");
    m_tip->setVisible(show);
    m_helpButton->setVisible(show);
}

// --- geometry and paint ---

void MyPellWidget::Layout()
{
    // Sizes are scaled from a 2458 by 1536 layout, multiplying before dividing so that integer
    // division loses little. For a page of 1229 by 768 the panel is 771 by 510 at (229, 129), and
    // the picture area is 120 by 120 at (554, 69), its centre on the panel's top edge. paintEvent
    // and BuildRows repeat parts of this arithmetic, so a changed proportion has to be changed
    // there too.
    const int w = width();
    const int h = height();
    const int pw = w * 1542 / 2458;
    const int ph = h * 1020 / 1536;
    const int px = w / 2 - pw / 2;
    const int py = h / 2 - ph / 2;
    const int d = pw * 240 / 1542;
    const int e = ph * 240 / 1020;
    const QRect area(px + pw / 2 - d / 2, py - e / 2, d, e);
    m_backButton->SetCenterPointSize(QSizeF(w * 0.05695, h * 0.0911),
                                     QSizeF(w * 0.05695 * 1.1, h * 0.0911 * 1.1),
                                     QPointF(w * 0.051, h * 0.0768));
    const int t = h * 140 / 1536;
    // The band height t cancels out when the tip is placed: for h = 768, t is 70 and top is 4, and
    // the tip is centred at 35 + 4 = 39, which is (h / 2) * 78 / 768.
    const int top = (h / 2) * 78 / 768 - t / 2;
    m_tip->move(w / 2 - m_tip->width() / 2, t / 2 + top - m_tip->height() / 2);
    // The no-level label and the badge share one spot under the picture. They don't overlap
    // because the reply handler shows one and hides the other.
    m_noLevel->move(area.x() + d / 2 - m_noLevel->width() / 2, area.y() + e + h * 36 / 1536);
    m_level->resize(static_cast<int>(w * 0.0886), static_cast<int>(h * 0.0546));
    m_level->move(area.x() + d / 2 - m_level->width() / 2, area.y() + e + h * 36 / 1536);
    // The button is transparent and only catches clicks; the picture beneath it is painted by
    // paintEvent.
    m_pictureButton->setGeometry(area);
}

// Puts captions, values and buttons into two rows on the first show. The guard is needed because
// showEvent calls this every time, and a widget takes only one top-level layout.
void MyPellWidget::BuildRows()
{
    if (m_rowsBuilt) {
        return;
    }
    m_rowsBuilt = true;
    // The same panel width as in Layout, with the rows centred inside it. For a page 2458 wide, cw
    // is 1238 and cx is 610, which leaves 610 at the right as well.
    const int w = width();
    const int pw = w * 1542 / 2458;
    const int cw = pw * 1238 / 1542;
    const int cx = w / 2 - cw / 2;
    auto* first = new QHBoxLayout;
    first->addSpacing(cx);
    first->addWidget(m_nameCaption);
    first->addWidget(m_nameValue);
    first->addWidget(m_nameInputButton);
    // A hidden widget takes no room in a Qt layout, so the row closes up when UpdateEnglishNameTip
    // hides this button.
    first->addWidget(m_helpButton);
    first->addStretch();
    first->addWidget(m_sexCaption);
    first->addWidget(m_sexValue);
    first->addWidget(m_sexButton);
    first->addSpacing(w - cx - cw);
    auto* second = new QHBoxLayout;
    second->addSpacing(cx);
    second->addWidget(m_birthdayCaption);
    second->addWidget(m_birthdayValue);
    second->addWidget(m_birthdayButton);
    second->addStretch();
    second->addWidget(m_constellationCaption);
    second->addWidget(m_constellationValue);
    second->addSpacing(w - cx - cw);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addLayout(first);
    outer->addSpacing(30);
    outer->addLayout(second);
    outer->addStretch();
}

// Paints from back to front: background, panel, round picture, camera image. The child widgets are
// drawn by Qt afterwards and so lie on top.
void MyPellWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull()) {
        painter.drawPixmap(rect(), m_background);
    }
    const int w = width();
    const int h = height();
    const int pw = w * 1542 / 2458;
    const int ph = h * 1020 / 1536;
    const QPoint panelAt(w / 2 - pw / 2, h / 2 - ph / 2);
    painter.drawPixmap(panelAt, PaintNinePatch(m_panel, 150, QSize(pw, ph)));
    const int d = pw * 240 / 1542;
    const QRect circle(panelAt.x() + pw / 2 - d / 2, panelAt.y() - d / 2, d, d);
    // m_picture holds the full picture and is cut to a circle on each paint, so it always fits the
    // present size and is never scaled from an already reduced copy.
    const QPixmap round = MakeRoundPicture(m_picture, d / 2);
    if (!round.isNull()) {
        painter.drawPixmap(circle, round);
    }
    if (!m_camera.isNull()) {
        painter.drawPixmap(circle, m_camera);
    }
    QWidget::paintEvent(event);
}

void MyPellWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Layout comes first so that the floating widgets are in place before the page appears. The
// request goes out on each show, and its reply overwrites the texts and the baseline, so edits not
// sent by then are replaced.
void MyPellWidget::showEvent(QShowEvent* event)
{
    Layout();
    BuildRows();
    RequestUserInfo();
    QWidget::showEvent(event);
}

// --- requests ---

void MyPellWidget::RequestUserInfo()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Without a user the request still goes out, with id 0.
    const quint64 uid = user != nullptr ? user->GetUID() : 0;
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/User/getUserInfo"),
                      {{QStringLiteral("userId"), QString::number(uid)}}, url);
    // The task id passed here is what OnNetworkResponse switches on to tell the replies apart.
    NetworkManager::GetInstance()->Get(url, kGetUserInfo, this, nullptr, 30000, QVariant());
}

// Sorts the replies by task id; an unknown id is ignored. A failed update is only logged, and the
// page keeps the texts it shows.
void MyPellWidget::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                     QVariant /*var_task_data*/)
{
    switch (ul_task_id) {
    case kGetUserInfo:
        OnGetUserInfoResponse(res_code, data);
        break;
    case kSetUserInfo:
        if (res_code != 0) {
            QZ_LOG_FN(QStringLiteral("MyPellWidget::onSetUserInfoResponse"), LogLevel::Info,
                      QStringLiteral("OnloginJson() res_code = %1").arg(res_code));
        }
        break;
    case kPicture: {
        QPixmap picture;
        // The result code is not looked at: data that can't be decoded leaves the pixmap null,
        // MakeRoundPicture then returns null, and the old picture stays.
        picture.loadFromData(data);
        // Made only as a test of whether there is something to show; the full picture is what gets
        // stored. The radius is half of 240 / 2458 of the width, 120 for a page 2458 wide, and
        // comes to 0 below 21 pixels, where a new picture is dropped.
        const QPixmap round = MakeRoundPicture(picture, width() * 240 / 4916);
        if (!round.isNull()) {
            m_picture = picture;
            update();
        }
        break;
    }
    default:
        break;
    }
}

// Each check before the first setText returns early, so a bad reply leaves the texts, the baseline
// and m_loaded as they were.
void MyPellWidget::OnGetUserInfoResponse(int resCode, const QByteArray& body)
{
    if (body.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("MyPellWidget::onGetUserInfoResponse"), LogLevel::Info,
                  QStringLiteral("NETWORK_ERROR_REQUEST_IS_EMPTY, res_code = %1").arg(resCode));
        return;
    }
    if (resCode != 0) {
        QZ_LOG_FN(QStringLiteral("MyPellWidget::onGetUserInfoResponse"), LogLevel::Info,
                  QStringLiteral("OnloginJson() res_code = %1").arg(resCode));
        return;
    }
    QJsonObject root;
    if (!JsonHelper::ParseJson(body, root) || root.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("MyPellWidget::onGetUserInfoResponse"), LogLevel::Info,
                  QStringLiteral("[Info] unreadable reply %1").arg(QString::fromUtf8(body)));
        return;
    }
    const QJsonObject res = root.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        return;
    }
    // Stays 0 if the reply has no usable value. Anything but 1 is shown as a girl.
    int sex = 0;
    JsonHelper::GetValue(res, QStringLiteral("sex"), sex);
    // A field that is missing or not a string reads as empty text. The lambda holds res by
    // reference, so it must not outlive this function.
    auto text = [&res](const char* key) {
        const QJsonValue value = res.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    };
    m_nameValue->setText(text("name"));
    UpdateEnglishNameTip();
    m_sexValue->setText(sex == 1 ? kBoy : kGirl);
    m_birthdayValue->setText(text("birthday"));
    m_constellationValue->setText(text("constellation"));
    // The level arrives as a number from some servers and as text from others.
    QString level = text("curLevel");
    // A number is turned into the same text a string would have brought, so the cases below
    // compare only texts: 7 becomes "7" and shows as "LV.7", -1 shows as "LV.S", and -99 brings up
    // the no-level label.
    if (res.value(QStringLiteral("curLevel")).isDouble()) {
        level = QString::number(res.value(QStringLiteral("curLevel")).toInt());
    }
    if (level == QLatin1String("-99")) {
        m_level->hide();
        m_noLevel->show();
    } else {
        m_level->setText(level == QLatin1String("-1") ? QStringLiteral("LV.S")
                                                      : QStringLiteral("LV.") + level);
        m_level->show();
        m_noLevel->hide();
    }
    // The baseline is read back from the widgets, not from the reply, so that ChangedFields
    // compares like with like. A reply with sex 0 shows a girl and records a girl, and so nothing
    // is sent for it. These lines must stay after the setText calls above.
    m_loadedName = m_nameValue->text();
    m_loadedSex = m_sexValue->text();
    m_loadedBirthday = m_birthdayValue->text();
    m_loaded = true;
    // The picture's address comes with the user data, so it can only be requested now.
    NetworkManager::GetInstance()->Get(text("pic"), kPicture, this, nullptr, 30000, QVariant());
}

// Compares the texts on the page with the baseline and returns the request fields for those that
// differ. It changes nothing, so it can be asked at any time.
QMap<QString, QString> MyPellWidget::ChangedFields() const
{
    QMap<QString, QString> fields;
    const QString name = m_nameValue->text();
    // All white space is removed from what is sent, inner blanks included: "Mary Ann" goes out as
    // "MaryAnn". The comparison still uses the name as displayed, or an unedited name containing a
    // blank would look changed.
    const QString compact = QString(name).remove(QRegularExpression(QStringLiteral("\\s")));
    // A name of blanks alone would be sent as an empty name: kept back.
    if (!compact.isEmpty() && name != m_loadedName) {
        fields.insert(QStringLiteral("nickName"), compact);
    }
    const QString sex = m_sexValue->text();
    if (!sex.isEmpty() && sex != m_loadedSex) {
        // Any text other than kBoy is sent as "2".
        fields.insert(QStringLiteral("sex"), sex == kBoy ? QStringLiteral("1") : QStringLiteral("2"));
    }
    const QString birthday = m_birthdayValue->text();
    if (!birthday.isEmpty() && birthday != m_loadedBirthday) {
        fields.insert(QStringLiteral("birthday"), birthday);
    }
    return fields;
}

// Leaves the baseline alone after sending; the fetch at the next show renews it.
void MyPellWidget::SubmitUserInfo()
{
    // Only what changed on this visit: a page whose information never
    // arrived must not overwrite the server's values with its defaults.
    const QMap<QString, QString> fields = ChangedFields();
    if (fields.isEmpty()) {
        return;
    }
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/User/updateInfo"), fields, url);
    // The changed fields were handed to MakeSignUrl and travel in the address, so the body stays
    // empty.
    NetworkManager::GetInstance()->Post(url, QByteArray(), kSetUserInfo, this, nullptr, 10000, QVariant());
}

// Leaves the page without waiting for the outcome of the update. The signal is emitted even when
// nothing had changed.
void MyPellWidget::SlotBackBtnClicked()
{
    SubmitUserInfo();
    emit OnChangePageSignal();
}

void MyPellWidget::ShowDialog(QWidget* dialog)
{
    QWidget* main = DataProvider::GetInstance()->GetMainObject();
    if (main == nullptr) {
        // Nothing to cover: the dialog is not shown (and not kept).
        dialog->deleteLater();
        return;
    }
    // Qt applies a change of modality only to a window that is not visible yet, so this has to
    // come before show().
    MakeWindowModal(dialog, main);
    // The dialogs are created without a parent, so they are placed in screen coordinates, taken
    // from the main window's own geometry.
    const QRect geometry = main->geometry();
    dialog->resize(geometry.size());
    dialog->move(geometry.topLeft());
    dialog->show();
}

void MyPellWidget::SlotSexBtnClicked()
{
    auto* dialog = new SexSelection(nullptr);
    dialog->SetCurSex(m_sexValue->text());
    connect(dialog, &SexSelection::SignalCurSexText, this, &MyPellWidget::SlotSelectSexText);
    ShowDialog(dialog);
}

// The birthday on the page is not handed over: the wheels start at today's date. The dialog
// deletes itself when closed, so no pointer to it is kept.
void MyPellWidget::SlotBirthdayBtnClicked()
{
    auto* dialog = new RollingBox(nullptr);
    connect(dialog, &RollingBox::SignalCurDate, this, &MyPellWidget::SlotSelectDate);
    ShowDialog(dialog);
}

void MyPellWidget::SlotInputEnglishBtnClicked()
{
    auto* dialog = new InputEnglishName(nullptr);
    connect(dialog, &InputEnglishName::SignalCurEnglishName, this, &MyPellWidget::SlotInputEnglishName);
    dialog->SetEnglishName(m_nameValue->text());
    ShowDialog(dialog);
}

void MyPellWidget::SlotSelectEnglishBtnClicked()
{
    if (DataProvider::GetInstance()->GetMainObject() == nullptr) {
        return; // no names asked for a dialog that is never shown
    }
    auto* dialog = new EnglishNameSelection(nullptr);
    connect(dialog, &EnglishNameSelection::SignalSelectEnglishName, this,
            &MyPellWidget::SlotSelectEnglishName);
    dialog->SetCurSexText(m_sexValue->text());
    ShowDialog(dialog);
}

void MyPellWidget::SlotCameraBtnClicked()
{
    auto* capture = new MyCapture(this);
    // Both connections are made before OpenPictureFile runs, so a signal emitted during that call
    // is not missed.
    connect(capture, &MyCapture::SignalCurPicture, this, &MyPellWidget::SlotCurPicture);
    // The usual end of a capture: it removes itself once its upload is finished.
    connect(capture, &MyCapture::SignalUploadFinished, capture, &QObject::deleteLater);
    m_captures.append(capture);
    capture->OpenPictureFile();
    if (!capture->IsUploading()) {
        // Nothing chosen or nothing sent: no reply will come for it.
        capture->deleteLater();
    }
    // Clears out captures that have ended since the last click. The one just made is still here
    // even if deleteLater was called on it, because that takes effect only back in the event loop.
    m_captures.removeAll(QPointer<MyCapture>());
}

// The constellation is worked out here at once, without the server, and is not among the fields
// sent back. A text that is no valid date empties it.
void MyPellWidget::SlotSelectDate(QString birthday_date)
{
    m_birthdayValue->setText(birthday_date);
    m_constellationValue->setText(ConstellationOfBirthday(birthday_date));
}

void MyPellWidget::SlotSelectSexText(QString cur_sex)
{
    m_sexValue->setText(cur_sex);
}

void MyPellWidget::SlotInputEnglishName(QString english_name)
{
    m_nameValue->setText(english_name);
    UpdateEnglishNameTip();
}

// Takes the same path as a typed name, so the tip is refreshed for a chosen one too.
void MyPellWidget::SlotSelectEnglishName(QString english_name)
{
    SlotInputEnglishName(english_name);
}

void MyPellWidget::SlotCurPicture(const QPixmap* pixmap)
{
    if (pixmap == nullptr) {
        return;
    }
    // As with the downloaded picture, only whether this is null matters; paintEvent makes the
    // round version at the size it needs.
    const QPixmap round = MakeRoundPicture(*pixmap, width() * 240 / 2458);
    if (!round.isNull()) {
        // Stores a copy, so the sender's pixmap need not live beyond this call.
        m_picture = *pixmap;
        update();
    }
}
