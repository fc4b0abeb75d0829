// The timetable carousel's scroll animation on the offscreen platform: 20
// lesson cards (one full page) at 1600 × 1000, each frame one step of the
// 200 ms move to the next card, painted at once; beside a bare graphics
// view of 20 plain pixmap items of the card's size, scaled and scrolled the
// same way, in turns (goal: the ratio of the median frames at most 1.3).
#include "StudentTimeTableScene.h"
#include "StudentTimetableCards.h"
#include "config/IniManager.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmap>
#include <QScrollBar>
#include <cstdio>

namespace {

constexpr int kCards = 20;
constexpr int kFramesPerMove = 12; // 200 ms at 60 frames a second
constexpr int kRuns = 21;

// The frames of moves from card 0 to card kCards - 1, one card at a time;
// the mean time of one frame in milliseconds.
double ScrollFrames(QGraphicsView& view, double viewScale)
{
    QScrollBar* bar = view.horizontalScrollBar();
    bar->setValue(0);
    QElapsedTimer timer;
    timer.start();
    int frames = 0;
    for (int card = 0; card + 1 < kCards; ++card) {
        const double from = card * StudentTimeTableScene::kViewWidth / 2 * viewScale;
        const double to = (card + 1) * StudentTimeTableScene::kViewWidth / 2 * viewScale;
        for (int step = 1; step <= kFramesPerMove; ++step) {
            bar->setValue(static_cast<int>(from + (to - from) * step / kFramesPerMove));
            view.viewport()->repaint();
            ++frames;
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (StudentTimetablePictures::GetInstance()->CardBackground().isNull()) {
        std::fprintf(stderr, "no timetable pictures under %s: build student_timetable_pictures\n",
                     qPrintable(IniManager::GetImageResFolderPath()));
        return 2;
    }

    QWidget carouselPage;
    carouselPage.resize(1600, 1000);
    StudentTimeTableScene scene;
    StudentTimeTableView view(&scene, &carouselPage);
    scene.SetView(&view);
    view.setGeometry(0, 0, 1600, 1000);
    StudentClassList lessons;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < kCards; ++i) {
        auto info = QSharedPointer<StudentClassInfo>::create();
        info->appointId = i + 1;
        info->courseNameCn = QStringLiteral("第%1课").arg(i + 1);
        info->courseNameEn = QStringLiteral("Lesson %1").arg(i + 1);
        info->courseTypeName = QStringLiteral("1v1");
        info->teaName = QStringLiteral("teacher%1").arg(i + 1);
        info->startTime = now + 7200 + i * 86400;
        info->endTime = info->startTime + 1800;
        lessons.append(info);
    }
    scene.AddClassInfo(lessons, 1);
    carouselPage.show();
    QCoreApplication::processEvents();

    QGraphicsScene bareScene;
    QPixmap card(static_cast<int>(kCardWidth), static_cast<int>(kCardHeight));
    card.fill(QColor(255, 255, 255));
    for (int i = 0; i < kCards; ++i) {
        QGraphicsPixmapItem* item = bareScene.addPixmap(card);
        item->setPos(StudentTimeTableScene::kSlotWidth * (i + 1) - kCardWidth / 2, (1536 - kCardHeight) / 2);
        item->setTransformationMode(Qt::SmoothTransformation);
    }
    bareScene.setSceneRect(0, 0, scene.sceneRect().width(), 1536);
    QWidget barePage;
    barePage.resize(1600, 1000);
    QGraphicsView bare(&bareScene, &barePage);
    bare.setGeometry(0, 0, 1600, 1000);
    bare.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bare.scale(view.GetViewScale(), view.GetViewScale());
    barePage.show();
    QCoreApplication::processEvents();

    benchturns::Measure measure;
    measure.title = "timetable carousel frame beside a bare graphics view";
    measure.a = {"carousel frame", [&view] { return ScrollFrames(view, view.GetViewScale()); }};
    measure.b = {"bare view frame", [&bare, &view] { return ScrollFrames(bare, view.GetViewScale()); }};
    measure.goal = benchturns::AtMost(1.3);
    measure.rounds = kRuns;
    return benchturns::Run(measure);
}
