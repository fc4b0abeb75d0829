/*
 * Builds a fixed-size strip whose background and head labels depend on the kind given to the
 * constructor. Heads start with placeholder pictures, which the setters replace once a picture
 * file is at hand. Kinds without a head leave its pointer null, and the setters then do nothing.
 */
#include "TeacherSubstituteStateWidget.h"

#include "log/LogManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kPictures = QStringLiteral(":/substitute/resources/substitute/");

} // namespace

TeacherSubstituteStateWidget::TeacherSubstituteStateWidget(int kind, QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(400, 153);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("widget_bk_"));
    layout->addWidget(background);
    const auto picture = [&](const char* name) {
        background->setStyleSheet(
            QStringLiteral("#widget_bk_{ border-image: url(%1%2); }").arg(kPictures, QLatin1String(name)));
    };
    // Kinds 0 and 4 show both teachers, kind 3 only the new one, and 1, 2, 5 and 6 a background
    // alone. An unknown kind gets neither picture nor heads.
    switch (kind) {
    case 0:
    case 4:
        picture("ShowTeaSubstituteSuccInfo.svg");
        m_origin = Head(QRect(76, 46, 74, 74), QStringLiteral("OriginalImage.svg"), QString());
        m_now = Head(QRect(213, 35, 110, 110), QStringLiteral("NowImage.svg"), QString());
        // Created last so that it lies on top: its square from (289, 121) overlaps the lower right
        // of the new teacher's head, which reaches to (323, 145).
        Head(QRect(289, 121, 26, 26), QStringLiteral("succ.svg"), QString());
        break;
    case 1:
    case 5:
    case 6:
        picture("ShowTeaSubstituteAutoFailInfo.svg");
        background->setFixedSize(400, 152);
        break;
    case 2:
        picture("ShowTeaSubstituteChooseInfo.svg");
        background->setFixedSize(400, 152);
        break;
    case 3:
        picture("ShowTeaSubstituteAgreeSuccInfo.svg");
        background->setFixedSize(400, 152);
        m_now = Head(QRect(135, 21, 130, 130), QStringLiteral("AgreeSucc.svg"), QString());
        break;
    default:
        break;
    }
}

// Half the width as radius turns the square into a circle: 74 gives 37, 110 gives 55 and 130 gives
// 65. The setters below pass these same numbers and must change with the sizes.
QLabel* TeacherSubstituteStateWidget::Head(const QRect& at, const QString& picture, const QString&)
{
    auto* head = new QLabel(this);
    head->setGeometry(at);
    head->setStyleSheet(QStringLiteral("border-image: url(%1%2); border-radius: %3px;")
                            .arg(kPictures, picture)
                            .arg(at.width() / 2));
    return head;
}

void TeacherSubstituteStateWidget::SetHead(QLabel* head, QString path, int radius, const char* logText)
{
    if (head == nullptr) {
        return;
    }
    // A backslash is an escape character in a style sheet, so a Windows path has to use slashes
    // inside url().
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString style = QStringLiteral("border-image: url(%1); border-radius: %2px;").arg(path).arg(radius);
    head->setStyleSheet(style);
    QZ_LOG(LogLevel::Info, QString::fromLatin1(logText).arg(style));
}

void TeacherSubstituteStateWidget::SetOriginImage(QString path)
{
    SetHead(m_origin, std::move(path), 37, "[original stylesheet]%1");
}

void TeacherSubstituteStateWidget::SetNowImage(QString path)
{
    SetHead(m_now, std::move(path), 55, "[now image stylesheet]%1");
}

// Sets the same label as SetNowImage, with the radius for the 130 pixel head of kind 3.
void TeacherSubstituteStateWidget::SetNowAgreeImage(QString path)
{
    SetHead(m_now, std::move(path), 65, "[agree now image stylesheet]%1");
}
