// The files compiled into the room's libraries carry no time of their own.
// A picture loaded from them (by a style sheet's url(), a QPixmap or an
// icon) keys the picture cache with its file's time; a stored time is turned
// into local time at every load, which reads the system's zone file again.
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QPixmap>
#include <QStringList>
#include <gtest/gtest.h>

TEST(CompiledInFiles, CarryNoTimeOfTheirOwn)
{
    QStringList timed;
    int files = 0;
    int pictures = 0;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // (Qt's own files come with Qt.)
        const QString top = path.section(QLatin1Char('/'), 1, 1);
        if (top == QLatin1String("qt-project.org") || top == QLatin1String("qgradient") ||
            top == QLatin1String("qpdf") || top == QLatin1String("qtwebchannel")) {
            continue;
        }
        ++files;
        if (path.endsWith(QLatin1String(".png"))) {
            ++pictures;
        }
        if (QFileInfo(path).lastModified().isValid()) {
            timed << path;
        }
    }
    EXPECT_GT(pictures, 50) << "the room's pictures are compiled in";
    EXPECT_TRUE(timed.isEmpty()) << timed.size() << " of " << files << " files have a time, the first "
                                 << timed.mid(0, 5).join(QLatin1Char(' ')).toStdString();
    // They load all the same.
    EXPECT_FALSE(QPixmap(QStringLiteral(":/timer/res/image/timer/timer.png")).isNull());
}
