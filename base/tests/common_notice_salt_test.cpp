// The notice salt's file: whatever lies in its place, the program ends up
// with an owner-only salt of its own and never reads or writes through a
// link or a file others can read.
#include "common/NoticeSalt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Looks at the path itself with lstat, so a link left in place shows up as S_IFLNK and not as the
// type and mode of its target. The result holds the file type together with the permission bits: a
// plain owner-only file gives S_IFREG | 0600. A path where nothing lies gives 0.
unsigned ModeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & (S_IFMT | 07777) : 0;
}

// The file is closed before chmod, inside the condition chain, so the bytes are out of QFile's
// buffer first. The explicit chmod makes the mode exact whatever the umask is. The parent folder
// has to exist already.
bool Put(const QString& path, const QByteArray& bytes, unsigned mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && (file.close(), true) &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

TEST(NoticeSalt, EachPlaceEndsWithAnOwnerOnlySaltOfItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(Put(elsewhere, "AAAAAAAAAAAAAAAA\n", 0600));
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> place; // what lies there before
        bool kept;
    };
    // The kept row and the 0644 row hold the same text, so the mode alone decides between them. A
    // null place leaves even the config folder unmade, and ReadOrMake has to create it.
    const std::vector<Case> cases = {
        {"nothing, nor its folder", nullptr, false},
        {"a salt of its own", [](const QString& p) { return Put(p, "Abc123Def456Ghi7\n", 0600); }, true},
        {"a salt others can read", [](const QString& p) { return Put(p, "Abc123Def456Ghi7\n", 0644); },
         false},
        {"no salt", [](const QString& p) { return Put(p, "short\n", 0600); }, false},
        {"an empty file", [](const QString& p) { return Put(p, "", 0600); }, false},
        {"a link to a salt", [&](const QString& p) { return QFile::link(elsewhere, p); }, false},
    };
    QStringList made;
    for (const Case& c : cases) {
        // A folder per case, such as no_salt/config/salt, keeps one case's file from being seen by
        // the next and lets the count of files below be exactly 1.
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_') + "/config/salt");
        if (c.place) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(c.place(path)) << c.name;
        }
        QString error;
        const QString salt = NoticeSalt::ReadOrMake(path, &error);
        ASSERT_TRUE(NoticeSalt::IsSalt(salt)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(salt == "Abc123Def456Ghi7", c.kept) << c.name;
        EXPECT_EQ(ModeOf(path), unsigned(S_IFREG | 0600)) << c.name;
        EXPECT_EQ(NoticeSalt::Read(path), salt) << c.name;
        EXPECT_EQ(NoticeSalt::ReadOrMake(path), salt) << c.name << ": the next use reads the same";
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 1)
            << c.name << ": no file left";
        made << salt;
    }
    // A set drops duplicates, so equal sizes mean that no two cases ended with the same salt, the
    // kept one included.
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), made.size()) << "every new salt is another";
    EXPECT_EQ(ModeOf(elsewhere), unsigned(S_IFREG | 0600));
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "AAAAAAAAAAAAAAAA\n") << "the link's target is left alone";
}

} // namespace
