#pragma once

#include <string>

namespace korbo {

// An event about one member, for Engine::Raise, which takes it over.
template <typename T> T* UserEvent(const std::string& user)
{
    auto* event = new T;
    event->userId = user;
    return event;
}

} // namespace korbo
