// The enter-class reply as the web service may send it: any bytes, through
// the task's own reply slot (the reply checks, the JSON helpers and the
// course record's parse), for the teacher's course record (first byte even)
// or the study centre's (odd). The parse writes the profile's settings: the
// run has a HOME and XDG folders of its own, removed at its end.
#include "data/DataProvider.h"
#include "urls/EnterClassRoomTask.h"

#include <QByteArray>
#include <QVariant>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct OwnProfile
{
    OwnProfile()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/enter-class-fuzz.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir = pattern;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string path = dir + "/" + name;
            std::filesystem::create_directories(path);
            ::setenv(name, path.c_str(), 1);
        }
    }
    ~OwnProfile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static OwnProfile profile;
    if (size == 0) {
        return 0;
    }
    DataProvider::GetInstance()->SetStudyCenter((data[0] & 1) != 0);
    EnterClassRoomTask* task = new EnterClassRoomTask;
    task->OnNetworkResponse(EnterClassRoomTask::kRequestId, 0,
                            QByteArray(reinterpret_cast<const char*>(data) + 1, int(size - 1)), QVariant());
    delete task;
    DataProvider::GetInstance()->SetCurrentCourse({});
    return 0;
}
