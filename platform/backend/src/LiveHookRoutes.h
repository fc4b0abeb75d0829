#pragma once

#include "Router.h"
#include "SeedData.h"

#include <cstdint>
#include <string>

namespace backend {

// The live server's publish check (nginx-rtmp's on_publish), served on its
// own plain HTTP port on loopback (--live-hook-port):
//
//  POST /live/on_publish   form fields app, name, wsSecret, wsTime (nginx
//                          passes the publish address's query along). 200
//                          when the stream name is "<courseKey>_<uid>_2" of a
//                          course whose avClientInfo has live_push_config_v2
//                          with a wskey, uid is one of its members, wsTime is
//                          within 30 minutes of now and wsSecret is
//                          MD5(wskey + "/" + app + "/" + name + wsTime) in
//                          hex; 403 otherwise, and nginx drops the publisher.
//
// Threads: the handler may run on any server thread; it only reads the seed.
class LiveHookRoutes
{
public:
    // Gives every course of style 1 or 14 the live push configuration
    // {prefix, wskey, width, height, fps, bps, gop} in its avClientInfo, as
    // the JSON text of live_push_config_v2.
    static void AddLivePush(SeedData* seed, const std::string& prefix, const std::string& wskey);

    static constexpr int64_t kMaxSkewSeconds = 30 * 60;

    explicit LiveHookRoutes(const SeedData& seed) : m_seed(seed) {}
    void Register(Router& router);

    // The check itself; *why tells a refusal's reason.
    bool Allowed(const std::string& app, const std::string& name, const std::string& secret,
                 const std::string& time, int64_t nowSeconds, std::string* why) const;

private:
    const SeedData& m_seed;
};

} // namespace backend
