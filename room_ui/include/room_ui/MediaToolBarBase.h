#pragma once

#include "room_ui/MediaKinds.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomWidgets.h"
#include "room_ui/TemplateQZDialog.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class IMediaManager;
class ImageColorButton;
class QLabel;
class QPushButton;
class QTimer;
class RecordControl;
class VolumePulse;

// A tile's floating tool bar: a frameless, translucent window the video
// window keeps on its own geometry, with a row along the top and a row
// along the bottom of the video. The bar never decides which controls
// apply: its owner, the member's media manager, sets the flags through the
// setters and the bar asks the owner for the live microphone, camera and
// zoom states whenever it refreshes. Each setter stores its flag and calls
// a virtual refresh, so a room kind's bar decides what the refresh does.
// Clicks become calls on the owner's jobs, the owner's zoom signals or
// signals of the room bridge. Every operation skips the widgets a bar kind
// does not build.
//
// Threads: GUI thread.
class QZUIROOM_API MediaToolBarBase : public ChildWindowWidgetBase
{
    Q_OBJECT
public:
    MediaToolBarBase(IMediaManager* owner, quint64 uid, const QString& nickName, QWidget* parent = nullptr);
    ~MediaToolBarBase() override;

    void SetMicVisible(bool visible);
    void SetMicEnabled(bool enabled);
    void SetCameraVisible(bool visible);
    void SetCameraEnabled(bool enabled);
    void SetZoomVisible(bool visible);
    void SetClearBeautifyVisible(bool visible);
    void SetClearBeautifyEnabled(bool enabled);
    void SetBeautifyDisableVisible(bool visible);
    void SetVideoOnWall(bool onWall);
    void SetRecordVisible(bool visible);
    void SetMemberKind(const MemberKind& kind) { m_memberKind = kind; }

    void SetStarNum(int count);
    void SetNickName(const QString& name);
    QString GetNickName() const { return m_nickName; }
    void SetNickNameColor(QRgb color);
    void SetCameraToolTip(const QString& tip);
    // What a tool bar button of that object name does, as its tooltip says
    // (the buttons show a picture only); empty for a name it does not know.
    static QString ButtonTip(const QString& objectName);
    // The camera button the owner's state shows, in global coordinates.
    QRect GetCameraButtonRect() const;
    void ShowHandUp(bool show);

    MemberKind GetMemberKind() const { return m_memberKind; }
    bool IsMicVisible() const { return m_micVisible; }
    bool IsMicEnabled() const { return m_micEnabled; }
    bool IsCameraVisible() const { return m_cameraVisible; }
    bool IsCameraEnabled() const { return m_cameraEnabled; }
    bool IsZoomVisible() const { return m_zoomVisible; }
    bool IsClearBeautifyVisible() const { return m_clearBeautifyVisible; }
    StarMode GetStarMode() const { return m_starMode; }
    quint64 GetMemberUid() const { return m_memberUid; }
    const HandUpStateWindow* HandUpBubble() const { return m_handUpBubble; }
    // Ends the hand-up bubble; a test fires it instead of waiting.
    QTimer* HandUpTimer() const { return m_handUpTimer; }

    // Builds the bar's widgets (each kind its own).
    virtual void InitToolBar();
    // Leaves the widgets to the bar's first show (or the first ask for a
    // button's place): a tile's bar stays hidden until its member is in the
    // room, so a room opens without building its tiles' bars. What the bar
    // is told meanwhile is kept and told again once it is built, so the
    // first picture is the one a bar built at once would show.
    void InitToolBarWhenShown();
    bool IsBuilt() const { return !m_leftForShow; }
    void setVisible(bool visible) override;
    virtual void UnInitToolBar() {}
    virtual void UpdateMicButtons();
    virtual void UpdateCameraButtons();
    virtual void UpdateZoomButtons();
    virtual void UpdateClearBeautifyButton();
    virtual void UpdateStarButton();
    virtual void UpdateBeautifyDisableMark();
    virtual void UpdateWallState();
    virtual void UpdateRecordBadge();
    // Asks the owner to show or hide the bar; the video window's show calls it.
    virtual void RefreshVisible();
    virtual void ApplyMicEnabled(bool enabled);
    virtual void OnVideoEnter() {}
    virtual void OnVideoLeave() {}
    virtual void HideVirtualBkButton() {}
    virtual void SetAiDenoiseButtonVisible(const bool&) {}
    virtual void SetVolume(int level);
    virtual void SetBeautifyButtonsVisible(const bool&) {}
    virtual void SetAddStarVisible(bool on);
    virtual void SetStarCountVisible(bool on);
    // Sets the star button's size and its place in room-widget coordinates.
    virtual void GetStarButtonRect(QRect& rect);

public slots:
    virtual void slotCloseMicphone();
    virtual void slotOpenMicphone();
    virtual void slotVideoOffWall();

protected slots:
    void slotHandupTimeOut();

protected:
    IMediaManager* Owner() const;
    // True while the bar waits for its first show: the call, under its key,
    // is kept (a later call of that key replaces it) and made once the bar
    // is built. For the calls that set widgets the refreshes do not.
    bool KeptForLater(const char* key, std::function<void()> call);
    // A hidden button of one picture: a strip of four 24 by 24 state frames,
    // or a single picture drawn whole. The object name is the member's name,
    // so tests and the test-mode socket can find it.
    enum class Picture : int
    {
        Strip = 1,
        Single = 2,
    };
    ImageColorButton* MakeButton(QWidget* parent, const char* objectName, const QString& picture,
                                 Picture kind, int side);

