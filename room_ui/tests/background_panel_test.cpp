/*
 * Tests the virtual background panel: how a key maps to a picture folder, which tiles a role gets,
 * what a click saves and signals, and how missing, broken or refused pictures show. The fixture
 * paints its own pictures into a folder beside the test program and sets the key in the
 * DataProvider singleton before a panel is built. That key and the ini settings are shared by the
 * whole process, so the fixture sets them up again for each test. The last suite leaves the
 * fixture out and checks the installed pictures.
 */
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/LogLines.h"
#include "room_ui/VirtualBkSetting.h"
#include "widgets/SoundImageWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString Setting(const QString& key)
{
    QString value;
    IniManager::GetSubConfigIniValue(key, QStringLiteral("<none>"), value);
    return value;
}

// A picture folder of the program layout for a key of this test process.
class BackgroundPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that share a program folder apart. For process 1234
        // the key is "uitest1234_room" and the folder ends in BKImg/uitest1234/room.
        m_key = QStringLiteral("uitest%1_room").arg(QCoreApplication::applicationPid());
        m_folder = VirtualBkSetting::PictureFolder(m_key);
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The teacher's panel should show the no-background tile and the two .tea pictures, the
        // student's that tile and the one .stu picture; x.jpg belongs to neither. A failed save
        // only leaves Picture, but as a fatal failure it still makes gtest skip the test body.
        Picture(QStringLiteral("clean.png"), Qt::white);
        Picture(QStringLiteral("b_sea.tea"), Qt::blue);
        Picture(QStringLiteral("a_wood.tea"), Qt::darkYellow);
        Picture(QStringLiteral("desk.stu"), Qt::green);
        Picture(QStringLiteral("x.jpg"), Qt::red);
        DataProvider::GetInstance()->SetVirBkIniKey(m_key);
        // All tests of the process use the same key, so a path saved by an earlier one may still
        // be stored. Each test therefore starts with the effect switched off.
        IniManager::SetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"), QStringLiteral("0"));
    }
    void TearDown() override
    {
        // Takes the part before the first underscore, "uitest1234", so the parent folder goes
        // along with "room". An empty first part would name BKImg itself and remove the installed
        // pictures, so the key must begin with text.
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/BKImg/") + m_key.section('_', 0, 0))
            .removeRecursively();
        DataProvider::GetInstance()->SetVirBkIniKey(QString());
    }
    void Picture(const QString& name, Qt::GlobalColor colour)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        // The format is given outright because Qt cannot derive it from endings such as .tea;
        // x.jpg holds PNG data too.
        ASSERT_TRUE(image.save(m_folder + QLatin1Char('/') + name, "PNG"));
    }
    QString Path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    QString PictureKey() const { return QStringLiteral("/VideoEffect/") + m_key; }

    // The tests index this list, so they depend on the order of the panel's children: the
    // no-background tile first, then the pictures by name.
    static QList<BKImgLabel*> Tiles(VirtualBkSetting& panel) { return panel.findChildren<BKImgLabel*>(); }

    QString m_key;
    QString m_folder;
};

TEST(BackgroundFolderTest, KeyPartsAreFolderLevelsAndOnlyPlainNames)
{
    const QString bin = QCoreApplication::applicationDirPath();
    EXPECT_EQ(VirtualBkSetting::PictureFolder("a_b"), bin + "/BKImg/a/b");
    EXPECT_EQ(VirtualBkSetting::PictureFolder("a__b"), bin + "/BKImg/a//b");
    EXPECT_EQ(VirtualBkSetting::PictureFolder("_1v1"), bin + "/BKImg//1v1");
    LogLines log;
    // Refused are "." and ".." as parts, parts holding a slash or backslash, and keys with no text
    // in any part. "a_.._b" would otherwise climb out of folder a. Eight keys make eight log
    // lines.
    for (const char* key : {"..", "a_.._b", "a_._b", "a/b_c", "x_..\\y", "_", "__", ""}) {
        EXPECT_TRUE(VirtualBkSetting::PictureFolder(QString::fromLatin1(key)).isEmpty()) << key;
    }
    EXPECT_EQ(log.Count("refused virtual background key"), 8);
}

TEST_F(BackgroundPanelTest, RoleFiltersAndTheNoBackgroundTile)
{
    VirtualBkSetting teacher(BackgroundRole::Teacher);
    QList<BKImgLabel*> tiles = Tiles(teacher);
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_TRUE(tiles[0]->IsSelected()); // nothing saved: no background
    EXPECT_TRUE(tiles[1]->HasImage() && tiles[2]->HasImage());

    VirtualBkSetting student(BackgroundRole::Student);
    EXPECT_EQ(Tiles(student).size(), 2);
}

