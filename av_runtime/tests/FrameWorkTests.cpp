// The framework's workers, queued calls and object registry.
#include "RuntimeTestSupport.h"
#include "avrt/AVInterfaces.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace avrt;
using namespace avrt::test;

namespace {

// One row of the table test below. The check gets a framework with its workers already running and
// may stop, add or remove workers freely, since no other row sees that instance.
struct EdgeCase
{
    const char* name;
    std::function<void(RunningFrameWork&)> check;
};

// A fatal assertion inside a row's lambda leaves only that lambda, so the remaining rows still run
// and report.
TEST(FrameWork, EdgeCases)
{
    const EdgeCase cases[] = {
        {"a send on the worker itself runs at once, ahead of what is queued",
         [](RunningFrameWork& fw) {
             std::vector<int> order;
             // Holds the worker inside the first call until the second is queued. Without it the
             // inner send could run with nothing waiting, and the order 1, 2 would prove nothing.
             std::atomic<bool> release{false};
             fw->PostCall(kCallWorker, MakeCall([&] {
                              WaitUntil([&] { return release.load(); });
                              long inner = 0;
                              // Issued on the worker's own thread, which is busy with the outer
                              // call. Were this send queued like the others, it would wait for a
                              // thread that is itself waiting.
                              const int sent = fw->SendCall(kCallWorker, MakeCall([&] {
                                                                order.push_back(1);
                                                                return 7L;
                                                            }),
                                                            &inner);
                              EXPECT_EQ(1, sent);
                              EXPECT_EQ(7, inner);
                              return 0L;
                          }));
             fw->PostCall(kCallWorker, MakeCall([&] {
                              order.push_back(2);
                              return 0L;
                          }));
             release = true;
             // The queued calls capture locals of this lambda by reference, so they must have run
             // before it returns.
             Drain(*fw, kCallWorker);
             EXPECT_EQ((std::vector<int>{1, 2}), order);
         }},
        {"send and post to a worker never added leave the call with the caller",
         [](RunningFrameWork& fw) {
             std::atomic<int> destroyed{0};
             // The counter shows when the call object is deleted. It stays 0 after both refusals,
             // which is why the same pointer can be offered twice and then deleted here.
             FCall* call = MakeCall([] { return 0L; }, &destroyed);
             EXPECT_EQ(0, fw->SendCall(3, call, nullptr));
             EXPECT_EQ(0, fw->PostCall(3, call));
             EXPECT_EQ(0, destroyed.load());
             delete call;
         }},
        {"a worker added but not started takes no call",
         [](RunningFrameWork& fw) {
             ASSERT_EQ(1, fw->AddWorker(4, new CFCallWorker()));
             FCall* call = MakeCall([] { return 0L; });
             EXPECT_EQ(0, fw->SendCall(4, call, nullptr));
             EXPECT_EQ(0, fw->PostCall(4, call));
             delete call;
             // Stopping a worker that is known but idle counts as success; the same request after
             // the removal gives 0, because the id no longer resolves.
             EXPECT_EQ(1, fw->StopWorker(4, 1000)); // not running
             EXPECT_EQ(1, fw->RemoveWorker(4));
             EXPECT_EQ(0, fw->StopWorker(4, 1000)); // unknown
         }},
        {"kinds: 0 allocates, 1024 is the last fixed one, above it is refused",
         [](RunningFrameWork& fw) {
             auto object = MakeCounted();
             // Kind 0 asks the registry to choose a number. Chosen numbers lie above 1024 and go
             // up by one, even for an object that is already registered.
             const std::uint32_t first = fw->RegisterObject(kEventWorker, object.Get(), 0);
             EXPECT_GE(first, 1025u);
             EXPECT_EQ(first + 1, fw->RegisterObject(kEventWorker, object.Get(), 0));
             // The range above 1024 belongs to the registry, so a caller naming 1025 itself gets
             // 0.
             EXPECT_EQ(0u, fw->RegisterObject(kEventWorker, object.Get(), 1025));
             EXPECT_EQ(1024u, fw->RegisterObject(kEventWorker, object.Get(), 1024));
             EXPECT_EQ(0u, fw->RegisterObject(kEventWorker, nullptr, 6));
             fw->UnregisterObject(kAllWorkers, first);
             fw->UnregisterObject(kAllWorkers, first + 1);
             fw->UnregisterObject(kAllWorkers, 1024);
             // Three registrations succeeded and three were removed, leaving the test's own
             // reference. A reference taken by a refused registration would show up here.
             EXPECT_EQ(1u, object->References());
         }},
        {"a second object under one kind releases the first",
         [](RunningFrameWork& fw) {
             auto first = MakeCounted();
             auto second = MakeCounted();
             fw->RegisterObject(kEventWorker, first.Get(), kObjEndpointMap);
             // One reference is the test's, the other the registry's.
             EXPECT_EQ(2u, first->References());
             fw->RegisterObject(kEventWorker, second.Get(), kObjEndpointMap);
             EXPECT_EQ(1u, first->References());
             EXPECT_EQ(2u, second->References());
             EXPECT_EQ(1, fw->UnregisterObject(kEventWorker, kObjEndpointMap));
             EXPECT_EQ(1u, second->References());
         }},
        {"objects are found only from their worker's thread",
         [](RunningFrameWork& fw) {
             auto object = MakeCounted();
             fw->RegisterObject(kEventWorker, object.Get(), kObjEndpointMap);
             com::IUnknown* found = nullptr;
             // The test's thread belongs to no worker, so the lookup has no table to search even
             // though the object is registered.
             EXPECT_EQ(
                 0, fw->QueryObject(kObjEndpointMap, com::IUnknown::kIid, reinterpret_cast<void**>(&found)));
             RunOn(*fw, kCallWorker, [&] {
                 EXPECT_EQ(0, fw->QueryObject(kObjEndpointMap, com::IUnknown::kIid,
                                              reinterpret_cast<void**>(&found)));
             });
             RunOn(*fw, kEventWorker, [&] {
                 EXPECT_EQ(1, fw->QueryObject(kObjEndpointMap, com::IUnknown::kIid,
                                              reinterpret_cast<void**>(&found)));
                 // Finding the kind is not enough: the object must also support the requested
                 // interface, or the lookup gives 0.
                 AVRT::IAVRoom* room = nullptr;
                 EXPECT_EQ(0, fw->QueryObject(kObjEndpointMap, AVRT::IAVRoom::kIid,
                                              reinterpret_cast<void**>(&room)));
             });
             ASSERT_EQ(object.Get(), found);
             // A successful lookup hands its caller a reference, which has to be given back.
             found->Release();
             fw->UnregisterObject(kEventWorker, kObjEndpointMap);
         }},
        {"unregistering: the calling worker, a missing kind, the last kind",
         [](RunningFrameWork& fw) {
             auto object = MakeCounted();
             fw->RegisterObject(kEventWorker, object.Get(), kObjEndpointMap);
             EXPECT_EQ(0, fw->UnregisterObject(kCurrentWorker, kObjEndpointMap)); // no worker here
             EXPECT_EQ(0, fw->UnregisterObject(kEventWorker, kObjRoomCallback));
             EXPECT_EQ(1u, fw->RegistryWorkerCount());
             int removed = -1;
             RunOn(*fw, kEventWorker,
                   [&] { removed = fw->UnregisterObject(kCurrentWorker, kObjEndpointMap); });
             EXPECT_EQ(1, removed);
             // Removing a worker's last kind removes its table as well, so the count falls from 1
             // to 0.
             EXPECT_EQ(0u, fw->RegistryWorkerCount());
             EXPECT_EQ(1u, object->References());
         }},
        {"unregistering from every worker empties consecutive tables",
         [](RunningFrameWork& fw) {
             auto object = MakeCounted();
             fw->RegisterObject(kCallWorker, object.Get(), kObjEndpointMap);
             fw->RegisterObject(kEventWorker, object.Get(), kObjEndpointMap);
             fw->RegisterObject(3, object.Get(), kObjRoomCallback);
             // Both matching tables become empty and disappear in one pass, so dropping one must
             // not make the pass skip its neighbour. The result is 0 although two entries went;
             // the counts below are what show the removal.
             EXPECT_EQ(0, fw->UnregisterObject(kAllWorkers, kObjEndpointMap));
             EXPECT_EQ(1u, fw->RegistryWorkerCount());
             // Four references before the call, the test's and three registrations, less the two
             // removed.
             EXPECT_EQ(2u, object->References());
             fw->UnregisterObject(3, kObjRoomCallback);
         }},
        {"starting a running worker, stopping from the worker itself",
         [](RunningFrameWork& fw) {
             EXPECT_EQ(0, fw->StartWorker(kCallWorker, nullptr));
             int stopped = -1;
             // A worker cannot wait for its own thread to end. The call returns 0, yet the thread
             // still finishes afterwards, which is why the next check polls.
             RunOn(*fw, kEventWorker, [&] { stopped = fw->StopWorker(kEventWorker, 1000); });
             EXPECT_EQ(0, stopped);
             // The worker still knows its thread: the map entry stayed.
             EXPECT_TRUE(WaitUntil([&] { return fw->GetWorkerThreadId(kEventWorker) == 0; }));
             EXPECT_EQ(1, fw->StopWorker(kEventWorker, 1000));
         }},
        {"a taken id, id 0 and a null worker are not adopted",
         [](RunningFrameWork& fw) {
             // A refused worker stays with the caller, so one object serves both refusals and is
             // deleted here.
             auto* spare = new CFCallWorker();
             EXPECT_EQ(0, fw->AddWorker(kCallWorker, spare));
             EXPECT_EQ(0, fw->AddWorker(0, spare));
             EXPECT_EQ(0, fw->AddWorker(5, nullptr));
             delete spare;
         }},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so workers stopped or objects left by one row cannot affect the
        // next.
        RunningFrameWork fw;
        c.check(fw);
    }
}

TEST(FrameWork, WorkersAreNamedAndKnowTheirThreads)
{
    RunningFrameWork fw;
    std::uint32_t seen = 0;
    // Room for the 15 characters and the terminating null.
    char name[16] = {};
    // The name and the worker id both belong to the calling thread, so they have to be read on the
    // worker.
    RunOn(*fw, kEventWorker, [&] {
        seen = fw->GetCurrentWorkerId();
        pthread_getname_np(pthread_self(), name, sizeof(name));
    });
    EXPECT_EQ(kEventWorker, seen);
    // The system keeps 15 characters; the worker's number stays in them.
    EXPECT_STREQ("AVRTFrameWork-2", name);
    EXPECT_EQ(0u, fw->GetCurrentWorkerId());
    EXPECT_NE(fw.ThreadOf(kCallWorker), fw.ThreadOf(kEventWorker));
    EXPECT_NE(0u, fw.ThreadOf(kCallWorker));
    EXPECT_EQ(0u, fw->GetWorkerThreadId(9));
}

TEST(FrameWork, SendsAndPostsFromSeveralThreadsRunInQueueOrder)
{
    RunningFrameWork fw;
    constexpr int kThreads = 4;
    constexpr int kCallsEach = 100;
    // Sized before the callers start, so the outer vector never moves. Each inner list is filled
    // by calls on the worker and read by its caller only after a send has returned.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::uint32_t> threads;
    std::mutex threadsLock;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCallsEach; ++i) {
                // Takes t and i by value, because a posted call may run after the loop has moved
                // on.
                FCall* call = MakeCall([&, t, i] {
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    // If calls ran on different threads, which the last loop checks for, unguarded
                    // pushes would corrupt this list.
                    std::lock_guard<std::mutex> guard(threadsLock);
                    threads.push_back(CurrentThreadId());
                    return static_cast<long>(i);
                });
                // Calls 0, 3, 6 up to 99 are sent and the rest posted. At i = 3, posts 1 and 2
                // must have run first, so the list holds 4 entries.
                if (i % 3 == 0) {
                    long result = -1;
                    ASSERT_EQ(1, fw->SendCall(kCallWorker, call, &result));
                    // A send comes back after this caller's earlier posts ran.
                    EXPECT_EQ(static_cast<std::size_t>(i + 1), seen[static_cast<std::size_t>(t)].size());
                    EXPECT_EQ(i, result);
                } else {
                    ASSERT_EQ(1, fw->PostCall(kCallWorker, call));
                }
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    // The last index, 99, is a send, so all posts have run by now. With a count such as 101 the
    // final call would be a post, and this drain would be needed.
    Drain(*fw, kCallWorker);
    std::vector<int> expected(kCallsEach);
    for (int i = 0; i < kCallsEach; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    for (int t = 0; t < kThreads; ++t) {
        // Order is promised per caller; how the four callers interleave is left open.
        EXPECT_EQ(expected, seen[static_cast<std::size_t>(t)]) << "caller " << t;
    }
    for (std::uint32_t id : threads) {
        ASSERT_EQ(fw.ThreadOf(kCallWorker), id);
    }
}

// Builds the queue step by step: a blocking call running, then the quit, then a send. The worker
// leaves at the quit, so the send must return 0 without its call having run.
TEST(FrameWork, SenderWhoseWorkerStopsFirstIsReleasedAndKeepsItsCall)
{
    RunningFrameWork fw;
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    fw->PostCall(kCallWorker, MakeCall([&] {
                     running = true;
                     WaitUntil([&] { return release.load(); }, 10000);
                     return 0L;
                 }));
    // Otherwise the single pending message awaited below could be the blocking call itself, still
    // queued, instead of the quit.
    ASSERT_TRUE(WaitUntil([&] { return running.load(); }));
    // The quit goes in behind the blocking call, the send behind the quit.
    std::thread stopper([&] { EXPECT_EQ(1, fw->StopWorker(kCallWorker, 0)); });
    ASSERT_TRUE(WaitUntil([&] { return fw.Worker(kCallWorker)->PendingMessages() == 1; }));
    std::atomic<int> destroyed{0};
    std::atomic<bool> ran{false};
    int sent = -1;
    FCall* call = MakeCall(
        [&] {
            ran = true;
            return 0L;
        },
        &destroyed);
    std::thread sender([&] { sent = fw->SendCall(kCallWorker, call, nullptr); });
    // The quit and the send are both waiting. Releasing the worker earlier could let it stop
    // before the send was queued, which is a different case.
    ASSERT_TRUE(WaitUntil([&] { return fw.Worker(kCallWorker)->PendingMessages() == 2; }));
    release = true;
    // Joining the sender also makes its result safe to read here.
    sender.join();
    stopper.join();
    EXPECT_EQ(0, sent);
    EXPECT_FALSE(ran.load());
    // The refused call is still intact, so the delete below is its first and only destruction.
    EXPECT_EQ(0, destroyed.load());
    delete call;
    EXPECT_EQ(1, destroyed.load());
}

TEST(FrameWork, DestroyingItReleasesRegisteredObjects)
{
    auto object = MakeCounted();
    {
        // No worker is added: the registry files objects under worker ids and does not need the
        // workers to exist. Nothing is unregistered either, so the destructor alone must bring the
        // count from 3 back to 1.
        CAVRTFrameWork framework;
        framework.RegisterObject(kEventWorker, object.Get(), kObjRoomCallback);
        framework.RegisterObject(kCallWorker, object.Get(), kObjDeviceMgr);
        EXPECT_EQ(3u, object->References());
    }
    EXPECT_EQ(1u, object->References());
}

} // namespace
