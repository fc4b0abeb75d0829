#pragma once

// The beauty processor's binding to the effect kit (libEffectManager): checks
// the kit's resource folder beside the program, applies the user's beauty
// configuration once (active composer nodes, their intensities, a colour
// filter) and then runs each 640 x 480 I420 frame through the kit in place.
// The settings window writes the configuration during a class: a file that
// changed since it was applied is applied again before the next frame.
//
// Threads: all calls on one thread (the processor's main thread).

#include <QString>
#include <cstddef>
#include <cstdint>

class QSettings;

namespace effect_kit {
class EffectManager;
class EffectHandle;
} // namespace effect_kit

namespace beauty {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr std::size_t kFrameBytes = std::size_t(kFrameWidth) * kFrameHeight * 3 / 2;

class BeautyPipeline
{
public:
    // The kit's two library functions; tests hand in their own.
    struct Kit
    {
        effect_kit::EffectManager* (*create)();
        void (*destroy)(effect_kit::EffectManager*);
    };
    static Kit libraryKit();

    // programFolder: where "resource" and the fallback "beauty.ini" are.
    explicit BeautyPipeline(QString programFolder, Kit kit = libraryKit());
    ~BeautyPipeline();
    BeautyPipeline(const BeautyPipeline&) = delete;
    BeautyPipeline& operator=(const BeautyPipeline&) = delete;

    bool init(QString* error);
    // Applies the configuration again when its file (or which file it is)
    // changed since it was last applied; true when it did.
    bool reloadIfChanged();
    bool process(std::uint8_t* frame, std::size_t size, int width, int height, QString* error);
    void shutdown();
    bool isReady() const { return m_ready; }

    static QString filterNameForId(int id);
    // The user's beauty configuration ("config/config.ini" of the per-user
    // product folder).
    static QString userConfigurationPath();
    static float readBeautyValue(const QSettings& settings, const QString& percentKey,
                                 const QString& fractionKey, float fallback);

private:
    bool configure(const QString& resourceFolder, const QString& configurationFile, QString* error);
    // The user's file when it exists, else the program folder's fallback.
    QString configurationFile() const;
    // What tells one version of a file from the next: path, inode, size and
    // modification time (an atomic replace gives a new inode).
    static QByteArray stampOf(const QString& file);

    QString m_programFolder;
    Kit m_kit;
    effect_kit::EffectManager* m_manager = nullptr;
    effect_kit::EffectHandle* m_handle = nullptr;
    bool m_ready = false;
    QString m_resourceFolder;
    QByteArray m_appliedStamp;
};

} // namespace beauty
