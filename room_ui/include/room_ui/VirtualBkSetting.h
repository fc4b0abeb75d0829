#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/TemplateQZDialog.h"

#include <QString>

class BKImgLabel;
class FlowLayout;
class QPushButton;
class QScrollArea;

enum class BackgroundRole : int
{
    Teacher = 1, // pictures ending in ".tea"
    Student = 2, // pictures ending in ".stu"
};

// The modal panel in which a user picks the picture that replaces the
// background of their camera video, or none. It lists a no-background
// tile and one tile per picture of the user's role from
// <program folder>/BKImg/<parts of the virtual background key>, marks the
// saved choice, saves a new choice in the per-user config.ini at once and
// announces it with sigChangeBackground. The opener passes the path on to
// the room service.
//
// The parts of the key are plain folder names: a key with a part "." or
// "..", a part holding a path separator, or no named part at all lists no
// pictures.
//
// Threads: GUI thread.
class QZUIROOM_API VirtualBkSetting : public TemplateQZDialog
{
    Q_OBJECT
public:
    VirtualBkSetting(BackgroundRole role, QWidget* parent = nullptr);
    ~VirtualBkSetting() override;

    QString GetDialogTitle() override { return QString(); }
    QWidget* GetCenterWidget() override { return this; }

    void LoadBackgroundImages(const QString& folder, const QString& role);
    // The picture folder of a key; empty when the key is refused.
    static QString PictureFolder(const QString& key);

signals:
    void sigChangeBackground(QString path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnPictureClicked(bool selected, QString path);
    void OnNoBackgroundClicked(bool selected, QString path);

private:
    void MakeCurrent(BKImgLabel* tile);

    FlowLayout* m_flow = nullptr;
    QScrollArea* m_scroll = nullptr;
    BKImgLabel* m_current = nullptr;
    bool m_teacher = false;
};
