#pragma once

// The beauty settings window over the host's settings store: the beauty
// processor's values in four groups (beauty, reshaping, picture, filter),
// each written the moment it changes, and the class camera's preview.
//
// Threads: GUI thread only.

#include "effect_ui/VEManager.h"

#include <QDialog>
#include <memory>

namespace effectui {

class PreviewArea;

class BeautySettingsWindow : public QDialog, public IVESettingsWindow
{
    Q_OBJECT

public:
    BeautySettingsWindow(QWidget* parent, const QString& title, std::shared_ptr<IVESettingsStore> store);
    ~BeautySettingsWindow() override;

    int Run() override;
    QWidget* GetWidget() override { return this; }

    void SetPreviewShown(bool shown);

    // The keys the window writes, "/Group/key", in the order shown.
    static QStringList SliderKeys();
    static QString FilterKey();

private:
    std::shared_ptr<IVESettingsStore> m_store;
    PreviewArea* m_preview = nullptr;
};

} // namespace effectui
