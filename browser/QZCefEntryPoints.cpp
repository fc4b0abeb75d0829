#include "qzcef/QZCefEntryPoints.h"

#include "cef/cef_app.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"

#include <string_view>

// The host names the property through this library's header; the engine
// layer acts on its own name.
static_assert(std::string_view(kQZCefPagesRestWhileHidden) == std::string_view(cef::kPagesRestWhileHidden),
              "the host's and the engine layer's names of the resting-pages property differ");

void QZCefStartEngine(const char* language, bool windows7)
{
    auto param = std::make_shared<SGlobalInitParam>();
    param->offScreen = false;
    param->language = language != nullptr ? language : "";
    param->win7 = windows7;
    IQZBrowser::InitBrowser(param);
}

void QZCefStopEngine()
{
    IQZBrowser::UnInitBrowser();
}

int QZCefBrowserCount()
{
    return IQZBrowser::GetBrowserCount();
}

QWidget* QZCefNewPage(QWidget* parent)
{
    return new QZCefQt(parent);
}
