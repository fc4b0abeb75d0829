#include "MyClassItems.h"

#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "log/LogManager.h"
#include "timetable/StudentClock.h"
#include "timetable/StudentTimetableCards.h"
#include "utils/TimeUtils.h"
#include "widgets/NinePatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace {

QFont CardFont(int pixelSize)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(pixelSize);
    return font;
}

// The page's own pictures, each loaded once for every card. Never freed:
// pictures must not outlive the application object, and this library may
// be unloaded only at the process's end.
const QPixmap& Picture(const QString& path)
{
    static auto* pictures = new QHash<QString, QPixmap>;
    auto it = pictures->find(path);
    if (it == pictures->end()) {
        it = pictures->insert(path, QPixmap(IniManager::GetImageResFolderPath() + path));
    }
    return it.value();
}

void DrawStretched(QPainter* painter, const QRectF& target, const QPixmap& picture)
{
    if (!picture.isNull()) {
        painter->drawPixmap(target, picture, QRectF(picture.rect()));
    }
}

} // namespace

// --- card ---

MyClassGraphicsItem::MyClassGraphicsItem(bool showCard) : m_showCard(showCard)
{
    if (showCard) {
        m_card = Picture(QStringLiteral("/myclass/card.png"));
    }
}

MyClassGraphicsItem* MyClassGraphicsItem::CreateCourseCard(QSharedPointer<StudentClassInfo> info)
{
    auto* card = new MyClassGraphicsItem(true);
    auto* content = new MyClassCourseItem(info, card);
    content->setPos(0, 0);
    connect(content, &MyClassCourseItem::SignalCoursePlayBack, card,
            &MyClassGraphicsItem::SignalCoursePlayBack);
    return card;
}

MyClassGraphicsItem* MyClassGraphicsItem::CreateNoClassCard()
{
    auto* card = new MyClassGraphicsItem(false);
    auto* banner = new MyClassNoClassItem(card);
    banner->setPos(0, 0);
    return card;
}

void MyClassGraphicsItem::SetCourseType(QSharedPointer<StudentClassInfo> info)
{
    if (!info.isNull()) {
        m_courseType = info->courseType;
    }
}

QRectF MyClassGraphicsItem::boundingRect() const
{
    return QRectF(0, 0, kWidth, kHeight);
}

void MyClassGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_showCard && !m_card.isNull()) {
        painter->drawPixmap(0, 0, m_card);
    }
}

// --- class content ---

MyClassCourseItem::MyClassCourseItem(QSharedPointer<StudentClassInfo> info, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_info(info.isNull() ? QSharedPointer<StudentClassInfo>::create() : info)
{
    m_coverFile = DownloadCoursePicture(m_info->courseCover, kCoverTask);
    m_teacherFile = DownloadCoursePicture(m_info->teaPic, kTeacherTask);
    LoadPictures();
    m_button = new ButtonItem(QString(), this);
    connect(m_button, &ButtonItem::OnClickItemButton, this, &MyClassCourseItem::SlotButtonItemClick);
    connect(m_button, &ButtonItem::OnHoverItemButton, this, &MyClassCourseItem::SlotButtonItemHover);
    m_button->SetItemSize(442, 132);
    m_button->setPos(193, 792);
    m_button->SetButtonText(tr("#COURSE_PLAYBACK"));
    const QString& type = m_info->courseTypeName;
    m_button->setVisible(type != QStringLiteral("公开课") && type != QStringLiteral("单元复习课"));
    // The texts and pictures change only when a download arrives: drawn
    // once, not at every frame of the row's scrolling.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

QString MyClassCourseItem::DownloadCoursePicture(const QString& url, int taskId)
{
    const QString name = StudentGraphicsCard::PictureFileName(url);
    if (name.isEmpty()) {
        if (!url.isEmpty()) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("[Info] %1").arg(QStringLiteral("picture address names no file")));
        }
        return QString();
    }
    const QString folder = StudentGraphicsCard::CourseFolder();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) {
        return path;
    }
    // Into a working file of its own, so a broken download never counts as
    // the picture (the timetable's cards share the folder).
    static quint64 serial = 0;
    DownloadManager::GetInstance()->DownloadToFile(url, path + QStringLiteral(".m%1.part").arg(++serial),
                                                   10000, static_cast<unsigned long>(taskId), this,
                                                   QVariant(path), false);
    return path;
}

