#pragma once

class QQmlEngine;

// The sign-in page's pictures, served to its QML as "image://login/<name>"
// from the page's resource folder. Qt Quick's own loading of a picture file
// wakes every image plugin on the system (TIFF, WebP, MNG and their
// libraries) before the first paint; this reader asks only for the format
// the name says.
//
// Threads: the engine calls the provider on its loader thread.
namespace loginpictures {

constexpr const char kProviderId[] = "login";

// Gives the engine the provider (it owns it); once per engine.
void Install(QQmlEngine* engine);

} // namespace loginpictures