    // The bar's widget tree is built by one builder for every kind: a column
    // of rows (the top one, a kind's own rows, the bottom one) kept apart by
    // stretches, each row its widgets before and after a stretch. A kind
    // makes its rows with MakeRow, their widgets inside them, and hands the
    // lot to BuildTree.
    enum class RowLook : int
    {
        Plain = 0,
        Picture = 1,  // a border image of the media pictures
        Gradient = 2, // a vertical gradient
    };
    struct RowShape
    {
        RowLook look = RowLook::Plain;
        QString picture;
        int radius = 0;
        QColor top;
        QColor bottom;
        int height = 32;
    };
    QWidget* MakeRow(const QString& objectName, const RowShape& shape);
    struct Row
    {
        QWidget* widget = nullptr;
        QMargins margins;
        int spacing = 0;
        QList<QWidget*> start;
        QList<QWidget*> end;
        // The stretch's preferred width; without one the row is its widgets.
        int stretchWidth = 0;
        bool stretch = true;
    };
    void BuildTree(const QMargins& margins, const QList<Row>& rows);
    // The live-push badge, hidden until a push runs.
    RecordControl* MakeRecordBadge(QWidget* parent, const QSize& size);
    // The top row of the bars on picture strips: the badge at its start.
    Row BadgeRow(QWidget* above);
    // The microphone, camera and clear-beautify buttons every kind but the
    // one-to-one bar draws from the same picture strips.
    void MakeSwitchButtons(QWidget* parent);
    QLabel* MakeNameLabel(QWidget* parent);
    QLabel* MakeStarCountLabel(QWidget* parent);
    QWidget* MakeBeautifyDisableMark(QWidget* parent);
    void ConnectButtons();
    void RunRefreshes();
    // The global position of `widget` in the room widget's coordinates.
    QRect InRoomWidget(const QWidget* widget) const;

    QLabel* m_nameLabel = nullptr;
    VolumePulse* m_levelWidget = nullptr;
    ImageColorButton* m_micOnButton = nullptr;
    ImageColorButton* m_micOffButton = nullptr;
    ImageColorButton* m_cameraOnButton = nullptr;
    ImageColorButton* m_cameraOffButton = nullptr;
    ImageColorButton* m_zoomInButton = nullptr;
    ImageColorButton* m_zoomOutButton = nullptr;
    ImageColorButton* m_clearBeautifyButton = nullptr;
    ImageColorButton* m_starButton = nullptr;
    QLabel* m_starCountLabel = nullptr;
    QWidget* m_beautifyDisableMark = nullptr;
    RecordControl* m_recordBadge = nullptr;

    // The button shown while the microphone is open: the one-to-one bar
    // draws it with a level button of its own.
    virtual QPushButton* MicOpenButton() const;

private:
    void BuildIfLeft();

    quint64 m_memberUid = 0;
    bool m_leftForShow = false;
    std::vector<std::pair<const char*, std::function<void()>>> m_keptCalls;
    bool m_micEnabled = false;
    // What the microphone buttons were last set to (only while shown).
    bool m_micButtonsEnabled = true;
    bool m_micVisible = false;
    bool m_cameraVisible = false;
    bool m_cameraEnabled = false;
    bool m_zoomVisible = false;
    bool m_clearBeautifyVisible = false;
    bool m_clearBeautifyEnabled = true;
    StarMode m_starMode = StarMode::None;
    bool m_beautifyDisableShown = false;
    bool m_recordWanted = false;
    QPointer<IMediaManager> m_owner;
    QString m_nickName;
    QPointer<HandUpStateWindow> m_handUpBubble;
    QTimer* m_handUpTimer = nullptr;
    MemberKind m_memberKind = MemberKind::Student;
};
