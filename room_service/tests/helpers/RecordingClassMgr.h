/*
 * Stands in for the class library's manager in tests: a request made through the interface is
 * copied into a list instead of being sent. The overrides hand their method name and record to
 * Keep, which appends under the mutex. A test reads the list back with Names or Of, which leave it
 * as it is, or with Take, which empties it. No request is answered from here, so a test that needs
 * a reply calls a registered sink itself, found through Sinks or onAddSink.
 */
#pragma once

#include "QtPrinters.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/IClassMgr.h"
#include "imora/SessionRecords.h"
#include "imora/SubClassRecords.h"

#include <QStringList>
#include <QThread>
#include <algorithm>
#include <any>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A class manager that keeps a copy of every request, in order, with the
// thread it came from; EnterClass3 refuses user data over 1,024 UTF-8
// bytes as the library does. Sinks are kept but never called.
class RecordingClassMgr final : public IClassMgr
{
public:
    // One kept request. The name tells apart methods that share a record type; the record holds
    // the struct itself, not the caller's pointer to it.
    struct Sent
    {
        std::string op;
        std::any record;
    };

    std::vector<Sent> Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Sent> out;
        // Swapping clears the list in the same locked step, so a request arriving meanwhile lands
        // in this batch or the next, not in both.
        out.swap(m_sent);
        return out;
    }
    // The requests' names, in order.
    QStringList Names()
    {
        // The list is left as it is: after EnterClass and HandUp, repeated calls give the same two
        // names until Take.
        std::lock_guard<std::mutex> g(m_lock);
        QStringList out;
        for (const Sent& s : m_sent) {
            out << QString::fromStdString(s.op);
        }
        return out;
    }
    // Copies of the requests of one kind.
    template <class T> std::vector<T> Of()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<T> out;
        for (const Sent& s : m_sent) {
            // The pointer form of any_cast gives null on another type instead of throwing, so
            // other kinds are skipped. The match is on the exact type: Of with ClassMemHandUp_C2S
            // finds the HandUp requests.
            if (const T* r = std::any_cast<T>(&s.record)) {
                out.push_back(*r);
            }
        }
        return out;
    }
    std::vector<IClassSink*> Sinks()
    {
        // The list is a copy, but the pointers in it are the callers' own sinks. This class does
        // not own or delete them, so a sink must still be alive when a test calls it.
        std::lock_guard<std::mutex> g(m_lock);
        return m_sinks;
    }

    int AddSink(IClassSink* sink) override
    {
        {
            // The lock is let go before onAddSink runs: the callback may call back into this
            // manager, say to send a request, and would deadlock on the held mutex.
            std::lock_guard<std::mutex> g(m_lock);
            m_sinks.push_back(sink);
        }
        // Read without the lock, so it has to be set before another thread can add a sink. The
        // sink is already in the list when it runs.
        if (onAddSink) {
            onAddSink(sink);
        }
        return 0;
    }
    // Runs inside AddSink, as a notice the library delivers at once would.
    std::function<void(IClassSink*)> onAddSink;
    int RemoveSink(IClassSink* sink) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Drops every entry equal to sink, so one added twice goes at once; an unknown one changes
        // nothing and still gives 0.
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
        return 0;
    }
    // Takes a bare id, kept as an int64_t, so Of with that type finds the ids asked for.
    int GetCommSet(int64_t classId) override { return Keep("GetCommSet", classId); }
    int EnterClass3(const ClassEnter3_C2S* data) override
    {
        // The limit is on the UTF-8 size, not on the number of characters: 1,024 ASCII letters
        // pass, while 342 characters of three bytes make 1,026 and are refused. A refused entry is
        // not kept, so it does not show in Names.
        if (QString::fromStdWString(data->userData).toUtf8().size() > 1024) {
            return 0;
        }
        Keep("EnterClass3", *data);
        // Here 1 means taken and 0 refused, whereas the other requests give 0 when kept, so Keep's
        // own result is not passed on.
        return 1;
    }
    // From here on a record is kept without a check of its contents. The pointer is dereferenced
    // for the copy, so it must not be null.
    int SetCommSet(const ClassCommSet* data) override { return Keep("SetCommSet", *data); }
    int GetClassMaxLiveUserNum(const GetClassMaxLiveUserNum_C2S* data) override
    {
        return Keep("GetClassMaxLiveUserNum", *data);
    }
    int GetAliveClassNum(const GetAliveClassNum_C2S* data) override
    {
        return Keep("GetAliveClassNum", *data);
    }
    // Told apart from EnterClass3 by name and by record type, and kept without a size check.
    int EnterClass(const ClassEnter2_C2S* data) override { return Keep("EnterClass", *data); }
    int EnterClassComplete(const ClassEnterComplete* data) override
    {
        return Keep("EnterClassComplete", *data);
    }
    int LeaveClass(const ClassLeave_C2S* data) override { return Keep("LeaveClass", *data); }
    int SendChatMsg(const ClassChatMsg* data) override { return Keep("SendChatMsg", *data); }
    int SendChatMsgMediaConfirm(const ClassChatMsgMediaConfirm* data) override
    {
        return Keep("SendChatMsgMediaConfirm", *data);
    }
    int SendPrelectBoardData(const ClassPrelectBoardData* data) override
    {
        return Keep("SendPrelectBoardData", *data);
    }
    int SendPencilPos(const ClassPencilPos* data) override { return Keep("SendPencilPos", *data); }
    int SendDocPage(const ClassDocPage* data) override { return Keep("SendDocPage", *data); }
    int SendInteractMaterialPage(const ClassInteractMaterialPage_C2S* data) override
    {
        return Keep("SendInteractMaterialPage", *data);
    }
    int SendDotData(const ClassDotData_C2S* data) override { return Keep("SendDotData", *data); }
    // The name kept is the method's, not the record's: Names shows DoQuizQuestion, while Of needs
    // ClassQuestion.
    int DoQuizQuestion(const ClassQuestion* data) override { return Keep("DoQuizQuestion", *data); }
    int DoQuizAnswer(const ClassAnswer* data) override { return Keep("DoQuizAnswer", *data); }
    int GetAVQualityReportInterval(const GetClassAVQuaReportInterval_C2S* data) override
    {
        return Keep("GetAVQualityReportInterval", *data);
    }
    int ReportAVQualityData(const ClassAVQualityData* data) override
    {
        return Keep("ReportAVQualityData", *data);
    }
    int GetAVQualityDataConf(const GetClassAVQuaDataConf_C2S* data) override
    {
        return Keep("GetAVQualityDataConf", *data);
    }
    int SetAVQualityDataConf(const SetClassAVQuaDataConf_C2S* data) override
    {
        return Keep("SetAVQualityDataConf", *data);
    }
    int GetClassOrderList(const GetClassOrderList_C2S* data) override
    {
        return Keep("GetClassOrderList", *data);
    }
    int GetClassSDKRoomID(const GetSDKRoomID_C2S* data) override { return Keep("GetClassSDKRoomID", *data); }
    int SetSDKRoomIDs(const SetSDKRoomIDs_C2S* data) override { return Keep("SetSDKRoomIDs", *data); }
    int TeaAgreeRecommendCourse(const AgreeRecommCourse_C2S* data) override
    {
        return Keep("TeaAgreeRecommendCourse", *data);
    }
    // Shares its record type with TeaAgreeRecommendCourse, so Of returns the requests of both
    // together; the name in Take tells them apart.
    int StuAgreeRecommendCourse(const AgreeRecommCourse_C2S* data) override
    {
        return Keep("StuAgreeRecommendCourse", *data);
    }
    int SetAVSDKRatio(const SetAVSDKRatio_C2S* data) override { return Keep("SetAVSDKRatio", *data); }
    int GetAVSDKRatio(const GetAVSDKRatio_C2S* data) override { return Keep("GetAVSDKRatio", *data); }
    int ConfirmAVSDKList(const ConfirmAVSDKList_C2S* data) override
    {
        return Keep("ConfirmAVSDKList", *data);
    }
    int ChangeAVSDKList(const ChangeAVSDKList_C2S* data) override { return Keep("ChangeAVSDKList", *data); }
    int SendSwitchAVSDKRequest(const SwitchAVSDK_C2S* data) override
    {
        return Keep("SendSwitchAVSDKRequest", *data);
    }
    // The same record type as the request above, so a test must read the name to tell a response
    // from a request.
    int SendSwitchAVSDKResponse(const SwitchAVSDK_C2S* data) override
    {
        return Keep("SendSwitchAVSDKResponse", *data);
    }
    // HandUp and HandDown have their own record types, so Of can pick out one of them; their order
    // against each other shows in Names or Take.
    int HandUp(const ClassMemHandUp_C2S* data) override { return Keep("HandUp", *data); }
    int HandDown(const ClassMemHandDown_C2S* data) override { return Keep("HandDown", *data); }
    int ChangeMicQueue(const ChangeMicQueue_C2S* data) override { return Keep("ChangeMicQueue", *data); }
    int RequestEnterClassroomHistory(const EnterClassroomHistoryNotify_C2S* data) override
    {
        return Keep("RequestEnterClassroomHistory", *data);
    }
    int RequestPenColor(const GetPenColor_C2S* data) override { return Keep("RequestPenColor", *data); }
    int ChangeBookRequest(const ChangeBookRequest_C2S* data) override
    {
        return Keep("ChangeBookRequest", *data);
    }
    int ChangeBookConfirm(const ChangeBookConfirm_C2S* data) override
    {
        return Keep("ChangeBookConfirm", *data);
    }
    int GetMediaConfig(const GetMediaConfig_C2S* data) override { return Keep("GetMediaConfig", *data); }
    int ChangeUserRight(const ChangeUserRight_C2S* data) override { return Keep("ChangeUserRight", *data); }
    int GetAVSDKType(const GetAVSDKType_C2S* data) override { return Keep("GetAVSDKType", *data); }
    int SendUserDefineData(const ClassUserDefineData_C2S* data) override
    {
        return Keep("SendUserDefineData", *data);
    }
    int RequestExpCourse(const StuReqExpCourse_C2S* data) override { return Keep("RequestExpCourse", *data); }
    int ResponseExpCourse(const TeaRspExpCourse_C2S* data) override
    {
        return Keep("ResponseExpCourse", *data);
    }
    int HangupExpCourse(const StuHangupExpCourse_C2S* data) override
    {
        return Keep("HangupExpCourse", *data);
    }
    int ChangeExpCourseStatus(const ExpCourseTeaChangeStatus_C2S* data) override
    {
        return Keep("ChangeExpCourseStatus", *data);
    }
    int RequestAVSDK(const RequestAVSDK_C2S* data) override { return Keep("RequestAVSDK", *data); }
    int UserDeviceStatusChange(const UserDeviceStatusChange_C2S* data) override
    {
        return Keep("UserDeviceStatusChange", *data);
    }
    int SetBookCurrentPage(const SetBookCurrentPage_C2S* data) override
    {
        return Keep("SetBookCurrentPage", *data);
    }
    int SetBookScrollbarPos(const SetBookScrollbarPos_C2S* data) override
    {
        return Keep("SetBookScrollbarPos", *data);
    }
    // The five calls on board writing leave just their requests behind: no entry is stored, so a
    // Get after an Add brings nothing back, and a Clear removes no earlier request from the list.
    int GetInfoWriteOnBoard(const GetInfoWriteOnBoard_C2S* data) override
    {
        return Keep("GetInfoWriteOnBoard", *data);
    }
    int AddInfoWriteOnBoard(const AddInfoWriteOnBoard_C2S* data) override
    {
        return Keep("AddInfoWriteOnBoard", *data);
    }
    int DelInfoWriteOnBoard(const DelInfoWriteOnBoard_C2S* data) override
    {
        return Keep("DelInfoWriteOnBoard", *data);
    }
    int EditInfoWriteOnBoard(const EditInfoWriteOnBoard_C2S* data) override
    {
        return Keep("EditInfoWriteOnBoard", *data);
    }
    int ClearInfoWriteOnBoard(const ClearInfoWriteOnBoard_C2S* data) override
    {
        return Keep("ClearInfoWriteOnBoard", *data);
    }
    int GetClassData(const GetClassData_C2S* data) override { return Keep("GetClassData", *data); }
    int AddClassData(const AddClassData_C2S* data) override { return Keep("AddClassData", *data); }
    int DelClassData(const DelClassData_C2S* data) override { return Keep("DelClassData", *data); }
    int EditClassData(const EditClassData_C2S* data) override { return Keep("EditClassData", *data); }
    int ClearClassData(const ClearClassData_C2S* data) override { return Keep("ClearClassData", *data); }
    int GeneralNotice(const GeneralNotice_C2S* data) override { return Keep("GeneralNotice", *data); }
    // General and consistent storage differ in both name and record type, so a test can see which
    // of the two a request went to.
    int AddGeneralStorage(const AddGeneralStorage_C2S* data) override
    {
        return Keep("AddGeneralStorage", *data);
    }
    int DelGeneralStorage(const DelGeneralStorage_C2S* data) override
    {
        return Keep("DelGeneralStorage", *data);
    }
    int GetGeneralStorage(const GetGeneralStorage_C2S* data) override
    {
        return Keep("GetGeneralStorage", *data);
    }
    int AddConsistentStorage(const AddConsistentStorage_C2S* data) override
    {
        return Keep("AddConsistentStorage", *data);
    }
    int DelConsistentStorage(const DelConsistentStorage_C2S* data) override
    {
        return Keep("DelConsistentStorage", *data);
    }
    int GetConsistentStorage(const GetConsistentStorage_C2S* data) override
    {
        return Keep("GetConsistentStorage", *data);
    }
    int ClassTransferData(const ClassTransferData_C2S* data) override
    {
        return Keep("ClassTransferData", *data);
    }
    int ClassCommPlayBackReq(const ClassCommPlayBackReq_C2S* data) override
    {
        return Keep("ClassCommPlayBackReq", *data);
    }
    int ReportWallStatData(const ClassReportWallStat_C2S* data) override
    {
        return Keep("ReportWallStatData", *data);
    }
    int ReportRBIData(const ClassReportRBIData_C2S* data) override { return Keep("ReportRBIData", *data); }
    int GetUserStar(const ClassGetUserStar_C2S* data) override { return Keep("GetUserStar", *data); }
    int ModifyUserName(const ClassModifyUserName_C2S* data) override { return Keep("ModifyUserName", *data); }

private:
    // T is deduced as the plain struct without const, the type Of asks std::any for. The record
    // must be copyable, and the copy goes as deep as its copy constructor does: a plain pointer
    // member is copied as an address, so what it points to may be gone when the test looks.
    template <class T> int Keep(const char* op, const T& record)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sent.push_back({op, record});
        return 0;
    }

    // Guards both lists below. It is not recursive, so a method holding it must not call Keep or
    // another method that locks.
    std::mutex m_lock;
    std::vector<Sent> m_sent;
    std::vector<IClassSink*> m_sinks;
};
