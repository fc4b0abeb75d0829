#pragma once

#include "cef/cef_app.h"

#include <QString>
#include <functional>

// The test-mode banner: on a test machine ("TestMode.ini" in the per-user
// product folder) the board page, the chat pages, the web site's lesson
// pages and courseware pages get a warning picture labelled "TESTMODE" with
// a close button laid over them.
//
// Threads: the engine's UI thread; the two machine facts are read once per
// process under a once-only guard.

// Called by the bridge's installation for a main frame.
void InjectTestModeScript(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
bool BuildTestModeScript(const QString& url, QString& script, CefRefPtr<CefFrame> frame);

bool IsTestMode();
bool IsChineseUserLanguage();
bool IsWebHostPage(const QString& url);
bool IsH5CoursePage(CefRefPtr<CefFrame> frame);
// A picture of html/HtmlWhiteBoard/web beside the program, as Base64.
bool ReadWebImageAsBase64(const QString& name, QString& out);

namespace testmode {

// The decision and the script with its inputs given (what the cached
// functions above feed it); pictureFolder holds close.png and warning.png.
bool BuildScript(const QString& url, const QString& frameUrl, bool testMode,
                 const std::function<bool()>& chineseLanguage, const QString& pictureFolder, QString& script);
// Fresh reads of the machine facts (the cached ones read these once).
bool ReadTestMode();
bool ReadChineseUserLanguage();
// The wrapper that adds the banner script to the page's body once it exists.
QString WrapForPage(const QString& script);

} // namespace testmode
