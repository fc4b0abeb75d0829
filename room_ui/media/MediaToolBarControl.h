#pragma once

#include "room_ui/MediaFaces.h"

#include <functional>

struct MediaTile;

// The tile's tool bar: which controls it shows, their states, the member's
// name and stars on it, and when the bar itself is up. Every call is a
// no-op while the tile has no tool bar.
//
// Threads: GUI thread.
class MediaToolBarControl : public IMediaToolBarControl
{
public:
    explicit MediaToolBarControl(MediaTile& tile) : m_tile(tile) {}

    void SetMicButtonVisible(bool visible) override;
    void SetMicButtonEnabled(bool enabled) override;
    // A closed microphone also ends a pending silent check (the hook).
    void SetMicOpenState(bool open) override;
    void SetCameraButtonVisible(bool visible) override;
    void SetCameraButtonEnabled(bool enabled) override;
    void SetZoomButtonVisible(bool visible) override;
    void SetZoomedIn(bool zoomed) override;
    void SetClearBeautifyVisible(bool visible) override;
    void SetClearBeautifyEnabled(bool enabled) override;
    void SetAddStarVisible(bool visible) override;
    void SetStarCountVisible(bool visible) override;
    void SetStarNum(int count) override;
    void AddStarNum(int count) override;
    void SetBeautifyDisableVisible(bool visible) override;
    void SetRecordVisible(bool visible) override;
    QRect GetCameraButtonRect() override;
    void SetCameraToolTip(const QString& tip) override;
    void SetNickName(const QString& name) override;
    QString GetNickName() override;
    QString GetToolBarNickName() override;
    void ShowHandUp() override;
    void SetMicDisabled(bool disabled) override;
    void GetStarButtonRect(QRect& rect) override;
    void SetNickNameColor(QRgb color) override;
    void SetToolBarVisible(const bool& visible) override;
    void SetBeautifyButtonVisible(bool visible) override;
    void UpdateDecorateClearButton() override;
    void UpdateToolBarVisible() override;
    bool IsZoomedIn() const override;

    void SetAiDenoiseButtonVisible(const bool& visible) override;
    // Run when the microphone is shown closed.
    void SetMicClosedHook(std::function<void()> hook) { m_micClosed = std::move(hook); }
    // The zoom button as last asked for, which the wall hides while the
    // video is on it.
    bool IsZoomButtonWanted() const { return m_zoomButtonWanted; }

private:
    MediaTile& m_tile;
    std::function<void()> m_micClosed;
    int m_starCount = 0;
    bool m_micDisabled = false;
    bool m_zoomButtonWanted = false;
};
