/*
 * Paints a class's details over a banner laid out for 1602 by 343 units and keeps its two pictures
 * as files on disk. SetCourseDetail is the way in: it stores the record, decides whether the book
 * button shows, and for each picture either loads the local file or starts a download.
 * OnDownloadResponse later moves the finished file into place and loads it if the widget still
 * wants that path. m_coverPicPath and m_teacherPicPath tie the two halves together, so they are
 * set before a download begins. paintEvent reads only what these methods left in the members,
 * while resizeEvent places the button, which is a child widget and not painted here.
 */
#include "ClassDetailsInfoWidget.h"

#include "ClassDetailsItems.h"
#include "http/DownloadManager.h"
#include "log/LogManager.h"
#include "timetable/StudentClock.h"
#include "timetable/StudentTimetableCards.h"
#include "widgets/AnimatedButtons.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

namespace {

// Takes QDate::dayOfWeek(), where Monday is 1 and Sunday is 7. The default branch therefore serves
// Sunday, and also the 0 that Qt gives for an invalid date.
QString WeekdayKey(int day)
{
    switch (day) {
    case 1:
        return ClassDetailsInfoWidget::tr("MONDAY_NAME");
    case 2:
        return ClassDetailsInfoWidget::tr("TUESDAY_NAME");
    case 3:
        return ClassDetailsInfoWidget::tr("WEDNESDAT_NAME");
    case 4:
        return ClassDetailsInfoWidget::tr("THURSDAY_NAME");
    case 5:
        return ClassDetailsInfoWidget::tr("FRIDAY_NAME");
    case 6:
        return ClassDetailsInfoWidget::tr("SATURDAY_NAME");
    default:
        return ClassDetailsInfoWidget::tr("SUNDAY_NAME");
    }
}

} // namespace

