#pragma once

// Small texts and look-ups every board file uses, written once.
//
// Threads: pure functions, but ClassMgr (the façade's class manager, read
// on the GUI thread).

#include <QString>

class IClassMgr;
class QJsonObject;

namespace wbhelpers {

// The object as indented JSON text, the form the pages and logs take.
QString Indented(const QJsonObject& object);
// The text without its carriage returns and line feeds.
QString NoLineBreaks(QString text);
// The class manager of the room service's façade.
IClassMgr* ClassMgr();
// The words of a render process's end status in the event logs.
QString CrashText(int status);

} // namespace wbhelpers
