#include "room_ui/MediaToolBarSlot.h"

#include "room_ui/MediaToolBarBase.h"

#include <algorithm>
#include <cstring>

namespace {

// Calls whose order matters are few in a lesson (the microphone's and the
// stars' switches); past this many the bar is made and keeps them itself.
constexpr int kMostInOrder = 48;

} // namespace

MediaToolBarSlot::MediaToolBarSlot(Placer placer) : m_placer(std::move(placer)) {}

MediaToolBarSlot::~MediaToolBarSlot() = default;

void MediaToolBarSlot::SetMaker(const QString& nickName, Maker maker)
{
    m_nickName = nickName;
    m_maker = std::move(maker);
}

void MediaToolBarSlot::Adopt(MediaToolBarBase* bar)
{
    m_maker = nullptr;
    m_bar = bar;
    if (bar) {
        Place(bar);
    }
}

void MediaToolBarSlot::Clear()
{
    m_maker = nullptr;
    m_bar = nullptr;
    m_kept.clear();
    m_inOrder = 0;
}

MediaToolBarBase* MediaToolBarSlot::Make()
{
    if (m_bar || !m_maker) {
        return m_bar;
    }
    const Maker maker = std::exchange(m_maker, nullptr);
    MediaToolBarBase* bar = maker();
    m_bar = bar;
    if (!bar) {
        m_kept.clear();
        return nullptr;
    }
    bar->hide();
    bar->InitToolBarWhenShown();
    Place(bar);
    return bar;
}

void MediaToolBarSlot::Place(MediaToolBarBase* bar)
{
    if (m_placer) {
        m_placer(bar);
    }
    const auto kept = std::exchange(m_kept, {});
    m_inOrder = 0;
    for (const auto& call : kept) {
        if (!m_bar) {
            break;
        }
        call.second(*bar);
    }
}

void MediaToolBarSlot::Tell(const char* key, Order order, Call call)
{
    if (m_bar) {
        call(*m_bar);
        return;
    }
    if (!m_maker) {
        return;
    }
    if (order == Order::LastWins) {
        m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(),
                                    [key](const auto& kept) { return std::strcmp(kept.first, key) == 0; }),
                     m_kept.end());
    } else if (++m_inOrder > kMostInOrder) {
        m_kept.emplace_back(key, std::move(call));
        Make();
        return;
    }
    m_kept.emplace_back(key, std::move(call));
}

void MediaToolBarSlot::SetMicVisible(bool visible)
{
    // The microphone's enable applies to its buttons only while they show.
    Tell("micVisible", Order::Kept, [visible](MediaToolBarBase& bar) { bar.SetMicVisible(visible); });
}

void MediaToolBarSlot::SetMicEnabled(bool enabled)
{
    Tell("micEnabled", Order::Kept, [enabled](MediaToolBarBase& bar) { bar.SetMicEnabled(enabled); });
}

void MediaToolBarSlot::SetCameraVisible(bool visible)
{
    Tell("cameraVisible", Order::LastWins,
         [visible](MediaToolBarBase& bar) { bar.SetCameraVisible(visible); });
}

void MediaToolBarSlot::SetCameraEnabled(bool enabled)
{
    Tell("cameraEnabled", Order::LastWins,
         [enabled](MediaToolBarBase& bar) { bar.SetCameraEnabled(enabled); });
}

void MediaToolBarSlot::SetZoomVisible(bool visible)
{
    Tell("zoomVisible", Order::LastWins, [visible](MediaToolBarBase& bar) { bar.SetZoomVisible(visible); });
}

void MediaToolBarSlot::SetClearBeautifyVisible(bool visible)
{
    Tell("clearBeautifyVisible", Order::LastWins,
         [visible](MediaToolBarBase& bar) { bar.SetClearBeautifyVisible(visible); });
}

void MediaToolBarSlot::SetClearBeautifyEnabled(bool enabled)
{
    Tell("clearBeautifyEnabled", Order::LastWins,
         [enabled](MediaToolBarBase& bar) { bar.SetClearBeautifyEnabled(enabled); });
}

void MediaToolBarSlot::SetBeautifyDisableVisible(bool visible)
{
    Tell("beautifyDisableVisible", Order::LastWins,
         [visible](MediaToolBarBase& bar) { bar.SetBeautifyDisableVisible(visible); });
}

void MediaToolBarSlot::SetVideoOnWall(bool onWall)
{
    // Only a refresh of the bar's widgets.
    if (m_bar) {
        m_bar->SetVideoOnWall(onWall);
    }
}