ClassDetailsInfoWidget::ClassDetailsInfoWidget(QSharedPointer<StudentClassInfo> classInfo, QWidget* parent)
    : QWidget(parent), m_classInfo(std::move(classInfo))
{
    setObjectName(QStringLiteral("ClassDetailsInfoWidget"));
    m_backgroundPixmap.load(classdetails::ImagePath(QStringLiteral("/stuclassdeatails/course_info.png")));
    m_lookBookButton = new ImageAutoZoomButton(
        classdetails::ImagePath(QStringLiteral("/stuclassdeatails/background.png")), 300, this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    m_lookBookButton->SetTextInfo(font, QColor(255, 255, 255, 255), QRectF(0, 0, 1, 1));
    m_lookBookButton->setText(tr("#LOOK_COURSE_BOOK"));
    // Stays hidden until SetCourseDetail finds a course with at least one book.
    m_lookBookButton->hide();
    connect(m_lookBookButton, &QPushButton::clicked, this, &ClassDetailsInfoWidget::OnLookCourseBook);
    m_teacherForePixmap.load(
        classdetails::ImagePath(QStringLiteral("/stuclassdeatails/teacher_fore_image.png")));
    m_coverForePixmap.load(
        classdetails::ImagePath(QStringLiteral("/stuclassdeatails/course_cover_fore_image.png")));
}

ClassDetailsInfoWidget::~ClassDetailsInfoWidget() = default;

// A null detail is stored as well: paintEvent then stops after the background, and the button and
// the loaded pictures keep the state they had.
void ClassDetailsInfoWidget::SetCourseDetail(QSharedPointer<QZCourseDetail> detail)
{
    m_courseDetail = detail;
    if (detail.isNull()) {
        update();
        return;
    }
    bool showBook = false;
    if (detail->course) {
        const int style = static_cast<int>(detail->course->GetCourseStyle());
        // Only these two course styles offer the button, and only with a non-empty member list.
        // For any other style the list is not even asked for.
        if (style == 0 || style == 26) {
            const auto* books = detail->course->GetMemberList();
            showBook = books != nullptr && !books->isEmpty();
        }
    }
    m_lookBookButton->setVisible(showBook);
    // FetchPicture fills the path member whatever it returns. True means the file can be loaded
    // now; after false the pixmap is loaded by OnDownloadResponse, if a download was started at
    // all.
    if (FetchPicture(detail->courseCover, kCover, m_coverPicPath)) {
        m_coverPixmap.load(m_coverPicPath);
    }
    if (FetchPicture(detail->teachPic, kTeacher, m_teacherPicPath)) {
        m_teacherPixmap.load(m_teacherPicPath);
    }
    update();
}

// Puts the picture's file name under the course folder with the prefix in front: a name of "a.png"
// ends as "details_a.png" there. An empty result tells FetchPicture that there is nothing to load
// or download.
QString ClassDetailsInfoWidget::PicturePath(const QString& url)
{
    const QString name = StudentGraphicsCard::PictureFileName(url);
    if (name.isEmpty()) {
        return QString();
    }
    return QDir(StudentGraphicsCard::CourseFolder()).filePath(QStringLiteral("details_") + name);
}

// Returns true only when the file is already on disk. False covers two cases: the address gives no
// file name, or a download has just been started. localPath is an output and is overwritten in
// each case.
bool ClassDetailsInfoWidget::FetchPicture(const QString& url, unsigned long id, QString& localPath)
{
    // mkpath creates missing parent folders and also succeeds when the folder exists, so it can
    // run on each call.
    QDir().mkpath(StudentGraphicsCard::CourseFolder());
    localPath = PicturePath(url);
    if (localPath.isEmpty()) {
        return false;
    }
    // An existing file is taken as it is, with no look at whether the address now serves something
    // newer. This relies on the final name being given to complete downloads only.
    if (QFileInfo::exists(localPath)) {
        return true;
    }
    // Into a working file, renamed only once the download succeeded.
    DownloadManager::GetInstance()->DownloadToFile(url, localPath + QStringLiteral(".part"), 10000, id, this,
                                                   QVariant(localPath), false);
    return false;
}

void ClassDetailsInfoWidget::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                                QVariant var_task_data)
{
    // Replies with other ids are dropped before any file is touched, so a foreign download is
    // neither renamed nor deleted here.
    if (ul_task_id != kCover && ul_task_id != kTeacher) {
        return;
    }
    // The final path travels with the task, so the file is stored under the right name even if
    // SetCourseDetail has changed the members since.
    const QString target = var_task_data.toString();
    if (!res || target.isEmpty()) {
        QFile::remove(qs_path);
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] picture download %1 failed").arg(ul_task_id));
        return;
    }
    // QFile::rename does not overwrite, so a file already at the target has to go first or the
    // rename would fail.
    QFile::remove(target);
    if (!QFile::rename(qs_path, target)) {
        // After a failed rename neither file is kept, so the next SetCourseDetail with this
        // address starts a new download.
        QFile::remove(qs_path);
        return;
    }
    // The file the members name now: a newer detail may have moved on.
    if (ul_task_id == kCover && target == m_coverPicPath) {
        m_coverPixmap.load(m_coverPicPath);
    } else if (ul_task_id == kTeacher && target == m_teacherPicPath) {
        m_teacherPixmap.load(m_teacherPicPath);
    }
    update();
}

// Both times are seconds since the epoch, shown in local time. Only the start decides between the
// "today" text and the full date, and the end contributes just its hour and minute.
QString ClassDetailsInfoWidget::FormatClassTime(qint64 startTime, qint64 endTime)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(studentclock::Now());
    const QDateTime start = QDateTime::fromSecsSinceEpoch(startTime);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(endTime);
    QString text;
    // Calendar dates are compared, not elapsed time: at 00:05 a class that began at 23:50 is
    // ten-odd minutes old but already gets the full date.
    if (start.date() != now.date()) {
        text = start.toString(QStringLiteral("MM")) + tr("#MONTH_NAME") +
               start.toString(QStringLiteral("dd")) + tr("#DAY_NAME") + QLatin1Char(' ') +
               WeekdayKey(start.date().dayOfWeek());
    } else {
        text = tr("#TODAY_NAME");
    }
    return text + QStringLiteral(" %1-%2").arg(start.toString(QStringLiteral("hh:mm")),
                                               end.toString(QStringLiteral("hh:mm")));
}

