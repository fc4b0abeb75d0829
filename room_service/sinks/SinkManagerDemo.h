#pragma once

#include "SinkManager1V1.h"

// The sinks of the rooms that need little or no class service: the demo
// rooms and the device-test room enter without it (they announce their
// members on the bus and hand the media manager an engine list of the
// Strell8 engine themselves); the small-class room restricts the microphone
// by role and has a second form of the quality report.
//
// Threads: as SinkManager; entry runs on the sink's thread, so the engine
// list reaches the media manager there.

// Hands the sink's own engine-list callback the list [8], as if the class
// service had sent it.
void HandFakeEngineNotice(SinkManager* sink, quint64 classKey);

class SinkManager1V1Demo : public SinkManager1V1
{
    Q_OBJECT
public:
    using SinkManager1V1::SinkManager1V1;

    void EnterQZRoom() override;
    void OnOnlineStateChanged(EOnlineState) override {}

protected:
    void SetPayStatus() override {}

private:
    void FakeOnEnterClass();
};

class SinkManagerSmallClass : public SinkManager
{
    Q_OBJECT
public:
    using SinkManager::SinkManager;

    // Re-posted; sends only with two members or more.
    virtual void SVCReportAVQualityData(int rtt, int p2pRtt, double lossRate);

protected:
    int BeforeEnterRoom() override { return 0; }
    void RestrictMediaByRole() override;
};

class SinkManager1VMvDemo : public SinkManagerSmallClass
{
    Q_OBJECT
public:
    using SinkManagerSmallClass::SinkManagerSmallClass;

    void EnterQZRoom() override;
    void OnOnlineStateChanged(EOnlineState) override {}

protected:
    void SetPayStatus() override {}

private:
    void FakeOnEnterClass();
};

class SinkManagerTest : public SinkManager
{
    Q_OBJECT
public:
    using SinkManager::SinkManager;

    void EnterQZRoom() override;
    void OnOnlineStateChanged(EOnlineState) override {}

protected:
    void SetPayStatus() override {}
};
