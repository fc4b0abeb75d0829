#pragma once

#include "ClassInfoService.h"
#include "ObjectStorage.h"
#include "Router.h"
#include "SeedData.h"

#include <mutex>
#include <string>

namespace backend {

// The student pages' song resources and their signed credentials request.
// Both check chatToken and tsign as the other student routes do (401 for
// an unknown token, 403 for a bad tsign).
//
//  POST /user/image/get_temp_token?business_type=..&..&chatToken=..&tsign=..  (the student form,
//       beside the gateway's GET form) -> {"code":10000,"success":true,"msg":"success","res":{endpoint,
//       access_key_id, access_key_secret, bucket_name, security_token, expiration, request_id}}.
//  POST /User/getChildrenSongs?unitId=N&..  -> {"code":10000,"res":{"ossDomain": "<origin>/static/songs/",
//       "backgroundAudio": "<unitId>/background.wav?md5=<hex>", "compoundUrl":
//       "<unitId>/video.mp4?md5=<hex>", "contents": [{startTime, endTime}]}} for a unit of the seed's "songs"
//       ({unitId: contents}; without that member unit 1 has two slices). The files are
//       DIR/static/songs/<unitId>/background.wav and video.mp4, made with ffmpeg when missing. Any other
//       unit: {"code":10404}.
//
// Threads: handlers run on any server thread; making the files is locked.
class StudentSongRoutes
{
public:
    StudentSongRoutes(ObjectStorage& storage, std::string dataDir, ClassInfoService::TokenLookup lookup);
    void Register(Router& router);

private:
    void HandleTempToken(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleSongs(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    const Account* Caller(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                          std::map<std::string, std::string>& params);
    // The unit's slices as JSON text, or empty for a unit without a song.
    std::string Contents(const std::string& unitId) const;
    // The unit's two files, made when missing; false when they cannot be.
    bool EnsureFiles(const std::string& unitId, std::string* audio, std::string* video);

    ObjectStorage& m_storage;
    const std::string m_dataDir;
    ClassInfoService::TokenLookup m_lookup;
    std::mutex m_makeLock;
};

} // namespace backend
