#include "qzcef/QZCefEntryPoints.h"

#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"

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
