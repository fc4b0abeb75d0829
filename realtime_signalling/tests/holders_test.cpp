// The envelope holders: the request factory, responses built from requests,
// body decoding and header look-ups, and the refusal of a holder of the
// wrong kind.
#include "TestBytes.h"
#include "lbs.pb.h"
#include "mcs.pb.h"
#include "strell_message.h"

#include <Poco/Exception.h>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

using strell::CreateStrellRequest;
using strell::StrellRequest;
using strell::StrellResponse;
using strelltest::Hex;

namespace {

TEST(StrellRequestFactory, MakesCompleteRequestsWithDistinctNumbers)
{
    PublishStream empty;
    Poco::AutoPtr<StrellRequest> withBody =
        CreateStrellRequest(StrellMessage_Method_INFO, empty, "media.xsession.publish");
    const StrellMessage& envelope = *withBody->message();
    EXPECT_EQ(envelope.type(), StrellMessage_Type_REQUEST);
    EXPECT_EQ(envelope.method(), StrellMessage_Method_INFO);
    EXPECT_EQ(envelope.event(), "media.xsession.publish");
    EXPECT_TRUE(envelope.has_body());
    EXPECT_TRUE(envelope.body().empty());
    EXPECT_TRUE(envelope.has_to());
    EXPECT_TRUE(envelope.to().has_key());
    EXPECT_EQ(envelope.to().id(), 0);
    EXPECT_FALSE(envelope.has_from());
    EXPECT_FALSE(envelope.has_cid());
    EXPECT_FALSE(envelope.has_code());
    EXPECT_EQ(envelope.others_size(), 0);

    Poco::AutoPtr<StrellRequest> keepAlive = CreateStrellRequest(StrellMessage_Method_KA, "");
    EXPECT_FALSE(keepAlive->message()->has_body());
    EXPECT_TRUE(keepAlive->message()->has_event());
    EXPECT_EQ(keepAlive->message()->seq(), envelope.seq() + 1);
    // The ka goes out once from and to are filled.
    keepAlive->message()->mutable_from()->set_key("u");
    EXPECT_TRUE(keepAlive->message()->IsInitialized());

    // Requests made on several threads at once never share a number.
    std::vector<std::thread> threads;
    std::vector<std::vector<int64_t>> seen(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &seen]() {
            for (int i = 0; i < 500; ++i) {
                seen[t].push_back(
                    CreateStrellRequest(StrellMessage_Method_NOTIFY, "x.msg")->message()->seq());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<int64_t> all;
    for (const auto& list : seen) {
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), 2000u);
}

TEST(StrellRequestFactory, ResponseRepeatsTheRequestWithoutBodyAndBt)
{
    PublisherUpdate body;
    body.set_type(PublisherUpdate_Type_ADD);
    Poco::AutoPtr<StrellRequest> request =
        CreateStrellRequest(StrellMessage_Method_INFO, body, "media.xsession.update");
    StrellMessage* envelope = request->message();
    envelope->set_seq(7);
    envelope->set_cid("0b6f6a5e-3c1d-4b7a-9f0e-2d4c6a8b0e1f");
    envelope->set_sid("s1");
    envelope->set_bt("trace");
    envelope->mutable_from()->set_key("me");
    envelope->mutable_to()->set_key("peer");
    envelope->add_routes()->set_index(1);
    envelope->mutable_routes(0)->set_port(2);
    envelope->add_others()->set_name("h");
    envelope->mutable_others(0)->set_value("v");

    Poco::AutoPtr<StrellResponse> response = request->createResponse();
    const StrellMessage& answer = *response->message();
    EXPECT_EQ(answer.type(), StrellMessage_Type_RESPONSE);
    EXPECT_EQ(answer.seq(), 7);
    EXPECT_EQ(answer.cid(), envelope->cid());
    EXPECT_EQ(answer.sid(), "s1");
    EXPECT_EQ(answer.event(), "media.xsession.update");
    EXPECT_EQ(answer.method(), StrellMessage_Method_INFO);
    EXPECT_EQ(answer.from().key(), "me");
    EXPECT_EQ(answer.to().key(), "peer");
    EXPECT_EQ(answer.routes_size(), 1);
    EXPECT_EQ(answer.others_size(), 1);
    EXPECT_FALSE(answer.has_body());
    EXPECT_FALSE(answer.has_bt());
    // The request itself is untouched.
    EXPECT_TRUE(envelope->has_bt());
    EXPECT_TRUE(envelope->has_body());
}

Poco::AutoPtr<StrellRequest> Received(const std::string& body)
{
    auto* envelope = new StrellMessage();
    envelope->set_type(StrellMessage_Type_REQUEST);
    envelope->set_method(StrellMessage_Method_NOTIFY);
    envelope->set_body(body);
    return Poco::AutoPtr<StrellRequest>(new StrellRequest(envelope));
}

TEST(StrellHolderBody, DecodesOnceAndOnlyAsOneClass)
{
    PublisherUpdate update;
    update.set_type(PublisherUpdate_Type_REMOVE);
    Poco::AutoPtr<StrellRequest> request = Received(update.SerializeAsString());
    PublisherUpdate* first = request->getBody<PublisherUpdate>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type(), PublisherUpdate_Type_REMOVE);
    EXPECT_EQ(request->getBody<PublisherUpdate>(), first);
    // Bytes that would decode as a message are still refused: the holder
    // caches one body.
    EXPECT_EQ(request->getBody<XSessionMessage>(), nullptr);

    // An empty body decodes for a class without required fields only.
    EXPECT_NE(Received("")->getBody<LbsResponse>(), nullptr);
    EXPECT_EQ(Received("")->getBody<XSessionMessage>(), nullptr);
}

TEST(StrellHolderBody, FailedDecodingIsTriedAgainAndKeepsNothing)
{
    // type 4: out of the enum, so incomplete.
    Poco::AutoPtr<StrellRequest> request = Received(Hex("10 04"));
    EXPECT_EQ(request->getBody<PublisherUpdate>(), nullptr);
    EXPECT_EQ(request->getBody<PublisherUpdate>(), nullptr);
    // Nothing was cached by the failures, so another class can still decode.
    XSessionConfig* config = nullptr;
    Poco::AutoPtr<StrellRequest> truncated = Received(Hex("0A 05 0A 01"));
    EXPECT_EQ(truncated->getBody<XSessionConfig>(), nullptr);
    Poco::AutoPtr<StrellRequest> good = Received(Hex("0A 06 0A 01 6B 12 01 76"));
    config = good->getBody<XSessionConfig>();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->configs(0).value(), "v");

