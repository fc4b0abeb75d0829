#pragma once

#include <QString>
#include <QStringList>

// Policy values shared by the handler, the delegate and the switches.
namespace qzcef {

// "/TestMode/ShowWebDevTools" holding this text unlocks the developer tools
// (menu items) and lets the browser follow the system's proxy settings.
inline QString DevToolsUnlockValue()
{
    return QStringLiteral("73");
}

// Schemes a page may hand to the desktop's handler: the setting
// "/Browser/ExternalSchemes" of the per-user config.ini (comma-separated),
// default mailto and the product's own launch scheme. file and javascript
// never pass, whatever the setting says.
QStringList ExternalSchemeAllowList();
bool IsExternalSchemeAllowed(const QString& scheme);

// "http://" at the start, ignoring case.
bool StartsWithPlainHttp(const QString& url);

} // namespace qzcef
