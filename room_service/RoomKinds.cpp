/*
 * Maps a course style to a room kind, and a room kind to the factories that build its media
 * manager and sink. One RoomFactories object serves the whole process: libraries fill it through
 * the setters, and the room service reads it back through the getters. One lock guards both maps,
 * and the getters hand out copies, so a factory runs outside the lock.
 */
#include "RoomFaces.h"

// The callback runs only for styles 0 and 9: style 9 with a true answer gives OneToManyDemo, while
// 28 gives OneToOneDemo without asking.
RoomKind RoomKindOf(int courseStyle, const std::function<bool()>& isDemo)
{
    switch (courseStyle) {
    case 0:
        return isDemo() ? RoomKind::OneToOneDemo : RoomKind::OneToOne;
    case 28:
        return RoomKind::OneToOneDemo;
    case 9:
        return isDemo() ? RoomKind::OneToManyDemo : RoomKind::SmallClass;
    case 2:
    case 16:
    case 126:
        return RoomKind::SmallClass;
    case 26:
        return RoomKind::Lecture;
    case 1:
    case 12:
    case 14:
        return RoomKind::OneToN;
    case 9999:
        return RoomKind::DeviceTest;
    // Any style not listed, negative numbers included, becomes an open class, so the caller gets a
    // kind in every case.
    default:
        return RoomKind::OpenClass;
    }
}

const char* RoomKindName(RoomKind kind)
{
    switch (kind) {
    case RoomKind::OneToOne:
        return "1V1";
    case RoomKind::OneToOneDemo:
        return "1V1Demo";
    case RoomKind::OneToManyDemo:
        return "1VMvDemo";
    case RoomKind::SmallClass:
        return "SmallClass";
    case RoomKind::Lecture:
        return "1VMLC";
    case RoomKind::OneToN:
        return "1VN";
    case RoomKind::DeviceTest:
        return "Test";
    case RoomKind::OpenClass:
        return "OpenClass";
    }
    return "?";
}

RoomFactories& RoomFactories::Instance()
{
    static RoomFactories factories;
    return factories;
}

void RoomFactories::SetRoomKind(RoomKind kind, MediaFactory media, SinkFactory sink)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_rooms[kind] = {std::move(media), std::move(sink)};
}

void RoomFactories::SetMedia(RoomKind kind, MediaFactory media)
{
    std::lock_guard<std::mutex> g(m_lock);
    // A kind seen for the first time gets an entry whose sink half is empty until SetSink fills
    // it.
    m_rooms[kind].first = std::move(media);
}

void RoomFactories::SetSink(RoomKind kind, SinkFactory sink)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_rooms[kind].second = std::move(sink);
}

void RoomFactories::SetCapture(CaptureKind kind, CaptureFactory factory)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_captures[kind] = std::move(factory);
}

void RoomFactories::Clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_rooms.clear();
    m_captures.clear();
}

RoomFactories::MediaFactory RoomFactories::Media(RoomKind kind)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_rooms.find(kind);
    // Empty when the kind is unknown or only its sink was set; test it before calling, since an
    // empty std::function throws.
    return it == m_rooms.end() ? MediaFactory() : it->second.first;
}

RoomFactories::SinkFactory RoomFactories::Sink(RoomKind kind)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_rooms.find(kind);
    return it == m_rooms.end() ? SinkFactory() : it->second.second;
}

RoomFactories::CaptureFactory RoomFactories::Capture(CaptureKind kind)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_captures.find(kind);
    return it == m_captures.end() ? CaptureFactory() : it->second;
}
