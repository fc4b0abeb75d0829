#pragma once

#include "student/ClassDetailRecords.h"

#include <QPixmap>
#include <QSharedPointer>
#include <QVariant>
#include <QWidget>

class ImageAutoZoomButton;

// The banner of the class details page: cover, title, time, the teacher's
// photo and name, and the textbook button. Pictures are fetched once into
// the per-user course folder and read from there afterwards.
//
// Threads: GUI thread.
class ClassDetailsInfoWidget : public QWidget
{
    Q_OBJECT
public:
    enum DownloadId : unsigned long
    {
        kCover = 4,
        kTeacher = 5,
    };

    ClassDetailsInfoWidget(QSharedPointer<StudentClassInfo> classInfo, QWidget* parent);
    ~ClassDetailsInfoWidget() override;

    void SetCourseDetail(QSharedPointer<QZCourseDetail> detail);
    // "今天 19:00-19:25" or "03月07日 周五 19:00-19:25".
    static QString FormatClassTime(qint64 startTime, qint64 endTime);
    // The local file of a picture address ("details_" in front); empty for
    // an address that names no file.
    static QString PicturePath(const QString& url);

    ImageAutoZoomButton* LookBookButton() const { return m_lookBookButton; }
    QPixmap CoverPixmap() const { return m_coverPixmap; }
    QPixmap TeacherPixmap() const { return m_teacherPixmap; }
    QString CoverPath() const { return m_coverPicPath; }

signals:
    void SignalLookBookCourse(QString url);

public slots:
    void OnLookCourseBook();
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool FetchPicture(const QString& url, unsigned long id, QString& localPath);

    QPixmap m_backgroundPixmap;
    QPixmap m_teacherPixmap;
    QPixmap m_teacherForePixmap;
    QString m_teacherPicPath;
    QSharedPointer<QZCourseDetail> m_courseDetail;
    ImageAutoZoomButton* m_lookBookButton = nullptr;
    QString m_coverPicPath;
    QPixmap m_coverPixmap;
    QSharedPointer<StudentClassInfo> m_classInfo;
    QPixmap m_coverForePixmap;
};