void MediaToolBarSlot::SetRecordVisible(bool visible)
{
    Tell("recordVisible", Order::LastWins,
         [visible](MediaToolBarBase& bar) { bar.SetRecordVisible(visible); });
}

void MediaToolBarSlot::SetAddStarVisible(bool on)
{
    // The default bar's star mode follows the last of the two switches.
    Tell("addStarVisible", Order::Kept, [on](MediaToolBarBase& bar) { bar.SetAddStarVisible(on); });
}

void MediaToolBarSlot::SetStarCountVisible(bool on)
{
    Tell("starCountVisible", Order::Kept, [on](MediaToolBarBase& bar) { bar.SetStarCountVisible(on); });
}

void MediaToolBarSlot::SetStarNum(int count)
{
    Tell("starNum", Order::LastWins, [count](MediaToolBarBase& bar) { bar.SetStarNum(count); });
}

void MediaToolBarSlot::SetNickName(const QString& name)
{
    m_nickName = name;
    Tell("nickName", Order::LastWins, [name](MediaToolBarBase& bar) { bar.SetNickName(name); });
}

QString MediaToolBarSlot::GetNickName() const
{
    if (m_bar) {
        return m_bar->GetNickName();
    }
    return m_maker ? m_nickName : QString();
}

void MediaToolBarSlot::SetNickNameColor(QRgb color)
{
    Tell("nickNameColor", Order::LastWins, [color](MediaToolBarBase& bar) { bar.SetNickNameColor(color); });
}

void MediaToolBarSlot::SetCameraToolTip(const QString& tip)
{
    Tell("cameraToolTip", Order::LastWins, [tip](MediaToolBarBase& bar) { bar.SetCameraToolTip(tip); });
}

void MediaToolBarSlot::SetVolume(int level)
{
    Tell("volume", Order::LastWins, [level](MediaToolBarBase& bar) { bar.SetVolume(level); });
}

void MediaToolBarSlot::SetBeautifyButtonsVisible(bool visible)
{
    Tell("beautifyVisible", Order::LastWins,
         [visible](MediaToolBarBase& bar) { bar.SetBeautifyButtonsVisible(visible); });
}

void MediaToolBarSlot::SetAiDenoiseButtonVisible(bool visible)
{
    Tell("aiDenoiseVisible", Order::LastWins,
         [visible](MediaToolBarBase& bar) { bar.SetAiDenoiseButtonVisible(visible); });
}

void MediaToolBarSlot::OnVideoEnter()
{
    Tell("hover", Order::LastWins, [](MediaToolBarBase& bar) { bar.OnVideoEnter(); });
}

void MediaToolBarSlot::OnVideoLeave()
{
    Tell("hover", Order::LastWins, [](MediaToolBarBase& bar) { bar.OnVideoLeave(); });
}

void MediaToolBarSlot::ShowHandUp(bool show)
{
    // The bubble is a window of the bar's, shown even while the bar hides.
    if (MediaToolBarBase* bar = show ? Make() : m_bar.data()) {
        bar->ShowHandUp(show);
    }
}

QRect MediaToolBarSlot::GetCameraButtonRect() const
{
    return m_bar ? m_bar->GetCameraButtonRect() : QRect(0, 0, 0, 0);
}

void MediaToolBarSlot::GetStarButtonRect(QRect& rect) const
{
    if (m_bar) {
        m_bar->GetStarButtonRect(rect);
    }
}

void MediaToolBarSlot::UpdateMicButtons()
{
    if (m_bar) {
        m_bar->UpdateMicButtons();
    }
}

void MediaToolBarSlot::UpdateCameraButtons()
{
    if (m_bar) {
        m_bar->UpdateCameraButtons();
    }
}

void MediaToolBarSlot::UpdateZoomButtons()
{
    if (m_bar) {
        m_bar->UpdateZoomButtons();
    }
}

void MediaToolBarSlot::UpdateClearBeautifyButton()
{
    if (m_bar) {
        m_bar->UpdateClearBeautifyButton();
    }
}

void MediaToolBarSlot::UpdateRecordBadge()
{
    if (m_bar) {
        m_bar->UpdateRecordBadge();
    }
}

void MediaToolBarSlot::setVisible(bool visible)
{
    if (MediaToolBarBase* bar = visible ? Make() : m_bar.data()) {
        bar->setVisible(visible);
    }
}

bool MediaToolBarSlot::isVisible() const
{
    return m_bar && m_bar->isVisible();
}

void MediaToolBarSlot::raise()
{
    if (m_bar) {
        m_bar->raise();
    }
}
