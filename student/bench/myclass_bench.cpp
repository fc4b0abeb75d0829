// The my-classes row's scroll animation on the offscreen platform: 20
// history cards at 1600 × 1000, each frame one step of the view's 200 ms
// move of half a window, painted at once; beside a bare graphics view of the
// same cards as plain pixmap items (each card drawn once into a picture),
// scaled and scrolled the same way, alternating in one run. Prints the
// median frame time of both and their ratio (target: at most 1.3).
// TAVLO_BENCH_RUNS sets the number of runs.
#include "myclass/MyClassGraphicsScene.h"
#include "myclass/MyClassItems.h"
#include "myclass/MyClassWidget.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCards = 20;
constexpr int kFramesPerMove = 12; // 200 ms at 60 frames a second
constexpr int kRuns = 15;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Half-window moves from the start to the row's end, each through its
// animation's frames; the mean time of one frame in milliseconds.
double ScrollFrames(QGraphicsView& view, QPropertyAnimation* animation)
{
    QScrollBar* bar = view.horizontalScrollBar();
    bar->setValue(0);
    QElapsedTimer timer;
    timer.start();
    int frames = 0;
    while (bar->value() < bar->maximum()) {
        const int from = bar->value();
        const int to = std::min(bar->maximum(), from + view.width() / 2);
        animation->stop();
        animation->setStartValue(from);
        animation->setEndValue(to);
        for (int step = 1; step <= kFramesPerMove; ++step) {
            animation->setCurrentTime(animation->duration() * step / kFramesPerMove);
            view.viewport()->repaint();
            ++frames;
        }
        bar->setValue(to);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / std::max(frames, 1);
}

// A card with its children as one picture.
QPixmap CardPicture(MyClassGraphicsItem* card)
{
    const QRectF bounds = card->mapRectToScene(card->childrenBoundingRect() | card->boundingRect());
    QPixmap picture(bounds.size().toSize());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    card->scene()->render(&painter, QRectF(picture.rect()), bounds);
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIsSet("TAVLO_BENCH_RUNS")
                         ? qEnvironmentVariableIntValue("TAVLO_BENCH_RUNS")
                         : kRuns;

    QWidget page;
    page.resize(1600, 1000);
    MyClassGraphicsScene scene;
    MyClassGraphicsView view(&scene, &page);
    scene.SetView(&view);
    view.setGeometry(0, 0, 1600, 1000);
    const double scale = 1000.0 / MyClassGraphicsScene::kHeight;
    view.scale(scale, scale);
    StudentClassList lessons;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const char* const types[] = {"公开课", "精品直播课", "聪明家长必修课", "1v1"};
    for (int i = 0; i < kCards; ++i) {
        auto info = QSharedPointer<StudentClassInfo>::create();
        info->appointId = i + 1;
        info->courseNameCn = QStringLiteral("第%1课 Lesson %1").arg(i + 1);
        info->courseTypeName = QString::fromUtf8(types[i % 4]);
        info->courseType = i % 4;
        info->teaName = QStringLiteral("teacher%1").arg(i + 1);
        info->absent = i % 5 == 0 ? QStringLiteral("缺席") : QString();
        info->startTime = now - (i + 1) * 86400;
        info->endTime = info->startTime + 1800;
        lessons.append(info);
    }
    scene.OnFinishedLoadMyClassInfoSlot(true, QString(), lessons, 1);
    page.show();
    QCoreApplication::processEvents();

    QGraphicsScene bareScene;
    for (MyClassGraphicsItem* card : scene.Cards()) {
        const QRectF bounds = card->mapRectToScene(card->childrenBoundingRect() | card->boundingRect());
        QGraphicsPixmapItem* item = bareScene.addPixmap(CardPicture(card));
        item->setPos(bounds.topLeft());
        item->setTransformationMode(Qt::SmoothTransformation);
    }
    bareScene.setSceneRect(scene.sceneRect());
    QWidget barePage;
    barePage.resize(1600, 1000);
    QGraphicsView bare(&bareScene, &barePage);
    bare.setGeometry(0, 0, 1600, 1000);
    bare.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bare.scale(scale, scale);
    QPropertyAnimation bareAnimation(bare.horizontalScrollBar(), "value");
    bareAnimation.setDuration(200);
    barePage.show();
    QCoreApplication::processEvents();

    std::vector<double> row;
    std::vector<double> plain;
    for (int run = 0; run < runs; ++run) {
        row.push_back(ScrollFrames(view, view.ScrollAnimation()));
        plain.push_back(ScrollFrames(bare, &bareAnimation));
    }
    const double a = Median(row);
    const double b = Median(plain);
    std::printf("my-classes row frame %.3f ms, plain pixmap view frame %.3f ms, %d runs\n", a, b, runs);
    return benchturns::Judge("my-classes row / plain pixmap view frame", b > 0 ? a / b : -1,
                             benchturns::AtMost(1.3));
}
