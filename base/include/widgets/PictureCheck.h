#pragma once

#include "common/QZExport.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class QApplication;

// A picture that fails to load logs one line naming its file in the main
// log ("picture not loaded: PATH"), once per file, so that a blank button
// or background is found in the log and the tests that walk the windows
// fail on it. The picture loads of the widgets report here; Watch adds the
// pictures a widget's style sheet names.
namespace picturecheck {

constexpr const char* kFailureText = "picture not loaded: ";

QZ_API void Failed(const QString& path);
// The picture of a file, unreported. The program's own resources (":/...")
// do not change while it runs: each is read once and then shared, so a
// window with many tiles and buttons does not read the same picture again
// (nor ask for its modification time, which resource files make slow).
// GUI thread, as every QPixmap.
QZ_API QPixmap Read(const QString& path);
// The icon of a file, under the same rule: a resource's icon (an SVG is
// parsed when it is made) is made once and shared. GUI thread.
QZ_API QIcon Icon(const QString& path);
// The picture of a file, reported when it does not load.
QZ_API QPixmap Load(const QString& path);
// Whether the file is a picture that loads (asked once per file).
QZ_API bool Loads(const QString& path);
// The url(...) pictures of a style sheet that do not load, each reported.
QZ_API void CheckStyleSheet(const QString& styleSheet);
// From now on every widget's style sheet is checked at its first polish
// and when it changes.
QZ_API void Watch(QApplication* app);

} // namespace picturecheck
