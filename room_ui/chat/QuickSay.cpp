#include "room_ui/QuickSay.h"

#include "room_ui/ChatFrame.h"
#include "room_ui/RoomBridge.h"
#include "widgets/ImageColorButton.h"

#include <QFocusEvent>
#include <QListWidget>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The Chinese lines are sent after the two characters backslash and n,
// which the receiving pages turn into a line break.
const std::pair<const char*, const char*> kTeacherPhrases[] = {
    {"Can you hear me?", "Can you hear me? \\n系统自动翻译：能听见我说话么？"},
    {"Come on!You can do it!", "Come on!You can do it!\\n系统自动翻译：加油，你可以做到！"},
    {"Please read after me.", "Please read after me.\\n系统自动翻译：请跟我读。"},
};

const std::pair<const char*, const char*> kStudentPhrases[] = {
    {"你可以写下来吗？", "Could you write it down for me, please? "},
    {"你能帮我再解释一下吗？", "Could you explain this one more time, please?"},
    {"你能帮我吗？", "Can you help me with it, please?"},
    {"你能给我举个例子吗？", "May I have an example?"},
    {"你能重复一遍吗？", "Can you repeat it, please?"},
    {"怎么拼写？", "How do you spell it?"},
    {"我不明白。", "I don't understand."},
    {"这个什么意思？", "What does it mean?"},
    {"这用英语怎么说？", "What do you call it in English?"},
};

} // namespace

QuickSayWidget::QuickSayWidget(QString picture, int left, int arrowX, int arrowWidth, int top, int right,
                               int bottom, QWidget* parent)
    : ScaledImageBottomWidget(picture, left, arrowX, arrowWidth, top, right, bottom, parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 5, 1, 5);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listItems"));
    // Clicking a row must not take the focus from the popup, or it hides.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(QStringLiteral("QListWidget{border:none;font:12pt \"微软雅黑\";}"
                                         "QListWidget::item{background:rgb(255,255,255);}"
                                         "QListWidget::item:hover{background:rgb(233,245,255);}"));
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, &QuickSayWidget::slotItemClick);

    m_studentPhrases.clear();
    for (const auto& phrase : kStudentPhrases) {
        m_studentPhrases[QString::fromUtf8(phrase.first)] = QString::fromUtf8(phrase.second);
    }
    m_teacherPhrases.clear();
    for (const auto& phrase : kTeacherPhrases) {
        m_teacherPhrases[QString::fromUtf8(phrase.first)] = QString::fromUtf8(phrase.second);
    }
}

QuickSayWidget::~QuickSayWidget() = default;

void QuickSayWidget::SetIsTeacher(bool teacher)
{
    m_teacher = teacher;
    resize(180, teacher ? 105 : 285);
    m_list->clear();
    for (const auto& phrase : teacher ? m_teacherPhrases : m_studentPhrases) {
        auto* item = new QListWidgetItem(phrase.first);
        item->setSizeHint(QSize(m_list->width(), 30));
        m_list->insertItem(m_list->count(), item);
    }
}

void QuickSayWidget::slotItemClick(QListWidgetItem* item)
{
    const QString shown = item != nullptr ? item->text() : QString();
    const auto& phrases = m_teacher ? m_teacherPhrases : m_studentPhrases;
    const auto found = phrases.find(shown);
    const QString text = found != phrases.end() ? found->second : QString();
    if (!text.isEmpty()) {
        emit signalSay(text);
    }
    close();
}

void QuickSayWidget::focusOutEvent(QFocusEvent* event)
{
    hide();
    QWidget::focusOutEvent(event);
}

void QuickSayWidget::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    setFocus();
    QWidget::showEvent(event);
}

ViewQuickToSayBase::ViewQuickToSayBase(const RoomContext* context) : RoomViewDelegate(context)
{
    connect(this, &ViewQuickToSayBase::signalSendQuickSayText, RoomBridge::GetInstance(),
            &RoomBridge::signalSendChatText);
}

ViewQuickToSayBase::~ViewQuickToSayBase()
{
    delete m_popup;
}

void ViewQuickToSayBase::InitView()
{
    if (GetRoomWidget() == nullptr) {
        return;
    }
    m_button = qobject_cast<ImageColorButton*>(
        ChatToolFrame::FindControl(GetRoomWidget(), QStringLiteral("button_quick_to_say")));
    if (m_button == nullptr) {
        return;
    }
    m_button->setVisible(true);
    m_button->setFixedWidth(IsEnglishLang() ? 92 : 84);
    m_button->setText(IsTeacher() ? QObject::tr("#CLASS_TellStudent") : QObject::tr("#CLASS_TellTeacher"));
    // Configured but hidden: the room kind decides when to show it.
    m_button->setVisible(false);
}

void ViewQuickToSayBase::RegisterNotify()
{
    if (m_button != nullptr) {
        connect(m_button, &QPushButton::clicked, this, &ViewQuickToSayBase::slotQuickToSay);
    }
}

void ViewQuickToSayBase::slotQuickToSay()
{
    delete m_popup;
    auto* room = RoomWindowParent();
    m_popup = new QuickSayWidget(QStringLiteral(":/chat/res/image/chat/quicksay_bg.png"), 1, 136, 20, 1, 1, 8,
                                 room);
    connect(m_popup, &QuickSayWidget::signalSay, this, &ViewQuickToSayBase::signalSendQuickSayText);
    m_popup->SetIsTeacher(IsTeacher());
    if (m_button != nullptr) {
        QPoint point(m_button->geometry().right() - 10, m_button->geometry().top() - 1);
        if (QWidget* parent = m_button->parentWidget()) {
            point = parent->mapToGlobal(point);
            if (room != nullptr) {
                point = room->mapFromGlobal(point);
            }
        }
        m_popup->move(point.x() - m_popup->width(), point.y() - m_popup->height() - 5);
    }
    m_popup->show();
    InsertLog(CourseDataLogEvent(15), CourseDataLogAction(1), 0, CourseDataLogModule(1),
              CourseDataLogStatus(0), QString());
}

void ViewQuickToSayBase::UnInitView()
{
    delete m_popup;
    m_popup = nullptr;
}

ModelQuickToSayBase::~ModelQuickToSayBase() = default;
