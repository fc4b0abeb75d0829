#pragma once

#include "widgets/ScaledImageWidget.h"

class ImageCheckBox;
class ImageColorButton;
class QHBoxLayout;
class QLabel;

// The teacher's panel on a member's tile: a star for the member and the
// member's microphone. Either control closes it; the member view owns it.
//
// Threads: GUI thread.
class PersonControlPanelWnd : public ScaledImageWidget
{
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 119;
    static constexpr int kDesignHeight = 62;

    PersonControlPanelWnd(int height, int direction, const QString& picture, int left, int top, int right,
                          int bottom, QWidget* parent = nullptr);

    // Shows the member's state; setting it up is no command.
    void SetUser(qulonglong uid, bool micOpen);

    qulonglong Uid() const { return m_uid; }
    double Scale() const { return m_scale; }
    int Direction() const { return m_direction; }
    ImageColorButton* StarButton() const { return m_starButton; }
    ImageCheckBox* MicBox() const { return m_micBox; }
    QHBoxLayout* Row() const { return m_row; }

signals:
    void signalSendStar(qulonglong uid, long star_type, long star_num);
    void signalEnableMic(qulonglong uid, bool b_enable);
    void signalClosePanel();

protected slots:
    void slotSendStar();
    void slotMicStateChanged(int nState);

private:
    void InitUI();

    ImageColorButton* m_starButton = nullptr;
    ImageCheckBox* m_micBox = nullptr;
    QHBoxLayout* m_row = nullptr;
    double m_scale = 1.0;
    int m_direction = 0;
    qulonglong m_uid = 0;
    bool m_micOpen = false;
};

// A small tip over the member list: a name, a star and "+n".
class StarTipWnd : public ScaledImageWidget
{
    Q_OBJECT
public:
    explicit StarTipWnd(QWidget* parent = nullptr);

    void SetTip(const QString& name, int count);
    QLabel* NameLabel() const { return m_nameLabel; }
    QLabel* CountLabel() const { return m_countLabel; }

private:
    QLabel* m_nameLabel = nullptr;
    QLabel* m_countLabel = nullptr;
};
