#pragma once

#include "widgets/ScaledImageWidget.h"

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <functional>

// One painted entry of the system menu: a part of a state picture and a
// text with a colour per state. Its width is fixed on the first paint (to
// the text it drew, or to the picture's right edge right to left).
class MenuPushButton : public QPushButton
{
    Q_OBJECT
public:
    MenuPushButton(const QRect& iconRect, const QRect& textRect, const QString& picturePath,
                   const QRect& normalSource, const QRect& hoverSource, const QRect& pressedSource,
                   const QRect& disabledSource, QWidget* parent, bool rightToLeft);

    bool IsPressed() const { return m_pressed; }
    bool IsHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_picture;
    QRect m_iconRect;
    QRect m_textRect;
    QRect m_normalSource;
    QRect m_hoverSource;
    QRect m_pressedSource;
    QRect m_disabledSource;
    QColor m_normalColor{153, 153, 153, 255};
    QColor m_hoverColor{38, 183, 255, 255};
    QColor m_pressedColor{38, 183, 255, 255};
    QColor m_disabledColor{204, 204, 204, 255};
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_widthPending = true;
    bool m_rightToLeft = false;
};

// The caption bar's pop-up menu: update check, system settings, the mock
// classroom (for some roles), switch user and quit.
//
// Threads: GUI thread.
class MainSystemMenu : public ScaledImageTopMenu
{
    Q_OBJECT
public:
    // What the entries start; tests replace them.
    struct Actions
    {
        std::function<void()> checkUpdate;
        // Opens the system settings page; false when there is none to open.
        std::function<bool()> openSettings;
        std::function<void()> openDemoClass;
        // A modal question; 2 when the user confirmed.
        std::function<int(const QString& cancel, const QString& confirm, const QString& title,
                          const QString& text)>
            ask;
        std::function<bool()> hasRoom;
        std::function<void()> logout;
        std::function<void()> quit;

        static Actions Defaults();
    };

    explicit MainSystemMenu(QWidget* parent = nullptr, Actions actions = Actions::Defaults());

    void ShowSystemConfig();
    bool IsRightToLeft() const { return m_rightToLeft; }

public slots:
    void OnMenuUpdate();
    void OnMenuConfig();
    void OnMenu1V1Demo();
    void OnMenuSwitchUser();
    void OnMenuQuit();

private:
    void InitMenuItems();

    bool m_rightToLeft = false;
    Actions m_actions;
};
