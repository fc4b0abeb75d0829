/*
 * Decides whether a page gets the test-mode banner, builds the banner as JavaScript text and runs
 * it in the frame. InjectTestModeScript takes the frame's address, BuildTestModeScript adds the
 * cached machine facts, testmode::BuildScript chooses and fills in the text, and WrapForPage makes
 * it runnable. The text ends up inside a double-quoted JavaScript literal, so each step has to
 * keep double quotes, backslashes and line breaks out of it.
 */
#include "app/QZCefSubProcessQt/TestModeScript.h"

#include "comm/baseclass/cef/CommandOption.h"
#include "common/AppPaths.h"
#include "utils/Tools.h"

#include <QFile>
#include <mutex>

namespace {

// Written with double-quoted literals and no backslashes, on one line: it
// ends up inside a double-quoted script text. The banner is its picture
// (a strip with a warning sign at its left) with the text over the rest
// of it and the close button at its right end.
const char kBanner[] =
    "var qzTmDiv = document.createElement(\"div\");"
    "qzTmDiv.style.cssText = \"position:absolute;top:0px;left:0px;z-index:99999;font-size:16px;\";"
    "var qzTmImg = document.createElement(\"img\");"
    "qzTmImg.style.display = \"block\";"
    "qzTmImg.src = \"warning.png\";"
    "var qzTmText = document.createElement(\"p\");"
    "qzTmText.style.cssText = \"position:absolute;top:0;bottom:0;left:56px;right:30px;margin:0;display:flex;"
    "align-items:center;justify-content:center;font-size:20px;font-weight:bold;color:#3A2A00;\";"
    "qzTmText.innerText = \"TESTMODE\";"
    "var qzTmClose = document.createElement(\"img\");"
    "qzTmClose.src = \"close.png\";"
    "qzTmClose.style.cssText = \"position:absolute;top:22px;right:10px;cursor:pointer;\";"
    "qzTmClose.onclick = function () { qzTmDiv.style.display = \"none\"; };"
    "function qzTmResize() { qzTmDiv.style.fontSize = (document.body.clientWidth * 16 / 985) + \"px\"; }"
    "document.body.onresize = qzTmResize;"
    "qzTmDiv.appendChild(qzTmImg);"
    "qzTmDiv.appendChild(qzTmText);"
    "qzTmDiv.appendChild(qzTmClose);"
    "document.body.appendChild(qzTmDiv);"
    "document.onload = qzTmResize;"
    "qzTmResize();";

QString PictureFolder()
{
    return AppPaths::ProgramDir() + QStringLiteral("/html/HtmlWhiteBoard/web");
}

} // namespace

