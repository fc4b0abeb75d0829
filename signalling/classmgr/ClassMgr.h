#pragma once

#include "ClassOutbox.h"
#include "imora/IClassMgr.h"
#include "log/TaskLog.h"
#include "managers/ManagerBase.h"

#include <atomic>
#include <memory>

// The class manager: the command range 0x130000 to 0x131FFF. It keeps no
// class state; requests and registrations live by feature in ClassEntry.cpp,
// ClassExp.cpp and ClassFeatures.cpp.
// Threads: requests from any thread; decoders on the parse thread;
// notifications, AddSink and RemoveSink on the thread that initialised the
// library.
class CClassMgr final : public imora::CManagerBase, public IClassMgr
{
public:
    static constexpr int32_t kFirstCmd = 0x130000;
    static constexpr int32_t kLastCmd = 0x131FFF;

    CClassMgr();
    ~CClassMgr() override;

    int InitCommands();
    int UninitCommands() { return 0; }

    int AddSink(IClassSink* sink) override;
    int RemoveSink(IClassSink* sink) override;
    int GetCommSet(int64_t classId) override;
    int SetCommSet(const ClassCommSet* data) override;
    int GetClassMaxLiveUserNum(const GetClassMaxLiveUserNum_C2S* data) override;
    int GetAliveClassNum(const GetAliveClassNum_C2S* data) override;
    int EnterClass(const ClassEnter2_C2S* data) override;
    int EnterClass3(const ClassEnter3_C2S* data) override;
    int EnterClassComplete(const ClassEnterComplete* data) override;
    int LeaveClass(const ClassLeave_C2S* data) override;
    int SendChatMsg(const ClassChatMsg* data) override;
    int SendChatMsgMediaConfirm(const ClassChatMsgMediaConfirm* data) override;
    int SendPrelectBoardData(const ClassPrelectBoardData* data) override;
    int SendPencilPos(const ClassPencilPos* data) override;
    int SendDocPage(const ClassDocPage* data) override;
    int SendInteractMaterialPage(const ClassInteractMaterialPage_C2S* data) override;
    int SendDotData(const ClassDotData_C2S* data) override;
    int DoQuizQuestion(const ClassQuestion* data) override;
    int DoQuizAnswer(const ClassAnswer* data) override;
    int GetAVQualityReportInterval(const GetClassAVQuaReportInterval_C2S* data) override;
    int ReportAVQualityData(const ClassAVQualityData* data) override;
    int GetAVQualityDataConf(const GetClassAVQuaDataConf_C2S* data) override;
    int SetAVQualityDataConf(const SetClassAVQuaDataConf_C2S* data) override;
    int GetClassOrderList(const GetClassOrderList_C2S* data) override;
    int GetClassSDKRoomID(const GetSDKRoomID_C2S* data) override;
    int SetSDKRoomIDs(const SetSDKRoomIDs_C2S* data) override;
    int TeaAgreeRecommendCourse(const AgreeRecommCourse_C2S* data) override;
    int StuAgreeRecommendCourse(const AgreeRecommCourse_C2S* data) override;
    int SetAVSDKRatio(const SetAVSDKRatio_C2S* data) override;
    int GetAVSDKRatio(const GetAVSDKRatio_C2S* data) override;
    int ConfirmAVSDKList(const ConfirmAVSDKList_C2S* data) override;
    int ChangeAVSDKList(const ChangeAVSDKList_C2S* data) override;
    int SendSwitchAVSDKRequest(const SwitchAVSDK_C2S* data) override;
    int SendSwitchAVSDKResponse(const SwitchAVSDK_C2S* data) override;
    int HandUp(const ClassMemHandUp_C2S* data) override;
    int HandDown(const ClassMemHandDown_C2S* data) override;
    int ChangeMicQueue(const ChangeMicQueue_C2S* data) override;
    int RequestEnterClassroomHistory(const EnterClassroomHistoryNotify_C2S* data) override;
    int RequestPenColor(const GetPenColor_C2S* data) override;
    int ChangeBookRequest(const ChangeBookRequest_C2S* data) override;
    int ChangeBookConfirm(const ChangeBookConfirm_C2S* data) override;
    int GetMediaConfig(const GetMediaConfig_C2S* data) override;
    int ChangeUserRight(const ChangeUserRight_C2S* data) override;
    int GetAVSDKType(const GetAVSDKType_C2S* data) override;
    int SendUserDefineData(const ClassUserDefineData_C2S* data) override;
    int RequestExpCourse(const StuReqExpCourse_C2S* data) override;
    int ResponseExpCourse(const TeaRspExpCourse_C2S* data) override;
    int HangupExpCourse(const StuHangupExpCourse_C2S* data) override;
    int ChangeExpCourseStatus(const ExpCourseTeaChangeStatus_C2S* data) override;
    int RequestAVSDK(const RequestAVSDK_C2S* data) override;
    int UserDeviceStatusChange(const UserDeviceStatusChange_C2S* data) override;
    int SetBookCurrentPage(const SetBookCurrentPage_C2S* data) override;
    int SetBookScrollbarPos(const SetBookScrollbarPos_C2S* data) override;
    int GetInfoWriteOnBoard(const GetInfoWriteOnBoard_C2S* data) override;
    int AddInfoWriteOnBoard(const AddInfoWriteOnBoard_C2S* data) override;
    int DelInfoWriteOnBoard(const DelInfoWriteOnBoard_C2S* data) override;
    int EditInfoWriteOnBoard(const EditInfoWriteOnBoard_C2S* data) override;
    int ClearInfoWriteOnBoard(const ClearInfoWriteOnBoard_C2S* data) override;
    int GetClassData(const GetClassData_C2S* data) override;
    int AddClassData(const AddClassData_C2S* data) override;
    int DelClassData(const DelClassData_C2S* data) override;
    int EditClassData(const EditClassData_C2S* data) override;
    int ClearClassData(const ClearClassData_C2S* data) override;
    int GeneralNotice(const GeneralNotice_C2S* data) override;
    int AddGeneralStorage(const AddGeneralStorage_C2S* data) override;
    int DelGeneralStorage(const DelGeneralStorage_C2S* data) override;
    int GetGeneralStorage(const GetGeneralStorage_C2S* data) override;
    int AddConsistentStorage(const AddConsistentStorage_C2S* data) override;
    int DelConsistentStorage(const DelConsistentStorage_C2S* data) override;
    int GetConsistentStorage(const GetConsistentStorage_C2S* data) override;
    int ClassTransferData(const ClassTransferData_C2S* data) override;
    int ClassCommPlayBackReq(const ClassCommPlayBackReq_C2S* data) override;
    int ReportWallStatData(const ClassReportWallStat_C2S* data) override;
    int ReportRBIData(const ClassReportRBIData_C2S* data) override;
    int GetUserStar(const ClassGetUserStar_C2S* data) override;
    int ModifyUserName(const ClassModifyUserName_C2S* data) override;

private:
    // Registers R's command (its declared id, or a second id of its shape)
    // with a decoder of R and a notifier calling Callback.
    template <class R, int (IClassSink::*Callback)(const R*)>
    void Register(imora::CmdId<R> cmdId = imora::IdOf<R>())
    {
        On<R>(&CClassMgr::Convert<R>, &CClassMgr::NotifyAs<R, Callback>, cmdId);
    }
    // Every sink in list order; the list is re-read at every step, so a sink
    // removed meanwhile is skipped and one appended is called in this walk.
    template <class R, int (IClassSink::*Callback)(const R*)> int NotifyAs(const CSvcDataBase* record)
    {
        const auto* event = dynamic_cast<const R*>(record);
        if (event == nullptr) {
            imora::LogError("CClassMgr: record of another type, dropped\n");
            return 0;
        }
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<IClassSink*>(sinks()[i])) {
                (sink->*Callback)(event);
            }
        }
        return 0;
    }

    // Packs the record under cmdId (its declared id or a second of its shape).
    template <class R> int SendAs(const R& record, imora::CmdId<R> cmdId, uint32_t context)
    {
        imora::RecordRef<R> body(record, cmdId);
        return SendMsg(&body, context, 0, 0);
    }
    // Sent now, or held (a copy) while the member is away from the class;
    // a context of its own names it in the report of what became of it.
    template <class R> int SendKept(const R& record, uint32_t context)
    {
        return m_outbox.Deliver(
            static_cast<int64_t>(record.classId), 0, Link(),
            [this, copy = record, context]() { return SendAs(copy, imora::IdOf<R>(), context); }, context);
    }
    // The outbox's probe is a quality-interval query: its answer, under the
    // probe's context, is the outbox's and reaches no sink.
    int NotifyQualityInterval(const CSvcDataBase* record);
    // Hands an outcome to the sinks on the library's thread.
    void PostOutcome(const ClassKeptOutcome& outcome);

    ClassOutbox m_outbox;
    // Lets an outcome still queued on the dispatcher find out that this
    // manager is gone.
    struct Life
    {
        std::atomic<CClassMgr*> mgr{nullptr};
    };
    std::shared_ptr<Life> m_life;

    int ConvertEnter(SPacket* packet, CSvcDataBase** out);

    void RegisterEntryCommands();
    void RegisterExpCommands();
    void RegisterFeatureCommands();

public:
    // The records held while away, the sub-class manager's groups' too.
    ClassOutbox& Outbox() { return m_outbox; }
    // The number of the connection a send goes on now.
    uint64_t Link() const;

    // The commands the requests above send, by feature.
    static void AppendEntryRequests(std::vector<imora::CommandShape>& out);
    static void AppendExpRequests(std::vector<imora::CommandShape>& out);
    static void AppendFeatureRequests(std::vector<imora::CommandShape>& out);
};
