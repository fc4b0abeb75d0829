#pragma once

#include "Router.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// The strategy engine's push service and its static files.
//
//  GET  /push/sub?topics=struna&since_time=N&timeout=S  long poll: {"errcode":0,"tm":T} once the
//       topic's mark T is above N, else after min(S, the hold limit) seconds with the current
//       mark. A client that hangs up ends the wait.
//  POST /push/sync  {"sync":[{"key":"struna","val":"","ver":V}]} -> {"errcode":0,"list":[the
//       messages after version V, at most kSyncBatch], "sync":[{"key":"struna","cur":C,"next":N}]}
//       (C the last version handed out, N the newest).
//  POST /push/pub?topics=struna  body: one change command object; queues it as the next
//       version and wakes the long polls -> {"errcode":0,"ver":V,"tm":T}. For tests and demos:
//       a control route, with the admin secret only (401 without).
//  GET  /qz/struna2/static/<path>  the file DIR/struna2/static/<path>; paths with empty, "."
//       or ".." segments, backslashes or control characters are refused.
//
// At start the stand-in's own strategy lists are written: DIR/struna2/static/lists/
// standin.json and its sub-strategy files in sub/ (the media engine switch: thresholds,
// error count, switch modes, the band-width tool; see kStandInList), and standin_demo.json,
// the same with the classroom's device hints and the teacher's assistant switched on (the
// demo's; kDemoList). Nothing points clients at one until a change command names it:
// POST /push/pub {"cmd":16711742,"strategyPath":"./static/lists/standin.json"}.
//
// Errors are {"errcode":N,"errmsg":"..."} with an HTTP error status.
// Threads: handlers run on any server thread.
class StrunaPush
{
public:
    static constexpr int kSyncBatch = 2;
    static constexpr int kMaxHoldSec = 119;
    // The static path of the stand-in's own strategy list.
    static constexpr const char* kStandInList = "./static/lists/standin.json";
    static constexpr const char* kDemoList = "./static/lists/standin_demo.json";

    explicit StrunaPush(std::string dataDir);
    void Register(Router& router);

    // The static path's file under DIR, or empty when the path is refused.
    std::string StaticFile(const std::string& decodedPath) const;

private:
    void WriteStandInStrategies() const;
    void HandleSub(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleSync(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandlePublish(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleStatic(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    std::string m_dataDir;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages; // version N is m_messages[N - 1]
    int64_t m_tm = 0;
};

} // namespace backend