TEST_F(BackgroundPanelTest, ChooseAndUnchooseWriteTheSettingsAndSignal)
{
    VirtualBkSetting panel(BackgroundRole::Teacher);
    QSignalSpy changed(&panel, &VirtualBkSetting::sigChangeBackground);
    QList<BKImgLabel*> tiles = Tiles(panel);
    ASSERT_EQ(tiles.size(), 3);
    // Sorted by name: a_wood before b_sea.
    QTest::mouseClick(tiles[2], Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    // takeFirst also empties the spy, so each later count covers only the clicks since.
    EXPECT_EQ(changed.takeFirst().value(0).toString(), Path("b_sea.tea"));
    EXPECT_EQ(Setting("/VideoEffect/OpenVideoEffect"), "1");
    EXPECT_EQ(Setting(PictureKey()), Path("b_sea.tea"));
    EXPECT_FALSE(tiles[0]->IsSelected());

    // The chosen tile again: nothing.
    QTest::mouseClick(tiles[2], Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);

    QTest::mouseClick(tiles[0], Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().value(0).toString(), QString());
    EXPECT_EQ(Setting("/VideoEffect/OpenVideoEffect"), "0");
    // Choosing no background leaves the entry in place with an empty value.
    EXPECT_EQ(Setting(PictureKey()), "");
    EXPECT_FALSE(tiles[2]->IsSelected());
}

TEST_F(BackgroundPanelTest, TheSavedChoiceIsMarkedNextTime)
{
    {
        // The inner scope destroys the first panel, so the mark in the next one can only come from
        // the saved settings.
        VirtualBkSetting panel(BackgroundRole::Teacher);
        QTest::mouseClick(Tiles(panel)[1], Qt::LeftButton);
    }
    VirtualBkSetting again(BackgroundRole::Teacher);
    const QList<BKImgLabel*> tiles = Tiles(again);
    EXPECT_FALSE(tiles[0]->IsSelected());
    EXPECT_TRUE(tiles[1]->IsSelected());
    EXPECT_FALSE(tiles[2]->IsSelected());

    // A saved picture that is gone marks nothing.
    QFile::remove(Path("a_wood.tea"));
    VirtualBkSetting gone(BackgroundRole::Teacher);
    for (BKImgLabel* tile : Tiles(gone)) {
        // Not even the no-background tile is marked, unlike when nothing was saved.
        EXPECT_FALSE(tile->IsSelected());
    }
}

TEST_F(BackgroundPanelTest, APictureThatDoesNotLoadLeavesItsTileEmpty)
{
    QFile broken(Path("c_broken.tea"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    LogLines log;
    VirtualBkSetting panel(BackgroundRole::Teacher);
    const QList<BKImgLabel*> tiles = Tiles(panel);
    // The ending alone earns a file its tile, and "c_" sorts last, so the broken picture is tile 3
    // after the no-background tile and the two good ones.
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_FALSE(tiles[3]->HasImage());
    EXPECT_EQ(log.Count("picture not loaded: " + Path("c_broken.tea")), 1);
}

TEST_F(BackgroundPanelTest, ARefusedKeyListsNoPictures)
{
    // The ".." part makes PictureFolder return an empty path, which leaves just the no-background
    // tile.
    DataProvider::GetInstance()->SetVirBkIniKey(QStringLiteral(".._etc"));
    VirtualBkSetting panel(BackgroundRole::Teacher);
    EXPECT_EQ(Tiles(panel).size(), 1);
}

} // namespace

namespace {

// The pictures installed with the program, for the class kinds' keys.
TEST(BackgroundSamplesTest, EveryClassKindHasPicturesForBothRoles)
{
    for (const char* key : {"_1v1", "_oc", "_other"}) {
        DataProvider::GetInstance()->SetVirBkIniKey(QString::fromLatin1(key));
        VirtualBkSetting teacher(BackgroundRole::Teacher);
        VirtualBkSetting student(BackgroundRole::Student);
        const QList<BKImgLabel*> teacherTiles = teacher.findChildren<BKImgLabel*>();
        const QList<BKImgLabel*> studentTiles = student.findChildren<BKImgLabel*>();
        EXPECT_EQ(teacherTiles.size(), 3) << key;
        EXPECT_EQ(studentTiles.size(), 3) << key;
        for (BKImgLabel* tile : teacherTiles + studentTiles) {
            EXPECT_TRUE(tile->HasImage()) << key;
        }
    }
    // There is no fixture here to reset the key. The EXPECT checks above do not return early, so
    // this line is reached even when they fail.
    DataProvider::GetInstance()->SetVirBkIniKey(QString());
}

} // namespace
