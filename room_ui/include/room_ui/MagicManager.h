#pragma once

#include "room_ui/MagicExpressionItem.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/TemplateQZDialog.h"
#include "widgets/ScaledImageWidget.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;

using MagicInfo = MagicExpressionItem;

// One entry of the popup: id, Chinese name, English name, local picture
// path, an unused text, local package path.
struct MagicListItem
{
    QString id;
    QString zhName;
    QString enName;
    QString picturePath;
    QString unused;
    QString packagePath;
};
using MagicListEntry = MagicListItem;

// One button of the popup: the expression's picture once its files are in
// the cache, a loading animation before.
class QZUIROOM_API MagicItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MagicItemWidget(QWidget* parent = nullptr);
    void SetItem(bool available, bool showBottom, bool showRight, const QString& id, const QString& name,
                 const QString& picturePath);
    const QString& Id() const { return m_id; }

signals:
    void signalPlayEmoji(QString strId);

private slots:
    void slotPlayEmoji();

private:
    QFrame* m_lineRight = nullptr;
    QFrame* m_lineBottom = nullptr;
    QPushButton* m_playButton = nullptr;
    QLabel* m_loading = nullptr;
    QString m_id;
    QString m_picturePath;
};

// The paged popup of expressions, eight a page in two rows of four; it
// hides as soon as it stops being the active window.
class QZUIROOM_API MagicListWindow : public ScaledImageWidget
{
    Q_OBJECT
public:
    static constexpr int kPerPage = 8;

    explicit MagicListWindow(QWidget* parent = nullptr);
    void SetMagicList(const QList<MagicListItem>& items);
    void ShowAt(const QPoint& point);
    void SwitchPage(int page);
    int GetPageOfMagic(const QString& id) const;
    void ClearMagicList() { m_items.clear(); }
    void RefreshMagicList();
    int CurrentPage() const { return m_currentPage; }
    int PageCount() const { return m_pageCount; }

signals:
    void signalPlayMaigc(QString strId);

private slots:
    void slotSwitchPage();

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildPageButtons();

    QFrame* m_buttonFrame = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<MagicListItem> m_items;
    int m_currentPage = 0;
    int m_pageCount = 0;
};

// The frameless window that plays a package's frames over the centre of
// its target. A package with one frame shows it for the whole duration; one
// without frames or without a positive duration closes at once, so that it
// never holds up the expressions after it.
class QZUIROOM_API FramePlayerWnd : public ChildWindowWidgetBase
{
    Q_OBJECT
public:
    explicit FramePlayerWnd(QWidget* parent = nullptr);
    void SetTarget(QWidget* target) { m_target = target; }
    void Play(const QString& folder);
    int FrameCount() const { return m_frames.size(); }
    int IntervalMs() const { return m_intervalMs; }
    int CurrentFrame() const { return m_index; }

signals:
    void signalClosePlayer();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void ShowFrame(int index);

    QLabel* m_picture = nullptr;
    QStringList m_frames;
    int m_durationMs = 0;
    int m_timerId = 0;
    int m_index = 0;
    QPointer<QWidget> m_target;
    int m_intervalMs = 0;
};

// Owns the expression list, the popup and the player. One expression plays
// at a time. Only a member's own choice in the popup is sent to the class
// (user-defined data key 1) and, for a teacher, posted as a chat line; a
// play received from the class is only shown, so receivers never echo it.
//
// Threads: GUI thread only.
class QZUIROOM_API MagicManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kUserDataKey = 1;

    explicit MagicManager(QWidget* parent);
    ~MagicManager() override;

    void AddMagicInfo(const MagicInfo& info) { m_list.Insert(info, -1); }
    int GetMagicCount() const { return m_list.Count(); }
    bool GetMagicInfo(int index, MagicInfo& out) const { return m_list.At(index, out); }
    void CreateListWindow();
    MagicListWindow* ListWindow() const { return m_popup; }
    void SetListItems(const QList<MagicListItem>& items);
    void ShowListWindow(const QPoint& anchor, int page);
    void HideListWindow();
    void SwitchPage(int page);
    int GetMagicPage(const QString& id) const;
    void SetPlayTarget(QWidget* target) { m_playTarget = target; }
    void SetClassId(quint64 classId) { m_classId = classId; }
    void SetUserUid(quint64 uid) { m_userUid = uid; }
    void SendMagicData(const QString& id);
    bool IsPlaying() const { return m_player != nullptr; }
    // A play that came from the class: shown, never sent on.
    void PlayReceivedMagic(const QString& id);

signals:
    // A player started for the expression (own choice or received).
    void signalMagicStarted(QString id, bool own);

public slots:
    // The member's own choice.
    void slotPlayMagic(QString strId);
    void slotPlayOver();

private:
    // Plays the expression, its package unpacked first on a worker when it
    // is not yet (the interface thread neither unpacks nor syncs).
    void Play(const QString& id, bool own);
    bool StartPlayer(const MagicInfo& info);
    void PostChatLine(const MagicInfo& info);

    MagicExpressionList m_list;
    QPointer<QWidget> m_parent;
    QPointer<MagicListWindow> m_popup;
    QPointer<FramePlayerWnd> m_player;
    quint64 m_classId = 0;
    QPointer<QWidget> m_playTarget;
    quint64 m_userUid = 0;
    // Package folders being unpacked.
    QSet<QString> m_unpacking;
};
