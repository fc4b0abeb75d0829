#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The device check service the main program asks after a sign-in, and the
// teacher gateway's device record.
//
//  GET  /Log/isNeedDeviceCheck?hardware_id=..&relId=..
//       {"code":0,"res":{"is_need":1|0}}: 1 when the seed's needCheck lists relId.
//  GET  /Log/isLoopbackRequired?relId=..
//       {"code":0,"res":{"is_required":0|1,"bandwidth":N}} from the seed's
//       loopback[relId] (defaults 0 and 5).
//  GET  /Log/getDeviceCheckRequirements
//       {"code":0,"res":[{"name","value"}...]}: the seed's requirements, else a
//       default list.
//  GET  /Log/deviceCheck?from=..&hw_cpu=..&...&token=..&ssoToken=..&relId=..
//       token: the chat token or a live sso token of the account relId names
//       (10401 otherwise). Each item is judged against the seed's thresholds;
//       {"code":0,"res":{"result":1|0,"detail":{item:1|0,...}}}.
//  POST /teacher/v1/teacher_data_upload/upload_device_login   (form, same token check)
//       {"code":0,"message":"success"}.
//  GET  /content-resource/recruit/device-check/gpu-test/1.0.0/index.html[?mode=ok|fail|silent]
//       the graphics test page (WebGL drawing read back; reports through the
//       page bridge: cpp_UploadInfo, cpp_LoadSuccess or cpp_LoadFail).
//  GET  /Auth/qzAutoLogin?ssoToken=..  a plain landing page for recruits.
//  GET  /_backend/device_checks  {"records":[...]}: every request above, oldest
//       first, as kept in DIR/device_checks.jsonl (tokens left out).
//
// Seed: "deviceCheck": {"needCheck": [relId], "loopback": {"<relId>":
// {"required": 0|1, "bandwidth": N}}, "requirements": [{"name","value"}],
// "thresholds": {item: value}}, every member optional, read from
// DIR/seed.json at each request. Items of thresholds that end in "usage" or
// are "ping_delay" pass at or below the value, the others at or above it;
// the four yes/no items (speaker, microphone, camera, GPU) need 1 unless the
// seed says otherwise; items without a threshold pass.
//
// Threads: handlers on any server thread; the record file is appended under
// a lock.
class DeviceCheckRoutes
{
public:
    using TokenLookup = std::function<const Account*(const std::string& token)>;

    DeviceCheckRoutes(const SeedData& seed, std::string dataDir, TokenLookup lookup);
    void Register(Router& router);

private:
    void HandleNeedCheck(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleLoopback(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleRequirements(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleReport(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleUpload(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleRecords(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void Keep(const std::string& line);

    const SeedData& m_seed;
    const std::string m_dataDir;
    TokenLookup m_lookup;
    std::mutex m_lock;
};

} // namespace backend
