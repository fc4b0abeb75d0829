#pragma once

#include "caption/MainSystemMenu.h"
#include "mainframe/MainFrameParts.h"

#include <QHash>
#include <QWidget>
#include <functional>

class ImageColorButton;
class QPushButton;
class SvcStatusWidget;
class VerBackController;

// The roll-back offer in the caption bar's top-left corner.
class VerBackMenu : public QWidget
{
    Q_OBJECT
public:
    explicit VerBackMenu(QWidget* parent = nullptr);

signals:
    void emitShowVerBackWebPage();

public slots:
    void OnBackVerSlots();
};

// The caption bar of the frameless main window: the window buttons and the
// user's entry points (eye protection, beauty settings, device check,
// timetable refresh, system menu), with the signalling status strip and the
// roll-back offer floating over it.
//
// Threads: GUI thread; the device and beauty windows run nested modal loops
// inside the slot that opened them.
class MainCaptionFrame : public CaptionBarBase
{
    Q_OBJECT
public:
    // The outside windows and facts the bar consults; tests replace them.
    struct Actions
    {
        std::function<bool()> hasRoom;
        std::function<bool()> webClassVisible;
        std::function<bool()> speechGradingOpen;
        // A modal tip with one confirm button.
        std::function<void(const QString& confirm, const QString& title, const QString& text)> tip;
        // The merged device check (role style 1); returns when it closed.
        std::function<void()> deviceCheck;
        // The device setting dialog centred on the given point; returns
        // when it closed.
        std::function<void(const QPoint& centre, bool aiDenoiseVisible)> deviceSetting;
        // Closes that dialog while it runs (the bar is closing).
        std::function<void()> closeDeviceSetting;
        // The beauty settings window (platform/effect_ui); returns when it
        // closed. Unset, the beauty entry stays hidden whatever the user's
        // access says.
        std::function<void(QWidget* parent)> beautySettings;
        // The roll-back page; none in this build without a browser.
        std::function<VerBackController*(QWidget* mainWindow)> makeVerBack;

        static Actions Defaults();
    };

    MainCaptionFrame(QWidget* mainWindow, QWidget* parent, Actions actions = Actions::Defaults(),
                     MainSystemMenu::Actions menuActions = MainSystemMenu::Actions::Defaults());
    ~MainCaptionFrame() override;

    void SyncWindowMaxStatus(bool) override;
    void SetLoginState(int state) override;
    void UpdateMaxRestoreButtons();
    void SetProtectEyesVisible(bool visible) override;
    void SetButtonsEnabled(bool enabled) override;
    void UpdateMaxButtons() override { UpdateMaxRestoreButtons(); }
    void SetDeviceSettingVisible(bool visible) override;
    void RequestVerBackOffer() override;
    void HidePopups() override;
    void SetBeautyVisible(bool visible) override;

    int LoginState() const { return m_loginState; }
    MainSystemMenu* SystemMenu() const { return m_systemMenu; }
    SvcStatusWidget* StatusWidget() const { return m_statusWidget; }
    VerBackMenu* VerBackOffer() const { return m_verBackMenu; }
    bool IsDeviceSettingNormal() const { return m_deviceNormal; }

signals:
    void RestartQZSignal();

public slots:
    void OnMaxFrame() override;
    void OnProtectEyes();
    void OnBeginEffectSetting();
    void OnDeviceSetting();
    void OnRefreshTimeTable();
    void OnSystemMenu();
    void OnMinFrame();
    void OnCloseFrame();
    void OnRestoreFrame();
    void OnUpdateDeviceSettingStatusSlot(bool b_status_normal);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitLayout();
    void CreateDeviceSettingButton();
    void ShowVerBackMenu();
    void UpdateDeviceSettingImage(bool normal);
    void UpdateButtonsVisibility();
    void PlaceSystemMenu();
    ImageColorButton* MakeButton(const char* name, const char* picture, const char* tip);
    // The picture of caption/<file>, read when the button first shows.
    void SetButtonPicture(ImageColorButton* button, const QString& file);

    QWidget* m_mainWindow = nullptr;
    Actions m_actions;
    MainSystemMenu::Actions m_menuActions;
    MainSystemMenu* m_systemMenu = nullptr;
    ImageColorButton* m_systemMenuButton = nullptr;
    ImageColorButton* m_refreshButton = nullptr;
    QPushButton* m_beautyEntry = nullptr;
    ImageColorButton* m_deviceButton = nullptr;
    ImageColorButton* m_protectEyesButton = nullptr;
    ImageColorButton* m_maxButton = nullptr;
    ImageColorButton* m_restoreButton = nullptr;
    bool m_rememberedMax = false;
    int m_loginState = 0;
    bool m_deviceNormal = false;
    bool m_deviceDialogOpen = false;
    SvcStatusWidget* m_statusWidget = nullptr;
    VerBackMenu* m_verBackMenu = nullptr;
    VerBackController* m_verBack = nullptr;
    // Buttons not shown yet and the picture each gets when it shows.
    QHash<QObject*, QString> m_pendingPictures;
};
