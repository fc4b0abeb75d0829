#pragma once

// The file-transfer manager. Sinks run on the library's window thread.

#include "imora/FTransRecords.h"
#include "imora/ImoraExport.h"

class IMORA_API IFTransSink
{
public:
    virtual ~IFTransSink() = default;
    virtual void OnFtransPingTest(const FtransPingTest*) {}
    virtual void OnRealTimeVoice1V1(const RealTimeVoice1V1*) {}
};

class IMORA_API IFTransMgr
{
public:
    virtual ~IFTransMgr() = default;
    virtual int AddSink(IFTransSink* sink) = 0;
    virtual int RemoveSink(IFTransSink* sink) = 0;
    // Uploads the file over the signalling connection; nothing when it is down.
    virtual int SendFile(const SendFile_C2S* request) = 0;
    virtual int FtransPingTest(const ::FtransPingTest* request) = 0;
    virtual int RealTimeVoice1V1(const ::RealTimeVoice1V1* request) = 0;
};
