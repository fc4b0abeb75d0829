#include "LiveAnnouncement.h"

#include <Poco/JSON/Object.h>
#include <sstream>

namespace backend {

std::string LiveAnnouncement(const std::string& broadcaster, const std::string& room, const char* action,
                             const std::string& url)
{
    Poco::JSON::Object announcement(Poco::JSON_PRESERVE_KEY_ORDER);
    announcement.set("version", "1");
    announcement.set("user_id", broadcaster);
    announcement.set("room_id", room);
    announcement.set("action", action);
    announcement.set("url", url);
    std::ostringstream text;
    announcement.stringify(text);
    return text.str();
}

} // namespace backend
