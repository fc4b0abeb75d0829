#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/TemplateQZDialog.h"

#include <QString>

class QCheckBox;
class QPushButton;
class QSlider;

// A small panel of the local video's beauty sliders and the virtual
// background switch. It only reports changes; nothing in the product opens
// it yet.
//
// Threads: GUI thread.
class QZUIROOM_API BDEffectConfigWidget : public TemplateQZDialog
{
    Q_OBJECT
public:
    explicit BDEffectConfigWidget(QWidget* parent = nullptr);
    ~BDEffectConfigWidget() override;

    QString GetDialogTitle() override { return QStringLiteral("effect config"); }
    QWidget* GetCenterWidget() override { return this; }

    // The picture the virtual background switch names.
    static QString BackgroundPicture();

signals:
    void sigChangeBeatyValue(int effectType, float value);
    void sigBackgroundEnable(bool enabled, QString picturePath);

private slots:
    void OnSmoothChanged(int value);
    void OnWhiteChanged(int value);
    void OnResharpeChanged(int value);
    void OnFaceClearChanged(int value);
    void OnFaceSmallChanged(int value);
    void OnMouseChanged(int value);

private:
    QSlider* AddRow(const QString& buttonName, const QString& text, const QString& sliderName);
};
