/*
 * Asks for contacts' online state through the manager and brings the answer back to the registered
 * sinks; a sink must stay alive until it is removed.
 */
#pragma once

// The contacts manager. Sinks run on the library's window thread.

#include "imora/ConfRecords.h"
#include "imora/ImoraExport.h"

class IMORA_API IContactsSink
{
public:
    virtual ~IContactsSink() = default;
    virtual void OnGetContactsOnlineState(const ContactsStateInfoList*) {}
};

class IMORA_API IContactsMgr
{
public:
    virtual ~IContactsMgr() = default;
    virtual int AddSink(IContactsSink* sink) = 0;
    virtual int RemoveSink(IContactsSink* sink) = 0;
    virtual int GetContactsOnlineState(const GetContactsOnlineState_C2S* request) = 0;
};
