// The faces the windows name, drawn on a plain desktop: each interface face
// of the original platform in the desktop's sans face, however the code
// names it (a font or a style sheet), and every family the sources name
// either installed, generic or one of those faces.
#include "testsupport/TestEnv.h"
#include "widgets/PlatformFaces.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A family as the sources spell it, quotes and escapes taken off.
QString Unquoted(QString family)
{
    family.remove(QStringLiteral("\\\""));
    family.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    static const QRegularExpression escape(QStringLiteral("\\\\u([0-9a-fA-F]{4})"));
    for (QRegularExpressionMatch m = escape.match(family); m.hasMatch(); m = escape.match(family)) {
        family.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toUShort(nullptr, 16)));
    }
    return family.trimmed();
}

// The families a source file names for Qt to draw with: QFont's and
// setFamily's, style sheets' font-family and font, Qt Quick's font.family.
QStringList FamiliesIn(QString text)
{
    // (Adjacent literals are one: a sheet may be split over lines.)
    static const QRegularExpression adjacent(QStringLiteral("(?<!\\\\)\"\\s*\\n\\s*\""));
    text.remove(adjacent);
    static const QRegularExpression named(QStringLiteral(
        "(?:\\bQFont(?:\\s+\\w+)?\\s*[({]\\s*|setFamily\\s*\\(\\s*|font\\.family\\s*:\\s*)"
        "(?:QStringLiteral\\s*\\(|QString::fromUtf8\\s*\\(|QLatin1String\\s*\\()?\\s*\"([^\"]+)\""));
    // (In a C++ literal a sheet's quotes are escaped; the list ends at the
    // declaration's end or the literal's.)
    static const QRegularExpression family(
        QStringLiteral("font-family\\s*:\\s*((?:\\\\\"|\\\\u[0-9a-fA-F]{4}|[^;}\"\\n\\\\])+)"));
    // (The shorthand names its family after the size.)
    static const QRegularExpression shorthand(
        QStringLiteral("\\bfont\\s*:[^;}\"\\n]*?\\d(?:px|pt)\\s*((?:\\\\\"[^\\\\]+\\\\\"|'[^']+')"
                       "(?:\\s*,\\s*(?:\\\\\"[^\\\\]+\\\\\"|'[^']+'|[\\w-]+))*)"));
    QStringList families;
    for (auto it = named.globalMatch(text); it.hasNext();) {
        families << Unquoted(it.next().captured(1));
    }
    for (const QRegularExpression* list : {&family, &shorthand}) {
        for (auto it = list->globalMatch(text); it.hasNext();) {
            for (const QString& one : it.next().captured(1).split(QLatin1Char(','))) {
                families << Unquoted(one);
            }
        }
    }
    families.removeAll(QString());
    return families;
}

} // namespace

// However the code names one of the original platform's faces, it is drawn
// in the desktop's sans face: the Song faces fell to the desktop's serif.
TEST(PlatformFaces, EachIsDrawnInTheDesktopsSansFace)
{
    const QString sans = platformfaces::DesktopSans();
    ASSERT_FALSE(sans.isEmpty());
    for (const QString& name : platformfaces::Names()) {
        QLabel byFont(QStringLiteral("Enter the class 上课"));
        byFont.setFont(QFont(name, 12));
        EXPECT_EQ(QFontInfo(byFont.font()).family().toStdString(), sans.toStdString()) << name.toStdString();
        QLabel bySheet(byFont.text());
        bySheet.setStyleSheet(QStringLiteral("QLabel { font: 13px \"%1\"; }").arg(name));
        bySheet.ensurePolished();
        EXPECT_EQ(QFontInfo(bySheet.font()).family().toStdString(), sans.toStdString()) << name.toStdString();
    }
    // A face that is installed keeps its own.
    QFontDatabase installed;
    ASSERT_TRUE(installed.families().contains(QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Serif"))).family(), QStringLiteral("DejaVu Serif"));
}

// Every family the sources name for a window's text is drawn in a sans
// face here: one that would fall to a serif goes into platformfaces' table.
TEST(PlatformFaces, EveryFamilyTheSourcesNameIsDrawnSans)
{
    ASSERT_FALSE(testsupport::SourceDir().isEmpty());
    const QDir root(testsupport::SourceDir());
    // (Setup's programs do not link this library: no substitutes there.)
    const QString withoutSubstitutes = QStringLiteral("setup/");
    QStringList serif;
    int walked = 0;
    QDirIterator it(root.path(), {"*.cpp", "*.h", "*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        // (Tests draw a serif on purpose, to see it found.)
        if (relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1Char('.')) ||
            relative.contains(QLatin1String("/tests/"))) {
            continue;
        }
        QFile file(it.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        ++walked;
        for (const QString& family : FamiliesIn(QString::fromUtf8(file.readAll()))) {
            const QString face = QFontInfo(QFont(family)).family();
            const bool unsubstituted = relative.startsWith(withoutSubstitutes) &&
                                       platformfaces::Names().contains(family, Qt::CaseInsensitive);
            if (platformfaces::SerifFace(face) || unsubstituted) {
                serif << QStringLiteral("%1: \"%2\" is drawn in %3").arg(relative, family, face);
            }
        }
    }
    EXPECT_GT(walked, 1000);
    EXPECT_TRUE(serif.isEmpty()) << "a family that falls to a serif face (add it to platformfaces' table, "
                                    "so that it is drawn in the desktop's sans face):\n"
                                 << serif.join(QLatin1Char('\n')).toStdString();
}

// The walk reads each way the sources name a family.
TEST(PlatformFaces, TheWalkReadsEveryWayOfNamingAFamily)
{
    const QString sample = QString::fromUtf8(
        "QFont font(QStringLiteral(\"Alpha One\"));\n"
        "font.setFamily(\"Beta\");\n"
        "setStyleSheet(\"QLabel{font-family:\\\"Gamma\\\",\\\"Delta Sans\\\",sans-serif;}\");\n"
        "setStyleSheet(\"color:#333; font-family:'Epsilon SC','Zeta';font-size:14px;\");\n"
        "setStyleSheet(\"font-family:Eta Two;\");\n"
        "setStyleSheet(\"QListWidget{border:none;font:12pt \\\"Theta\\\";}\");\n"
        "setStyleSheet(\"font-size:16px; font-family:'\\u5fae\\u8f6f'; color:red;\");\n"
        "Text { font.family: \"Iota\" }\n"
        "setStyleSheet(\"font-family: \\\"Kappa \"\n    \"Two\\\"; color:red;\");\n"
        "report('font: ' + getComputedStyle(document.getElementById('record')).fontFamily);\n");
    EXPECT_EQ(
        FamiliesIn(sample).join(QLatin1Char('|')).toStdString(),
        std::string(
            "Alpha One|Beta|Iota|Gamma|Delta Sans|sans-serif|Epsilon SC|Zeta|Eta Two|微软|Kappa Two|Theta"));
}
