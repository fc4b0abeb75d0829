/*
 * Holds one shared State through which a test steers the scripted runtime and learns what it did.
 * The test sets replies, failures and device lists; the runtime reads them as it answers, and
 * reports back through Record and CountFrame. Getters hand out copies taken under the state lock,
 * so two calls in a row are not one atomic step. WaitForCall and WaitForFrames block the test
 * until the record or the frame count has got far enough. Events travel the other way, through an
 * injector that the live runtime sets and that has a lock of its own.
 */
#include "ScriptControl.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>

namespace scripted {
namespace {

// Outside a test (a probe run), the environment sets the room's controls
// and a file that every recorded call and frame is appended to.
bool EnvControls()
{
    // Just the exact text 1 turns the controls on; an unset variable or a value such as "true"
    // leaves them off.
    const char* on = std::getenv("SCRIPTED_ROOM_CONTROLS");
    return on != nullptr && std::strcmp(on, "1") == 0;
}

void AppendToCallLog(const std::string& line)
{
    // Apart from State's lock, so a slow disk holds up other log writers but no reader of the
    // script.
    static std::mutex lock;
    const char* path = std::getenv("SCRIPTED_CALL_LOG");
    if (path == nullptr || *path == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Opened and closed for each line, so a line is in the file even if the process ends abruptly
    // afterwards. If the file cannot be opened the line is dropped and the call goes on.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

struct State
{
    std::mutex lock;
    // Signalled for new calls and for a change of the hold. Waiters for different things share it,
    // so a sender must use notify_all.
    std::condition_variable changed;
    std::map<std::string, Reply> replies;
    std::map<std::string, std::string> clientInfo;
    std::vector<Call> calls;
    int failClassObjects = 0;
    bool noRuntime = false;
    bool roomControls = EnvControls();
    bool controlsHeld = false;
    long long frames = 0;
    unsigned lastFrameWord = 0;
    // Frame waiters and their targets: a frame wakes them only when the
    // lowest target is reached, so counting costs the sender no wake-up.
    std::condition_variable framesReached;
    // A multiset, so two waiters for the same count have an entry each, and the first element is
    // the lowest target.
    std::multiset<long long> frameTargets;
    // Held while the injector runs, so the runtime that set it (and its
    // library) cannot go in the middle of a call.
    std::mutex injectLock;
    Injector injector;
    // Reset leaves this alone: objects made before it still count themselves down when they go.
    int live = 0;
    // Empty until Reset, SetDevices or Devices first fills it with the synthetic lists.
    std::map<int, std::vector<Device>> devices;
    std::map<int, bool> failedLists;
};

std::map<int, std::vector<Device>> SyntheticDevices()
{
    return {
        {1,
         {{1, 0, "50000000", "USB Camera", 0, 0},
          {1, 1, "50000001", "Integrated Camera", 1, 1},
          {4, 2, "50000002", "Capture Card", 0, 0}}},
        {2, {{2, 0, "10000000", "Headset Microphone", 1, 1}, {2, 1, "10000001", "Array Microphone", 0, 0}}},
        {3, {{3, 0, "30000000", "Speakers", 0, 0}, {3, 1, "30000001", "Headphones", 1, 1}}},
    };
}

State& S()
{
    static State state;
    return state;
}

std::string ThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

} // namespace

void Reset()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.replies.clear();
    s.clientInfo.clear();
    s.calls.clear();
    s.failClassObjects = 0;
    s.noRuntime = false;
    s.devices = SyntheticDevices();
    s.failedLists.clear();
    s.roomControls = EnvControls();
    s.controlsHeld = false;
    s.frames = 0;
    s.lastFrameWord = 0;
}

void SetReply(const std::string& op, const Reply& reply)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().replies[op] = reply;
}

Reply ReplyFor(const std::string& op)
{
    std::lock_guard<std::mutex> guard(S().lock);
    const auto it = S().replies.find(op);
    // An operation without a script succeeds: hr 0, then a callback with code 0 and no delay.
    return it == S().replies.end() ? Reply{} : it->second;
}

bool HasReply(const std::string& op)
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().replies.count(op) > 0;
}

void FailClassObjects(int n)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().failClassObjects = n;
}

