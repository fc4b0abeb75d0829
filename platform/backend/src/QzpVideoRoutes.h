#pragma once

#include "Router.h"
#include "SeedData.h"

#include <mutex>
#include <string>

namespace backend {

// The courseware player's video list and its files.
//
//  POST /queryid   body {"id": "<courseId>"} (a number or its decimal text, no other key):
//       {"result":0,"files":[{"name","origin_md5","origin_url"}]} from DIR/qzp/<courseId>.json;
//       "result" 1 for an unknown id or any other body. An "origin_url" that starts with "/" is
//       given as an address of this server (its scheme and Host).
//  GET  /qzp/<md5>.mp4   the file DIR/qzp/<md5>.mp4 (32 lower-case hexadecimal digits).
//
// The first list request makes, when DIR/qzp holds no list yet, a short video with ffmpeg
// (a test pattern with its running time, 30 s: long enough to pause and seek in) and lists it for every
// one-to-one course of the seed.
//
// Threads: any server thread; making the video is serialised.
class QzpVideoRoutes
{
public:
    QzpVideoRoutes(const SeedData& seed, std::string dataDir);

    void Register(Router& router);

private:
    void HandleQuery(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void EnsureSampleVideo();

    const SeedData& m_seed;
    const std::string m_dir;
    std::mutex m_makeLock;
    bool m_made = false;
};

} // namespace backend
