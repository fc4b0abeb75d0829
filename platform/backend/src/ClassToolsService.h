#pragma once

#include "Router.h"
#include "SeedData.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The pages and lists the classroom tools load from the back-end, each a
// small page of ours speaking its tool's page protocol.
//
//  GET  /index.html                 the clicker page (the clicker's page base is this host
//                                   followed by "/index.html#/")
//  GET  /cn_chess/stu.html          the board game's student page
//  GET  /cn_chess2/index.html       the board game's teacher page
//  GET  /QzTechnicalSupport/call?uid=..&cid=..&token=..&time=..&ctype=..   the support sheet;
//       403 unless token is uid's and uid a member of the class cid
//  POST /QzTechnicalSupport/submit?<the same query>   a sheet's ticket (JSON body), checked
//       alike; {"code":0,"sheet":N}; kept in DIR/tech_support_sheets.jsonl
//  GET  /Qz/QzConf/getInstructList?appoint_id=..&relId=..&token=..   the teacher instructions:
//       {"code":0,"res":{"petImgUrl","instructList"}} from DIR/instructions.json (written with
//       two types and three items when missing); addresses starting with "/" get this
//       host in front. 403 unless token is relId's and relId a member of appoint_id.
//  GET  /Qz/instruct/<name>.svg|.wav   the instructions' pictures and short tones
//
// Threads: every handler may run on any server thread; the sheet file is
// appended under a lock.
class ClassToolsService
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;
    ClassToolsService(const SeedData& seed, std::string dataDir, AccountLookup lookup);
    void Register(Router& router);

    // A short tone as a 16-bit mono WAV file, its pitch from the name.
    static std::string ToneWav(const std::string& name);
    // A round picture with the name's first letter.
    static std::string LetterSvg(const std::string& name);

private:
    void HandlePage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleSupportSheet(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleSupportSubmit(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleInstructList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleInstructFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The account of token when it is uid's and uid is a member of class
    // classId; null otherwise (logged).
    const Account* MemberOf(const std::string& token, const std::string& uid, const std::string& classId,
                            const std::string& what);

    const SeedData& m_seed;
    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::mutex m_sheetLock;
    int m_sheets = 0;
};

} // namespace backend