void ClassDetailsInfoWidget::paintEvent(QPaintEvent*)
{
    // An empty widget would give a scale factor of zero below, so nothing is painted.
    if (width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_backgroundPixmap.isNull()) {
        // Drawn before the scale is set, so the background stretches over the whole widget
        // whatever its proportions.
        painter.drawPixmap(rect(), m_backgroundPixmap);
    }
    // From here on coordinates are in 1602 by 343 units. The smaller ratio wins so that the
    // content fits both ways: a widget of 801 by 343 gives min(0.5, 1.0) = 0.5, and x = 1423 lands
    // at 711.5.
    const double s = qMin(width() / 1602.0, height() / 343.0);
    painter.scale(s, s);
    if (!m_courseDetail || !m_classInfo) {
        return;
    }
    if (!m_teacherPixmap.isNull()) {
        painter.drawPixmap(QRectF(1423, 115, 72, 72), m_teacherPixmap, QRectF(m_teacherPixmap.rect()));
        // Laid over the photo in the same rectangle, so it must come second. It is skipped along
        // with the photo while none is loaded.
        painter.drawPixmap(QRectF(1423, 115, 72, 72), m_teacherForePixmap,
                           QRectF(m_teacherForePixmap.rect()));
    }
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(36);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 255));
    const QFontMetrics metrics(font);
    const QRectF nameRect(1331, 199, 257, 50);
    // The metrics come from the unscaled 36 pixel font and are compared with a width in layout
    // units. Both are scaled alike by the painter, so the cut is right at any widget size.
    painter.drawText(
        nameRect, Qt::AlignCenter,
        metrics.elidedText(m_courseDetail->teachName, Qt::ElideRight, static_cast<int>(nameRect.width())));
    if (!m_coverPixmap.isNull()) {
        painter.drawPixmap(QRectF(48, 78, 272, 204), m_coverPixmap, QRectF(m_coverPixmap.rect()));
        painter.drawPixmap(QRectF(48, 78, 272, 204), m_coverForePixmap, QRectF(m_coverForePixmap.rect()));
    }
    // With a type name the title reads "type - name"; without one the separator is left out too.
    const QString title =
        m_courseDetail->courseTypeName.isEmpty()
            ? m_courseDetail->courseName
            : m_courseDetail->courseTypeName + QStringLiteral(" - ") + m_courseDetail->courseName;
    // The title wraps onto further lines, unlike the name and time, which are shortened with an
    // ellipsis.
    painter.drawText(QRectF(356, 98, 636, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    const QRectF timeRect(356, 210, 650, 50);
    painter.drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(FormatClassTime(m_courseDetail->startTime, m_courseDetail->endTime),
                                        Qt::ElideRight, static_cast<int>(timeRect.width())));
    painter.drawLine(QPointF(1332, 99), QPointF(1332, 259));
}

void ClassDetailsInfoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_lookBookButton == nullptr) {
        return;
    }
    // Fractions of the widget size that match the painted layout: at 1602 by 343 they give a
    // button of about 252 by 102 centred at (1166, 179). The second size passed on is a tenth
    // larger around the same centre.
    const QSizeF normal(0.1573 * width(), 0.297376 * height());
    m_lookBookButton->SetCenterPointSize(normal, normal * 1.1,
                                         QPointF(0.72784 * width(), 0.521865 * height()));
}

// Checks the detail and the books again, because the slot is public and can run without the button
// having been shown for the current record.
void ClassDetailsInfoWidget::OnLookCourseBook()
{
    if (!m_courseDetail || !m_courseDetail->course) {
        return;
    }
    const auto* books = m_courseDetail->course->GetMemberList();
    if (books == nullptr || books->isEmpty()) {
        classdetails::Toast(tr("#LOOK_BOOK_FAIL"));
        return;
    }
    // Only the first book is opened. The display options are appended to its address here, so
    // receivers of the signal get one complete string.
    emit SignalLookBookCourse(books->first().first + QStringLiteral("#scrollbars=0&toolbar=0&statusbar=0"));
}
