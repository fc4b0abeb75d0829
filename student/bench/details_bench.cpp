// The class details scene on the offscreen platform at 1600 × 1000: ten
// columns with their animations running, the lights and the windmill, each
// frame one step of the animations and a full repaint; beside a bare scene
// of the same pictures as still pixmap items, in the same run. Prints the
// median frame time of both and their ratio (target: at most 1.5).
// TAVLO_BENCH_RUNS sets the number of runs.
#include "details/ClassDetailsItems.h"
#include "details/ClassDetailsScene.h"
#include "testsupport/Turns.h"
#include "timetable/StudentClock.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 120;
constexpr int kRuns = 9;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The mean time of one frame in milliseconds: the event loop runs the
// animations' step, then the view paints.
double Frames(QGraphicsView& view)
{
    QElapsedTimer timer;
    timer.start();
    for (int frame = 0; frame < kFrames; ++frame) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
        view.viewport()->repaint();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / kFrames;
}

void Fit(QGraphicsView& view)
{
    view.setGeometry(0, 0, 1600, 1000);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const double scale = qMin(1600 / 2458.0, 1000 / 1536.0);
    view.scale(scale, scale);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIsSet("TAVLO_BENCH_RUNS")
                         ? qEnvironmentVariableIntValue("TAVLO_BENCH_RUNS")
                         : kRuns;

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto info = QSharedPointer<StudentClassInfo>::create();
    info->appointId = 1;
    info->startTime = now - 7200;
    info->endTime = now - 5400;
    auto detail = QSharedPointer<QZCourseDetail>::create();
    const int types[10] = {3, 2, 4, 5, 6, 2, 2, 5, 6, 7};
    for (int i = 0; i < 10; ++i) {
        auto node = QSharedPointer<QZCourseDetailNode>::create();
        node->index = i + 1;
        node->type = types[i];
        node->status = i % 2 == 0 ? 1 : 2;
        node->name = QStringLiteral("Task %1").arg(i + 1);
        node->awardNum = 3;
        detail->nodeList.append(node);
    }
    ClassDetailsGraphicsScene scene(info, nullptr);
    QGraphicsView view(&scene);
    scene.SetView(&view);
    scene.SetCourseDetail(detail);
    for (ClassDetailsGraphicsItem* item : scene.Items()) {
        item->StartAnimationIfUnlocked();
    }
    scene.StartDecorations();
    Fit(view);
    view.show();

    // The same pictures, still: every item painted once into a pixmap.
    QGraphicsScene bareScene;
    bareScene.setSceneRect(scene.sceneRect());
    bareScene.addPixmap(ClassDetailsPixmapCache::GetInstance()->Get(ClassDetailsPixmapCache::BackImage));
    QStyleOptionGraphicsItem option;
    for (QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
        const QRectF bounds = item->boundingRect();
        if (!item->isVisible() || bounds.isEmpty()) {
            continue;
        }
        QPixmap picture(bounds.size().toSize());
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.translate(-bounds.topLeft());
            option.exposedRect = bounds;
            item->paint(&painter, &option, nullptr);
        }
        // Items that draw nothing of their own (groups) have no still copy.
        const QImage pixels = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        bool drawn = false;
        for (int y = 0; y < pixels.height() && !drawn; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width() && !drawn; ++x) {
                drawn = qAlpha(line[x]) != 0;
            }
        }
        if (drawn) {
            bareScene.addPixmap(picture)->setPos(item->mapToScene(bounds.topLeft()));
        }
    }
    QGraphicsView bare(&bareScene);
    Fit(bare);
    bare.show();
    QCoreApplication::processEvents();

    std::vector<double> animated;
    std::vector<double> still;
    for (int run = 0; run < runs; ++run) {
        animated.push_back(Frames(view));
        still.push_back(Frames(bare));
    }
    const double a = Median(animated);
    const double b = Median(still);
    std::printf("details scene frame %.3f ms, still pictures frame %.3f ms, %d runs\n", a, b, runs);
    return benchturns::Judge("details scene / still pictures frame", b > 0 ? a / b : -1,
                             benchturns::AtMost(1.5));
}