    // Several threads asking at once get the one decoded body.
    PublisherUpdate update;
    update.set_type(PublisherUpdate_Type_ADD);
    Poco::AutoPtr<StrellRequest> shared = Received(update.SerializeAsString());
    std::vector<std::thread> threads;
    std::vector<PublisherUpdate*> bodies(4, nullptr);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bodies, &shared]() { bodies[t] = shared->getBody<PublisherUpdate>(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (PublisherUpdate* body : bodies) {
        EXPECT_EQ(body, bodies[0]);
        EXPECT_NE(body, nullptr);
    }
}

TEST(StrellHolderHeader, FirstCompleteEntryWins)
{
    Poco::AutoPtr<StrellRequest> request = Received("");
    StrellMessage* envelope = request->message();
    envelope->add_others()->set_name("from"); // no value: skipped
    StrellHeader* first = envelope->add_others();
    first->set_name("from");
    first->set_value("alice");
    StrellHeader* second = envelope->add_others();
    second->set_name("from");
    second->set_value("bob");
    StrellHeader* upper = envelope->add_others();
    upper->set_name("To");
    upper->set_value("carol");

    EXPECT_EQ(request->getHeader("from", ""), "alice");
    // Cached: a change of the list after the first look-up is not seen.
    first->set_value("mallory");
    EXPECT_EQ(request->getHeader("from", ""), "alice");
    EXPECT_EQ(request->getHeader("to", "none"), "none");
    EXPECT_EQ(request->getHeader("To", "none"), "carol");
    // A missing name is not cached.
    EXPECT_EQ(request->getHeader("rtmp", "a"), "a");
    EXPECT_EQ(request->getHeader("rtmp", "b"), "b");
}

TEST(StrellHolderKind, AHolderOfTheOtherTypeIsRefused)
{
    auto* request = new StrellMessage();
    request->set_type(StrellMessage_Type_REQUEST);
    try {
        Poco::AutoPtr<StrellResponse> response(new StrellResponse(request));
        FAIL() << "a response holder took a request";
    } catch (const Poco::AssertionViolationException& e) {
        EXPECT_NE(e.displayText().find("message->type() == StrellMessage_Type_RESPONSE"), std::string::npos);
        EXPECT_NE(e.displayText().find("strell_message"), std::string::npos);
    }
    auto* response = new StrellMessage();
    response->set_type(StrellMessage_Type_RESPONSE);
    EXPECT_THROW(Poco::AutoPtr<StrellRequest>(new StrellRequest(response)),
                 Poco::AssertionViolationException);

    // The connection's choice by type.
    auto* incoming = new StrellMessage();
    incoming->set_type(StrellMessage_Type_RESPONSE);
    Poco::AutoPtr<strell::StrellRefMessage> wrapped = strell::WrapReceivedMessage(incoming);
    EXPECT_NE(dynamic_cast<StrellResponse*>(wrapped.get()), nullptr);
    EXPECT_TRUE(wrapped->isOk());
}

} // namespace
