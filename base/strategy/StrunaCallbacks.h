#pragma once

#include <memory>

class socket_cmd_base;

// How change commands travel: push channel -> engine (struna_notify_callback),
// engine -> command thread -> engine (CmdAsynTaskCtrlThreadRunable).
class struna_notify_callback
{
public:
    virtual ~struna_notify_callback() = default;
    virtual void OnNotifyCommand(const std::shared_ptr<socket_cmd_base>& command, const char* text) = 0;
};

class socket_communicator_callback : public struna_notify_callback
{
public:
    // Nothing raises it: the engine only runs in its HTTP notify mode.
    virtual void OnConnectStateChanged(int state) = 0;
};

class CmdAsynTaskCtrlThreadRunable
{
public:
    virtual ~CmdAsynTaskCtrlThreadRunable() = default;
    virtual int RunCommand(const std::shared_ptr<socket_cmd_base>& command) = 0;
};
