#pragma once

// The body classes the user agent, the sessions and the stand-in ask a
// holder for, numbered as the decoding fuzz target numbers them: an input's
// first byte picks the class its bodies are read as, so each input runs one
// class's decoder instead of all of them, and a seed names the class its
// body really is.
#include "lbs.pb.h"
#include "mcs.pb.h"
#include "sap.pb.h"
#include "strell.pb.h"
#include "sts.pb.h"

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace strellfuzz {

using BodyClasses =
    std::tuple<RegRequest, RegResponse, LbsRequest, LbsResponse, StatsRequest, MediaAccessRequest,
               MediaAccessResponse, JoinSessionRequest, JoinSessionResponse, SessionUpdate, RemoteUserUpdate,
               JoinXSessionRequest, JoinXSessionResponse, XSessionAckBody, XSessionConfig,
               XSessionMediaConfig, XSessionCallConfig, XSessionAudioConfig, XSessionVideoConfig,
               PublishStream, UnPublishStream, SubscribePublisher, UnSubscribePublisher, PublisherUpdate,
               XSessionMessage, VideoVGA, BOT100Action, BOT100Notify>;

constexpr std::size_t kBodyClassCount = std::tuple_size<BodyClasses>::value;

template <class T, class Tuple> struct IndexOf;
template <class T, class... Rest>
struct IndexOf<T, std::tuple<T, Rest...>> : std::integral_constant<std::size_t, 0>
{
};
template <class T, class First, class... Rest>
struct IndexOf<T, std::tuple<First, Rest...>>
    : std::integral_constant<std::size_t, 1 + IndexOf<T, std::tuple<Rest...>>::value>
{
};

// The first byte of an input whose bodies are read as T.
template <class T> constexpr unsigned char SelectorOf()
{
    return static_cast<unsigned char>(IndexOf<T, BodyClasses>::value);
}

} // namespace strellfuzz
