#include "Common.h"
#include "rtmp/MediaInterfaces.h"

// The engine, the audio sources, the mixer and the audio generator are not
// part of this library yet: their factories say so and hand out nothing.
std::shared_ptr<IRtmpPushEngine> IRtmpPushEngine::create(IRtmpPushEngineObserver*)
{
    QZ_LOG(LogLevel::Warning, QStringLiteral("the push engine is not available in this build"));
    return {};
}

std::shared_ptr<IAudioSource> IAudioSource::create(EAudioSourceType type)
{
    QZ_LOG(LogLevel::Warning, QStringLiteral("no audio source of type %1 in this build").arg(int(type)));
    return {};
}

std::shared_ptr<IAudioMixer> IAudioMixer::create()
{
    QZ_LOG(LogLevel::Warning, QStringLiteral("the audio mixer is not available in this build"));
    return {};
}

std::shared_ptr<IAudioGenerator> IAudioGenerator::create()
{
    QZ_LOG(LogLevel::Warning, QStringLiteral("the audio generator is not available in this build"));
    return {};
}
