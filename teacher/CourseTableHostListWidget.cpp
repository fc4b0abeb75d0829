#include "CourseTableHostListWidget.h"

#include "config/HostTable.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <atomic>

namespace {
std::atomic<int> g_lastIndex{0};
} // namespace

QString CourseTableHostListWidget::DefaultMainHost()
{
    // "host[:port]", the form of the list's hosts.
    return HostTable::Read(HostKey::MainWebHost);
}

void CourseTableHostListWidget::ResetLastIndexForTests()
{
    g_lastIndex = 0;
}

CourseTableHostListWidget::CourseTableHostListWidget(QWidget* parent)
    : TemplateQZDialog(true, parent, false), cur_host_(DefaultMainHost())
{
    QString style;
    Tools::ReadFile(QStringLiteral(":/qss/res/qss/theme.qss"), style);
    style += QStringLiteral("QWidget#CourseTableHostListWidget{background-color:#ffffff;}"
                            "QLabel#label{color:#1d2b3a;}");
    setStyleSheet(style);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("CourseTableHostListWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(320, 200);
    setMaximumSize(400, 200);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setContentsMargins(20, 0, 20, 2);
    auto* row4 = new QHBoxLayout();
    row4->setObjectName(QStringLiteral("horizontalLayout_4"));
    row4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    close_btn_ = new QPushButton(this);
    close_btn_->setObjectName(QStringLiteral("close_btn"));
    close_btn_->setFixedSize(24, 24);
    close_btn_->setStyleSheet(
        QStringLiteral("QPushButton#close_btn{border-image: "
                       "url(:/book_a_lesson/res/image/bookalesson/book_a_lesson_close.png);"
                       "background: transparent; border: none;}"));
    row4->addWidget(close_btn_);
    vertical->addLayout(row4);
    auto* row3 = new QHBoxLayout();
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    label_ = new QLabel(QStringLiteral("TextLabel"), this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextFormat(Qt::PlainText);
    row3->addWidget(label_);
    vertical->addLayout(row3);
    auto* row2 = new QHBoxLayout();
    row2->setObjectName(QStringLiteral("horizontalLayout_2"));
    host_list_comboBox_ = new QComboBox(this);
    host_list_comboBox_->setObjectName(QStringLiteral("host_list_comboBox"));
    host_list_comboBox_->setMinimumHeight(40);
    row2->addWidget(host_list_comboBox_);
    vertical->addLayout(row2);
    vertical->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* row1 = new QHBoxLayout();
    row1->setObjectName(QStringLiteral("horizontalLayout"));
    row1->setSpacing(0);
    pushButton_ = new QPushButton(QStringLiteral("OK"), this);
    pushButton_->setObjectName(QStringLiteral("pushButton"));
    pushButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row1->addWidget(pushButton_);
    vertical->addLayout(row1);
    QMetaObject::connectSlotsByName(this);

    label_->setWordWrap(true);
    label_->setText(tr("#SwitchSite_Tip"));
    const QVector<MainHostInfo> hosts = DataProvider::GetInstance()->GetCourseTableHostList();
    for (const MainHostInfo& entry : hosts) {
        host_list_comboBox_->addItem(QStringLiteral("%1  %2ms").arg(entry.name).arg(entry.delay));
    }
    if (!hosts.isEmpty()) {
        // An index beyond a shrunk list selects nothing.
        const int last = g_lastIndex.load();
        host_list_comboBox_->setCurrentIndex(last < hosts.size() ? last : -1);
    }
    connect(close_btn_, &QPushButton::clicked, this, [this]() { closeQZDialog(); });
}

CourseTableHostListWidget::~CourseTableHostListWidget() = default;

void CourseTableHostListWidget::on_pushButton_clicked()
{
    const int index = host_list_comboBox_->currentIndex();
    const QVector<MainHostInfo> hosts = DataProvider::GetInstance()->GetCourseTableHostList();
    if (index < 0 || index >= hosts.size()) {
        return;
    }
    const MainHostInfo entry = hosts.at(index);
    QZ_LOG(LogLevel::Plain, QStringLiteral("host:%1,cur_host_:%2").arg(entry.host, cur_host_));
    g_lastIndex = index;
    if (entry.host == cur_host_) {
        emit emitChangeCourseTableHost(false, cur_host_);
    } else {
        cur_host_ = entry.host;
        emit emitChangeCourseTableHost(true, cur_host_);
    }
    closeQZDialog();
}
