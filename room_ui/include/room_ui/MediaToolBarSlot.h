#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class MediaToolBarBase;

// Where a tile's tool bar is told things, whether or not the bar exists
// yet. A tile's bar stays hidden until its member is in the room and the
// tile is up, so a room opens without making its tiles' bars: the slot
// makes the bar when it is first shown (or a hand-up needs it), and until
// then keeps what the bar is told and tells it to the new bar in the same
// order. A bar made late thus holds the states a bar made at once would,
// and builds and looks the same at its first show.
//
// The calls are the bar's own, by the same names. Refreshes and placings
// of a bar not made are dropped: a bar runs its refreshes when it builds,
// and its window places it when it is made. Asked for a button's place, a
// slot without a bar answers as a bar not yet built does.
//
// Threads: GUI thread.
class QZUIROOM_API MediaToolBarSlot
{
public:
    using Maker = std::function<MediaToolBarBase*()>;
    // Run on a bar as it is made or adopted, before it is told anything.
    using Placer = std::function<void(MediaToolBarBase*)>;

    explicit MediaToolBarSlot(Placer placer = Placer());
    MediaToolBarSlot(const MediaToolBarSlot&) = delete;
    MediaToolBarSlot& operator=(const MediaToolBarSlot&) = delete;
    // The bar is its parent's to delete, not the slot's.
    ~MediaToolBarSlot();

    // The bar is made by `maker` when first needed; `nickName` is the name
    // it is made with.
    void SetMaker(const QString& nickName, Maker maker);
    // A bar made by the caller, told at once from now on.
    void Adopt(MediaToolBarBase* bar);
    // Forgets the bar and what was kept; nothing is made afterwards.
    void Clear();

    // True when a bar exists or will be made.
    bool HasBar() const { return m_bar || m_maker; }
    // The bar if it has been made, else null.
    MediaToolBarBase* Bar() const { return m_bar; }
    // The bar, made now (hidden, left for its first show) if not yet.
    MediaToolBarBase* Make();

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
    void SetAddStarVisible(bool on);
    void SetStarCountVisible(bool on);
    void SetStarNum(int count);
    void SetNickName(const QString& name);
    QString GetNickName() const;
    void SetNickNameColor(QRgb color);
    void SetCameraToolTip(const QString& tip);
    void SetVolume(int level);
    void SetBeautifyButtonsVisible(bool visible);
    void SetAiDenoiseButtonVisible(bool visible);
    void OnVideoEnter();
    void OnVideoLeave();
    void ShowHandUp(bool show);
    QRect GetCameraButtonRect() const;
    void GetStarButtonRect(QRect& rect) const;

    void UpdateMicButtons();
    void UpdateCameraButtons();
    void UpdateZoomButtons();
    void UpdateClearBeautifyButton();
    void UpdateRecordBadge();

    // Showing makes the bar; hiding or raising a bar not made does nothing.
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isVisible() const;
    void raise();

    // How many calls wait for a bar not yet made (for tests).
    int KeptCount() const { return int(m_kept.size()); }

private:
    using Call = std::function<void(MediaToolBarBase&)>;
    enum class Order : int
    {
        // A later call of the key overrides it and it commutes with the
        // others: only the last is kept.
        LastWins = 0,
        // Its effect depends on calls before it: each is kept, in order.
        Kept = 1,
    };
    void Tell(const char* key, Order order, Call call);
    void Place(MediaToolBarBase* bar);

    Placer m_placer;
    Maker m_maker;
    QPointer<MediaToolBarBase> m_bar;
    QString m_nickName;
    std::vector<std::pair<const char*, Call>> m_kept;
    int m_inOrder = 0;
};
