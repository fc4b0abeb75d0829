#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The teacher's assistant page and the teaching-assist catalogue.
//
//  GET /Timetable/assistant?relId=N&ssoToken=..&buildver=..&lang=..&token=..&from=pc
//      a small page showing what the client hands it ("CourseInfo", "TokenInfo"); the token must
//      be an account's chat token and relId that account's uid (403 otherwise).
//  GET /queryClassify?course_type=..   {"result":0,"classify_info_list":[{"id","name_en","name_cn"}]}
//  GET /queryOption?classify_id=ID&page_size=N&page_index=N
//      {"result":0,"option_info_list":[{"id","classify_id","name_en","name_cn","win_width",
//      "win_height","position_x","position_y","icon","video","time","video_md5"}]};
//      an unknown classify gives an empty list. Addresses are this server's.
//  GET /tokoassist/<name>   the icons and videos (plain names only).
//
// The icons (PNG) and two short videos are made with ffmpeg at the first catalogue request.
//
// Threads: any server thread; making the files is serialised.
class TeachingAssistRoutes
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;

    TeachingAssistRoutes(std::string dataDir, AccountLookup lookup);
    void Register(Router& router);

private:
    void HandleAssistant(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleClassify(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleOption(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The two videos' MD5s ("" when ffmpeg could not make them).
    void EnsureFiles();

    const std::string m_dir;
    AccountLookup m_lookup;
    std::mutex m_makeLock;
    bool m_made = false;
    std::string m_videoMd5[2];
};

} // namespace backend
