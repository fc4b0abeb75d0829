#pragma once

#include "student/LoginAccountBaseTask.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The steps the sign-in tasks share (the interface itself,
// LoginAccountBaseTask, is the student library's header): the failure
// notice on the bus, the host list step and the hand-over to the signalling
// sign-in.
//
// A task never announces its own success: after a good reply it stores what
// the next start needs and calls SVCManager::LoginQZServer; the façade's
// state 7 (or 6) then comes on the bus. Every failure is state 5 with a
// translated notice.
//
// Threads: GUI thread; replies reach the tasks there.

namespace signin {

// Request ids of the sign-in replies.
enum RequestId : unsigned long
{
    kAccountLoginRequest = 1,
    kStLoginRequest = 502,
    kCodeTicketRequest = 503,
    kMessageRequest = 504,
    kLoginTicketRequest = 505,
    kRegisterRequest = 506,
    kAreaCodeRequest = 901,
    kVerifyTokenRequest = 912,
};

// Notice keys of the tasks (translated under "QObject").
constexpr const char* kNoticeNetwork = "qz_login_load_tips_error_wifi";
constexpr const char* kNoticeDataError = "Sorry,data error.";
constexpr const char* kNoticePhoneOrCode = "Sorry,Phone or code error.";

// State 5 on the bus with the notice translated.
void AnnounceFailure(const QString& noticeKey);

// The reply's text for a log line: token, password, ticket and signature
// values masked.
QString RedactedForLog(const QString& text);

// The host list step of a sign-in reply: the test host and the reply's
// usable entries join the lists, hostlist.json is replaced, the first host
// becomes the main host.
void CheckHostList(const QJsonObject& reply, QStringList& hosts, QStringList& descriptions,
                   const QString& function);

// Hands the signed-in record to the relay service (RelayUser), then starts
// the signalling sign-in.
void HandOverToSignalling();

} // namespace signin