void MyClassCourseItem::OnDownloadResponse(unsigned long, bool res, QString qs_path, QVariant var_task_data)
{
    const QString target = var_task_data.toString();
    if (!res || target.isEmpty()) {
        QFile::remove(qs_path);
        return;
    }
    if (QFileInfo::exists(target) || !QFile::rename(qs_path, target)) {
        QFile::remove(qs_path);
    }
    LoadPictures();
    update();
}

void MyClassCourseItem::LoadPictures()
{
    if (m_cover.isNull() && !m_coverFile.isEmpty() && QFileInfo::exists(m_coverFile)) {
        if (!m_cover.load(m_coverFile)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("[Info] cover %1 is no picture").arg(m_coverFile));
        }
    }
    if (m_teacher.isNull() && !m_teacherFile.isEmpty() && QFileInfo::exists(m_teacherFile)) {
        m_teacher.load(m_teacherFile);
    }
}

QString MyClassCourseItem::LabelPicture() const
{
    const QString& type = m_info->courseTypeName;
    if (type == QStringLiteral("聪明家长必修课") || type == QStringLiteral("青少学习方法课")) {
        return QStringLiteral("/myclass/violet.png");
    }
    if (type == QStringLiteral("公开课") || type == QStringLiteral("单元复习课") ||
        type == QStringLiteral("同步精讲课") || type == QStringLiteral("精品直播课")) {
        return QStringLiteral("/myclass/blue.png");
    }
    return QStringLiteral("/myclass/yellow.png");
}

int MyClassCourseItem::LabelWidth() const
{
    return LabelPicture() == QLatin1String("/myclass/violet.png") ? 340 : 312;
}

QString MyClassCourseItem::ShownCourseName() const
{
    const QString& name = m_info->courseNameCn;
    if (QFontMetrics(CardFont(36)).horizontalAdvance(name) > 636) {
        return name.left(32) + QStringLiteral("...");
    }
    return name;
}

QString MyClassCourseItem::ShownTeacherName() const
{
    const QString& name = m_info->teaName;
    if (QFontMetrics(CardFont(36)).horizontalAdvance(name) > 300) {
        return name.left(15) + QStringLiteral("...");
    }
    return name;
}

QString MyClassCourseItem::MakeDateText(qint64 start, qint64 end)
{
    QDateTime startTime;
    QDateTime endTime;
    TimeUtils::CRTSecondToDateTime(start, startTime);
    TimeUtils::CRTSecondToDateTime(end, endTime);
    QDateTime now;
    TimeUtils::CRTSecondToDateTime(studentclock::Now(), now);
    QString text;
    if (now.date() == startTime.date()) {
        text = tr("#TODAY_NAME");
    } else {
        static const char* const kDays[] = {"MONDAY_NAME", "TUESDAY_NAME",  "WEDNESDAT_NAME", "THURSDAY_NAME",
                                            "FRIDAY_NAME", "SATURDAY_NAME", "SUNDAY_NAME"};
        const QDate date = startTime.date();
        text = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + tr("#MONTH_NAME") +
               QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) + tr("#DAY_NAME") +
               QLatin1Char(' ') + tr(kDays[qBound(1, date.dayOfWeek(), 7) - 1]);
    }
    return text + QStringLiteral(" %1-%2").arg(startTime.time().toString(QStringLiteral("hh:mm")),
                                               endTime.time().toString(QStringLiteral("hh:mm")));
}

void MyClassCourseItem::SlotButtonItemClick()
{
    emit SignalCoursePlayBack(m_info);
}

void MyClassCourseItem::SlotButtonItemHover()
{
    m_button->StartHoverZoom();
}

QRectF MyClassCourseItem::boundingRect() const
{
    // The label stands out above the top edge, the texts reach y 757.
    return QRectF(-36, -70, 864, 840);
}

void MyClassCourseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QFont font = CardFont(36);
    painter->setFont(font);
    const QRectF label(-36, -70, LabelWidth(), 164);
    DrawStretched(painter, label, Picture(LabelPicture()));
    painter->setPen(QColor(255, 255, 255));
    painter->drawText(label, Qt::AlignCenter, m_info->courseTypeName);
    if (!m_info->absent.isEmpty()) {
        const QRectF mark(598, 24, 194, 72);
        DrawStretched(painter, mark, Picture(QStringLiteral("/myclass/absent.png")));
        painter->drawText(mark, Qt::AlignCenter, m_info->absent);
    }
    if (m_cover.isNull()) {
        LoadPictures();
    }
    const QRectF cover(114, 108, 600, 300);
    DrawStretched(painter, cover,
                  !m_cover.isNull() ? m_cover : Picture(QStringLiteral("/myclass/course_default_pic.png")));
    DrawStretched(painter, cover, Picture(QStringLiteral("/myclass/rounded_fore_image_backup.png")));
    painter->setPen(QColor(30, 30, 30));
    painter->drawText(QRectF(96, 444, 636, 68), Qt::AlignCenter,
                      MakeDateText(m_info->startTime, m_info->endTime));
    painter->setPen(QColor(153, 153, 153));
    painter->drawText(QRectF(96, 524, 636, 100), Qt::AlignCenter, ShownCourseName());
    if (!m_teacherFile.isEmpty()) {
        const QRectF photo(329, 696, 72, 72);
        DrawStretched(painter, photo, m_teacher);
        DrawStretched(painter, photo, Picture(QStringLiteral("/myclass/teacher_fore_image.png")));
    }
    painter->drawText(QRectF(413, 707, 340, 50), ShownTeacherName());
}

// --- playback button ---

ButtonItem::ButtonItem(const QString& text, QGraphicsItem* parent)
    : GraphicsAutoZoomScaleItem(parent), m_parentItem(parent),
      m_picture(Picture(QStringLiteral("/myclass/course_playback.png"))), m_font(CardFont(36)), m_text(text)
{
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    connect(this, &GraphicsAutoZoomScaleItem::FinishedZoomSignal, this, &ButtonItem::OnFinishedZoomSlot);
}

void ButtonItem::SetButtonText(const QString& text)
{
    m_text = text;
    update();
}

void ButtonItem::StartHoverZoom()
{
    if (m_zooming) {
        StopAutoZoom();
    }
    StartAutoZoom(QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), 1000, 1);
    AddZoomValueAt(0.7, QRectF(-0.05, -0.05, 1.1, 1.1));
    m_zooming = true;
}

void ButtonItem::OnFinishedZoomSlot()
{
    m_zooming = false;
}

QRectF ButtonItem::boundingRect() const
{
    return GraphicsAutoZoomScaleItem::boundingRect();
}

void ButtonItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF rect = boundingRect();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    DrawStretched(painter, rect, m_picture);
    painter->setPen(QColor(136, 85, 40));
    painter->setFont(m_font);
    painter->drawText(rect, Qt::AlignCenter, m_text);
}

void ButtonItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    emit OnClickItemButton();
    GraphicsAutoZoomScaleItem::mousePressEvent(event);
}

void ButtonItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    GraphicsAutoZoomScaleItem::mouseReleaseEvent(event);
}

void ButtonItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    GraphicsAutoZoomScaleItem::hoverEnterEvent(event);
    emit OnHoverItemButton();
}

// --- no-class banner ---

MyClassNoClassItem::MyClassNoClassItem(QGraphicsItem* parent)
    : QGraphicsObject(parent), m_background(Picture(QStringLiteral("/myclass/noclass_background.png")))
{
    m_banner = QPixmap(1000, 480);
    m_banner.fill(Qt::transparent);
    if (!m_background.isNull()) {
        QPainter painter(&m_banner);
        const NinePatch::Margins margins{100, 50, 100, 50};
        NinePatch::Paint(painter, m_background, NinePatch::SourceRects(m_background.size(), margins),
                         m_banner.size(), margins);
    }
}

QRectF MyClassNoClassItem::boundingRect() const
{
    return QRectF(0, 0, 1000, 480);
}

void MyClassNoClassItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->drawPixmap(0, 0, m_banner);
    painter->setPen(QColor(255, 255, 255));
    painter->setFont(CardFont(60));
    painter->drawText(boundingRect(), Qt::AlignCenter, tr("#NO_COURSE_CONTENT"));
}
