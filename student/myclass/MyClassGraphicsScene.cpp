#include "MyClassGraphicsScene.h"

#include "MyClassItems.h"
#include "MyClassWidget.h"
#include "config/IniManager.h"
#include "student/MainUIStudentBridge.h"
#include "widgets/NinePatch.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

const int kHideMs = 1500;
const int kToastMs = 3000;

} // namespace

MyClassGraphicsScene::MyClassGraphicsScene(QObject* parent) : QGraphicsScene(parent)
{
    m_title.load(IniManager::GetImageResFolderPath() + QStringLiteral("/myclass/my_class.png"));
    setSceneRect(0, 0, m_width, kHeight);
}

MyClassGraphicsScene::~MyClassGraphicsScene()
{
    // The cards go with the scene's items; the task is a child.
    m_cards.clear();
    m_noClassCard = nullptr;
}

void MyClassGraphicsScene::ReloadFirstPage()
{
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    qDeleteAll(m_cards);
    m_cards.clear();
    RemoveNoClassCard();
    for (QGraphicsItem* item : items()) {
        if (item->parentItem() == nullptr) {
            removeItem(item);
            delete item;
        }
    }
    if (m_task == nullptr) {
        // A child: no reply reaches a task released before its scene.
        m_task = new MyClassRequestTask(this);
        connect(m_task, &MyClassRequestTask::FinishedGetMyClassInfoSignal, this,
                &MyClassGraphicsScene::OnFinishedLoadMyClassInfoSlot);
        connect(m_task, &MyClassRequestTask::FinishedGetLessonTypeSignal, this,
                &MyClassGraphicsScene::OnFinishedLoadLessonTypeInfoSlot);
    }
    m_requesting = true;
    m_requestedPage = 1;
    m_task->RequestMyClassInfo(1);
}

void MyClassGraphicsScene::SlotRequestNextPage()
{
    // Two presses before the reply would add the same page twice.
    if (m_task == nullptr || m_requesting) {
        return;
    }
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    m_requesting = true;
    m_requestedPage = m_currentPage + 1;
    m_task->RequestMyClassInfo(m_requestedPage);
}

void MyClassGraphicsScene::RemoveNoClassCard()
{
    if (m_noClassCard != nullptr) {
        removeItem(m_noClassCard);
        delete m_noClassCard;
        m_noClassCard = nullptr;
    }
}

void MyClassGraphicsScene::OnFinishedLoadMyClassInfoSlot(bool success, QString message,
                                                         QList<QSharedPointer<StudentClassInfo>> data,
                                                         int page)
{
    MainUIStudentBridge::GetInstance()->HideLoadingStatus(kHideMs);
    m_requesting = false;
    m_currentPage = page;
    double x = m_cards.isEmpty() ? kFirstX : m_width;
    for (const QSharedPointer<StudentClassInfo>& info : data) {
        MyClassGraphicsItem* card = MyClassGraphicsItem::CreateCourseCard(info);
        connect(card, &MyClassGraphicsItem::SignalCoursePlayBack, this,
                &MyClassGraphicsScene::SignalCoursePlayBack);
        card->SetCourseType(info);
        m_cards.append(card);
        card->setPos(x, kRowY);
        addItem(card);
        x += kStep;
    }
    if (m_cards.isEmpty()) {
        // Nothing to list: a first page that was empty or failed.
        if (m_noClassCard == nullptr) {
            m_noClassCard = MyClassGraphicsItem::CreateNoClassCard();
            m_noClassCard->setPos(729, 528);
            addItem(m_noClassCard);
        }
        if (m_view != nullptr) {
            m_view->SetMoveButtonsVisible(false);
        }
    } else {
        RemoveNoClassCard();
        if (!success && m_requestedPage > 1) {
            // A later page that failed keeps the row; the next press asks again.
            MainUIStudentBridge::GetInstance()->ShowToastMessage(message, kToastMs);
        }
    }
    SetWidth(qMax(x, kMinWidth));
    FilterByCourseType(m_currentCourseType);
}

void MyClassGraphicsScene::OnFinishedLoadLessonTypeInfoSlot(bool, QString, LessonTypeList data)
{
    for (const LessonType& type : data) {
        const bool known = std::any_of(m_lessonTypes.begin(), m_lessonTypes.end(),
                                       [&type](const LessonType& t) { return t.name == type.name; });
        if (!known) {
            m_lessonTypes.append(type);
        }
    }
}

void MyClassGraphicsScene::FilterByCourseType(long course_type)
{
    if (m_cards.isEmpty()) {
        return;
    }
    m_currentCourseType = course_type;
    double x = kFirstX;
    for (MyClassGraphicsItem* card : m_cards) {
        const bool shown = course_type == -1 || card->GetCourseType() == course_type;
        card->setVisible(shown);
        if (shown) {
            card->setPos(x, kRowY);
            x += kStep;
        }
    }
    SetWidth(qMax(x, kMinWidth));
}

void MyClassGraphicsScene::SetWidth(double width)
{
    m_width = width;
    setSceneRect(0, 0, m_width, kHeight);
}

void MyClassGraphicsScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    const int rx = static_cast<int>(rect.x());
    const int w = static_cast<int>(rect.width());
    const int h = static_cast<int>(rect.height());
    const int pw = static_cast<int>(0.28071 * w);
    const QRect plate(static_cast<int>(rx + w / 2 - 0.28071 * w / 2), static_cast<int>(0.02148 * h), pw,
                      static_cast<int>(0.0691585227 * w));
    if (plate.isEmpty()) {
        return;
    }
    if (!m_title.isNull()) {
        if (m_plate.size() != plate.size()) {
            m_plate = QPixmap(plate.size());
            m_plate.fill(Qt::transparent);
            QPainter parts(&m_plate);
            const NinePatch::Margins margins{100, 70, 100, 70};
            NinePatch::Paint(parts, m_title, NinePatch::SourceRects(m_title.size(), margins), plate.size(),
                             margins);
        }
        painter->drawPixmap(plate.topLeft(), m_plate);
    }
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(42);
    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255));
    painter->drawText(plate, Qt::AlignCenter,
                      QFontMetrics(font).elidedText(tr("#MY_CLASS_TEXT"), Qt::ElideRight, plate.width()));
}
