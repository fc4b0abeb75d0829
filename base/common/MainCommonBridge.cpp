#include "common/MainCommonBridge.h"

#include <QCoreApplication>

MainCommonBridge* MainCommonBridge::GetInstance()
{
    // Lives until the process ends, so late emitters never see a dead
    // object; belongs to the GUI thread whoever asks first.
    static MainCommonBridge* instance = [] {
        auto* bridge = new MainCommonBridge;
        if (QCoreApplication::instance() != nullptr) {
            bridge->moveToThread(QCoreApplication::instance()->thread());
        }
        return bridge;
    }();
    return instance;
}