// Uses up one refusal per call. After FailClassObjects(2) it answers true, true, then false.
bool TakeClassObjectFailure()
{
    std::lock_guard<std::mutex> guard(S().lock);
    if (S().failClassObjects <= 0) {
        return false;
    }
    --S().failClassObjects;
    return true;
}

void SetNoRuntimeInterface(bool on)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().noRuntime = on;
}

bool NoRuntimeInterface()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().noRuntime;
}

void Record(const std::string& call)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.calls.push_back(Call{call, ThreadName()});
    }
    // Written after the state lock is released, so file access does not block threads that read
    // the script.
    AppendToCallLog(call);
    s.changed.notify_all();
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().calls;
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> out;
    for (const Call& c : Calls()) {
        out.push_back(c.name);
    }
    return out;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().calls.clear();
}

bool WaitForCall(const std::string& prefix, int timeoutMs)
{
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        // Searches the whole record, so a call made before the wait counts too; ClearCalls first
        // to wait for a new one. The prefix "12.Set" matches "12.SetValue(a=b)", and an empty
        // prefix matches whatever call is recorded.
        for (const Call& c : s.calls) {
            if (c.name.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    });
}

void SetClientInfo(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().clientInfo[key] = value;
}

std::string ClientInfo(const std::string& key)
{
    std::lock_guard<std::mutex> guard(S().lock);
    const auto it = S().clientInfo.find(key);
    return it == S().clientInfo.end() ? std::string() : it->second;
}

void SetInjector(Injector injector)
{
    std::lock_guard<std::mutex> guard(S().injectLock);
    S().injector = std::move(injector);
}

bool Inject(const std::string& event, long long a, long long b)
{
    // Held for the whole call, and not recursive: an injector must not call Inject or SetInjector
    // itself. The state lock stays free, so it may read the script.
    std::lock_guard<std::mutex> guard(S().injectLock);
    if (!S().injector) {
        return false;
    }
    S().injector(event, a, b);
    return true;
}

int LiveObjects()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().live;
}

void ObjectMade()
{
    std::lock_guard<std::mutex> guard(S().lock);
    ++S().live;
}

void ObjectGone()
{
    std::lock_guard<std::mutex> guard(S().lock);
    --S().live;
}

void SetRoomControls(bool on)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().roomControls = on;
}

bool RoomControls()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().roomControls;
}

void HoldControls(bool hold)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.controlsHeld = hold;
    }
    s.changed.notify_all();
}

bool WaitWhileControlsHeld(int limitMs)
{
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return !s.controlsHeld; });
}

void CountFrame(unsigned firstWord)
{
    State& s = S();
    long long count = 0;
    bool reached = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        count = ++s.frames;
        s.lastFrameWord = firstWord;
        // With targets 3 and 10, frames 1 and 2 wake nobody. Frame 3 wakes both waiters; the one
        // for 10 finds its count not reached and sleeps on.
        reached = !s.frameTargets.empty() && count >= *s.frameTargets.begin();
    }
    AppendToCallLog("frame " + std::to_string(count) + " " + std::to_string(firstWord));
    if (reached) {
        s.framesReached.notify_all();
    }
}

long long FrameCount()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().frames;
}

unsigned LastFrameWord()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().lastFrameWord;
}

bool WaitForFrames(long long count, int timeoutMs)
{
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    // Entered under the lock that CountFrame takes, so no frame can slip between registering the
    // target and waiting for it.
    const auto target = s.frameTargets.insert(count);
    const bool reached = s.framesReached.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                                  [&] { return s.frames >= count; });
    // Erased by iterator, which removes this waiter's entry alone and not another's equal target.
    s.frameTargets.erase(target);
    return reached;
}

void SetDevices(int listType, const std::vector<Device>& devices)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    // Filled before the one list is replaced; otherwise the map would no longer be empty and the
    // other types would never get their synthetic devices.
    if (s.devices.empty()) {
        s.devices = SyntheticDevices();
    }
    s.devices[listType] = devices;
}

std::vector<Device> Devices(int listType)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.devices.empty()) {
        s.devices = SyntheticDevices();
    }
    const auto it = s.devices.find(listType);
    return it == s.devices.end() ? std::vector<Device>() : it->second;
}

void FailDeviceList(int listType, bool fail)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failedLists[listType] = fail;
}

bool DeviceListFails(int listType)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.failedLists.find(listType);
    return it != s.failedLists.end() && it->second;
}

} // namespace scripted