namespace testmode {

// Only the file's presence counts; its contents are not read.
bool ReadTestMode()
{
    return QFile::exists(AppPaths::TestModeIniPath());
}

bool ReadChineseUserLanguage()
{
    QString lang;
    Tools::ReadIni(AppPaths::CommonIniPath(), QStringLiteral("LANGUAGE/userlang"), QString(), lang);
    lang = lang.left(15);
    // The match is exact and case-sensitive: "CN", "cn" or a missing entry count as not Chinese.
    return lang == QLatin1String("Cn");
}

// The output script is assigned only just before a true result, so a false one leaves the caller's
// string as it was. The language comes as a function so that it is asked for only once the page
// has qualified; an empty function keeps the "TESTMODE" label.
bool BuildScript(const QString& url, const QString& frameUrl, bool testMode,
                 const std::function<bool()>& chineseLanguage, const QString& pictureFolder, QString& script)
{
    if (!testMode) {
        return false;
    }
    const bool board = url.contains(QLatin1String("Board.html"), Qt::CaseInsensitive);
    const bool chat = url.contains(QLatin1String("chat-1v"), Qt::CaseInsensitive);
    const bool h5course = frameUrl.contains(QLatin1String("h5course.htm"), Qt::CaseInsensitive);
    if (!board && !chat && !IsWebHostPage(url) && !h5course) {
        return false;
    }
    QString text = QString::fromUtf8(kBanner);
    // WrapForPage puts this text between double quotes. A double quote left in it would end that
    // literal early, and a backslash would start an escape.
    text.replace(QLatin1Char('"'), QLatin1Char('\''));
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (chineseLanguage && chineseLanguage()) {
        // Done before the pictures go in: Base64 text can contain any run of capital letters, and
        // a chance "TESTMODE" there would be replaced and spoil the picture.
        text.replace(QLatin1String("TESTMODE"),
                     QString::fromUtf8("\xe6\xb5\x8b\xe8\xaf\x95\xe6\xa8\xa1\xe5\xbc\x8f"));
    }
    // The board page keeps the bare file names, which the engine resolves against the page's own
    // address. The other pages cannot count on that and get the pictures embedded.
    if (board) {
        script = text;
        return true;
    }
    QString close;
    QString warning;
    // Either picture failing to load means no banner at all.
    if (!ReadFileAsBase64(pictureFolder + QStringLiteral("/close.png"), close) ||
        !ReadFileAsBase64(pictureFolder + QStringLiteral("/warning.png"), warning)) {
        return false;
    }
    // Base64 uses only letters, digits, "+", "/" and "=", so it needs no quoting. It has no dot
    // either, so the second replacement cannot hit inside the first picture's data.
    text.replace(QLatin1String("close.png"), QStringLiteral("data:image/png;base64,") + close);
    text.replace(QLatin1String("warning.png"), QStringLiteral("data:image/png;base64,") + warning);
    script = text;
    return true;
}

// The script is inserted as it is, without escaping, so it must already be free of double quotes,
// backslashes and line breaks. It runs as a script element of the page, which makes its qzTm
// variables and function globals there.
QString WrapForPage(const QString& script)
{
    // Run when the body exists: the bridge is ready before the page is parsed.
    return QStringLiteral("(function(){var qzTmRun=function(){"
                          "var s = document.createElement('script');s.type='text/javascript';"
                          "var t = document.createTextNode(\"") +
           script +
           QStringLiteral("\");s.appendChild(t);var bd = document.body;bd.appendChild(s);};"
                          "if(document.body){qzTmRun();}else{document.addEventListener('DOMContentLoaded',"
                          "qzTmRun);}})();");
}

} // namespace testmode

// The first call reads the file and any concurrent caller waits for it. The answer then holds for
// the life of the process, so adding or removing the file takes effect at the next start.
bool IsTestMode()
{
    static std::once_flag once;
    static bool value = false;
    std::call_once(once, [] { value = testmode::ReadTestMode(); });
    return value;
}

bool IsChineseUserLanguage()
{
    static std::once_flag once;
    static bool value = false;
    std::call_once(once, [] { value = testmode::ReadChineseUserLanguage(); });
    return value;
}

bool IsWebHostPage(const QString& url)
{
    static const char* const paths[] = {"CcFollowInQz/LessonList", "Qz/Timetable/index",
                                        "CritInQz/LessonList", "OpenClass/OrderOpen",
                                        "SmallClass/OrderSmallClass"};
    // Only the part after the host counts.
    const int schemeEnd = url.indexOf(QLatin1String("://"));
    const int pathStart = url.indexOf(QLatin1Char('/'), schemeEnd < 0 ? 0 : schemeEnd + 3);
    const QString path = pathStart < 0 ? QString() : url.mid(pathStart);
    for (const char* p : paths) {
        if (path.contains(QLatin1String(p), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool IsH5CoursePage(CefRefPtr<CefFrame> frame)
{
    return frame && frame->GetURL().contains(QLatin1String("h5course.htm"), Qt::CaseInsensitive);
}

bool ReadWebImageAsBase64(const QString& name, QString& out)
{
    return ReadFileAsBase64(PictureFolder() + QLatin1Char('/') + name, out);
}

bool BuildTestModeScript(const QString& url, QString& script, CefRefPtr<CefFrame> frame)
{
    if (!IsTestMode()) {
        return false;
    }
    // A null frame gives an empty frame address, which rules out only the courseware match; url
    // can still qualify the page.
    return testmode::BuildScript(
        url, frame ? frame->GetURL() : QString(), true, [] { return IsChineseUserLanguage(); },
        PictureFolder(), script);
}

void InjectTestModeScript(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
{
    if (!browser || !frame) {
        return;
    }
    const QString url = frame->GetURL();
    QString script;
    if (!BuildTestModeScript(url, script, frame)) {
        return;
    }
    frame->ExecuteJavaScript(testmode::WrapForPage(script), url, 0);
}
