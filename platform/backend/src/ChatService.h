#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The classroom chat's HTTP services: the sensitive-word filters, the chat
// picture store and its content check, the teacher's kick-out, the two
// translation engines and the consultants' private messages. Every route
// that names a user checks that user's token; malformed input is refused
// with a logged reason and no other request is touched.
//
//  GET  /text/sensiword/v1/filter?text=..&token=..&user_id=..  {"code":0,"res":{"word_count":N}}
//       with N the words of DIR/sensitive_words.txt (one a line; default "badword") found in
//       the text; 401 for a token no account holds.
//  GET  /text/sensiword/v2/filter?text=..&chatToken=..&tsign=..  the same, signed like the
//       student web service (DIR/student_sign_salt); 403 for a bad signature.
//  POST /Upload/picExist?fileName=<md5>.<jpg|png>  {"code":"302"} when the picture is stored,
//       else {"code":"404"}; 400 for any other name.
//  POST /Upload/talkLogPic  multipart upfile, filename, key, submit: "filename" must be the
//       MD5 of the file's bytes and "key" the MD5 of filename + the upload salt
//       (DIR/upload_pic_salt, else the client's default); stored as
//       DIR/pictures/<md5>.<ext>, answered "200 OK"; 400/403 otherwise.
//  GET  /upload/talk_pic/<a>/<bc>/<md5>.<ext>  a stored picture (404 when unknown).
//  POST /MsgPicCheck {"courseid","image"}  {"checkresult":"PASS"}, or "review" when
//       DIR/pic_review/<md5>.<ext> exists.
//  GET  /QzRule/kick_out?token=..&u_id=..&o_id=..&c_id=..&c_type=..  code 1 when the caller
//       teaches class c_id and u_id is a member of it; 10401 (token), 10403 (not its
//       teacher), 10404 (not a member), 10400 (bad fields).
//  GET  /Qz/Trans/Trans_index and /Qz/SoGouTrans/Trans_index ?q=..&doctype=json&ssoToken=..
//       &lang=..  a small dictionary: a known word gives "basic" (phonetic, explains),
//       other text "translation"; "errorCode" "0", or "203" while DIR/translate_down_youdao
//       (or _sogou) exists; "source_cn"/"source_en" name the engine; 401 for a bad token.
//  GET  /SendMessage/SendSvcMessage?user_id=..&..  user_id must be a seed teacher; each
//       message is appended to DIR/private_messages.jsonl: {"code":1}; 10404 otherwise.
//
// Threads: handlers run on any server thread; the message file is written
// under one lock.
class ChatService
{
public:
    using TokenLookup = std::function<const Account*(const std::string& token)>;

    ChatService(const SeedData& seed, std::string dataDir, TokenLookup lookup);
    void Register(Router& router);

    // The upload salt the client uses unless its settings name another.
    static constexpr const char* kDefaultUploadSalt = "TavloPicSalt14";

private:
    void HandleFilter(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                      bool signedForm);
    void HandlePicExist(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleUpload(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleDownload(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandlePicCheck(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleKick(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleTranslate(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                         const std::string& engine);
    void HandlePrivateMessage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    const std::string m_dataDir;
    TokenLookup m_lookup;
    std::mutex m_messageLock;
};

// "<32 letters or digits>.jpg" or ".png".
bool IsChatPictureName(const std::string& name);

} // namespace backend
