#include "BeautyPipeline.h"

#include "base/AppFolders.h"
#include "effect_kit/EffectManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVector>
#include <QtGlobal>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace beauty {
namespace {

struct ComposerItem
{
    const char* node;
    const char* feature;
    const char* configKey;
};

// Several rows share a node folder; each keeps its own feature key.
constexpr ComposerItem kComposerItems[] = {
    {"ComposeMakeup/beauty_4Items", "BEF_BEAUTY_REMOVE_POUCH", "ShapingConfig/dark_circle_removal"},
    {"ComposeMakeup/beauty_4Items", "BEF_BEAUTY_BRIGHTEN_EYE", "ShapingConfig/eye_brightening"},
    {"ComposeMakeup/beauty_4Items", "BEF_BEAUTY_SMILES_FOLDS", "ShapingConfig/nasolabial_fold"},
    {"ComposeMakeup/reshape_lite_eye_size", "Internal_Deform_Eye", "ShapingConfig/smile"},
    {"ComposeMakeup/reshape_lite", "Internal_Deform_Forehead", "ShapingConfig/hair"},
    {"ComposeMakeup/reshape_lite", "Internal_Deform_Zoom_Jawbone", "ShapingConfig/jaw"},
    {"ComposeMakeup/reshape_lite", "Internal_Deform_Face", "ShapingConfig/mouth"},
    {"ComposeMakeup/beauty_4Items", "BEF_BEAUTY_WHITEN_TEETH", "ShapingConfig/teeth"},
    {"ComposeMakeup/palette/color", "Intensity_Temperature", "QualityConfig/temperature"},
    {"ComposeMakeup/palette/light", "Intensity_Hue", "QualityConfig/hue"},
    {"ComposeMakeup/palette/color", "Intensity_Saturation", "QualityConfig/saturation"},
    {"ComposeMakeup/palette/light", "Intensity_Light", "QualityConfig/brightness"},
    {"ComposeMakeup/palette/contrast", "Intensity_Contrast", "QualityConfig/contrast"},
};

struct BasicValue
{
    const char* feature;
    const char* percentKey;
    const char* fractionKey;
    float fallback;
};

constexpr BasicValue kBasicValues[] = {
    {"smooth", "BeautyConfig/smooth", "Beauty/smooth", 0.35f},
    {"whiten", "BeautyConfig/white", "Beauty/whiten", 0.2f},
    {"sharp", "BeautyConfig/shaping", "Beauty/sharpen", 0.1f},
    {"clear", "BeautyConfig/clear", "Beauty/clear", 0.1f},
};

constexpr const char* kLiteNode = "ComposeMakeup/beauty_IOS_lite";

float clampTo(float value, float high)
{
    if (!(value > 0.0f)) // NaN too
        return 0.0f;
    return value < high ? value : high;
}

float readFloat(const QSettings& settings, const QString& key)
{
    return settings.value(key).toString().trimmed().toFloat();
}

float composerValue(const QSettings& settings, const ComposerItem& item)
{
    return clampTo(readFloat(settings, QLatin1String(item.configKey)), 100.0f) / 100.0f;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

BeautyPipeline::Kit BeautyPipeline::libraryKit()
{
    return {&createEffectManager, &destroyEffectManager};
}

BeautyPipeline::BeautyPipeline(QString programFolder, Kit kit)
    : m_programFolder(std::move(programFolder)), m_kit(kit)
{
}

BeautyPipeline::~BeautyPipeline()
{
    shutdown();
}

QString BeautyPipeline::filterNameForId(int id)
{
    static const char* const names[] = {"Filter_38_F1",   "Filter_25_Po3", "Filter_48_4001", "Filter_24_Po2",
                                        "Filter_50_4003", "Filter_01_38",  "Filter_49_4002", "Filter_23_Po1",
                                        "Filter_05_10",   "Filter_02_14"};
    if (id < 1 || id > 10)
        return QString();
    return QLatin1String(names[id - 1]);
}

QString BeautyPipeline::userConfigurationPath()
{
    return QString::fromStdString(avrt::AppFolders::SettingsIniPath());
}

float BeautyPipeline::readBeautyValue(const QSettings& settings, const QString& percentKey,
                                      const QString& fractionKey, float fallback)
{
    if (settings.contains(percentKey))
        return clampTo(readFloat(settings, percentKey), 100.0f) / 100.0f;
    if (settings.contains(fractionKey))
        return clampTo(readFloat(settings, fractionKey), 1.0f);
    return fallback;
}

bool BeautyPipeline::init(QString* error)
{
    m_ready = false;
    if (m_manager) // a second init starts from a fresh manager
        shutdown();
    m_manager = m_kit.create ? m_kit.create() : nullptr;
    if (!m_manager) {
        setError(error, QStringLiteral("Cannot create ByteDance effect manager"));
        return false;
    }
    m_manager->prepare();
    m_handle = m_manager->effectHandle();
    if (!m_handle) {
        setError(error, QStringLiteral("Cannot create ByteDance effect handle"));
        return false;
    }
    const QString resourceFolder = QDir(m_programFolder).filePath(QStringLiteral("resource"));
    const QString modelFolder = QDir(resourceFolder).filePath(QStringLiteral("model"));
    if (!QFileInfo(modelFolder).isDir()) {
        setError(error, QStringLiteral("Missing ByteDance model resource"));
        return false;
    }
    m_handle->setting(0);
    m_handle->initialise(QFile::encodeName(modelFolder).constData());

    QString configuration = configurationFile();
    if (configuration != userConfigurationPath()) {
        qWarning().noquote() << "Beauty configuration does not exist, using fallback:"
                             << native(userConfigurationPath());
    }
    qInfo().noquote() << "Loading beauty configuration:" << native(configuration);
    m_resourceFolder = resourceFolder;
    m_appliedStamp = stampOf(configuration);
    if (!configure(resourceFolder, configuration, error))
        return false;
    m_ready = true;
    return true;
}

QString BeautyPipeline::configurationFile() const
{
    const QString user = userConfigurationPath();
    if (QFileInfo::exists(user))
        return user;
    return QDir(m_programFolder).filePath(QStringLiteral("beauty.ini"));
}

QByteArray BeautyPipeline::stampOf(const QString& file)
{
    QByteArray stamp = QFile::encodeName(file);
    struct stat st
    {
    };
    if (::stat(stamp.constData(), &st) == 0) {
        stamp += QByteArray(" ") + QByteArray::number(qulonglong(st.st_ino)) + ' ' +
                 QByteArray::number(qlonglong(st.st_size)) + ' ' +
                 QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
                 QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
    }
    return stamp;
}

bool BeautyPipeline::reloadIfChanged()
{
    if (!m_ready)
        return false;
    const QString configuration = configurationFile();
    const QByteArray stamp = stampOf(configuration);
    if (stamp == m_appliedStamp)
        return false;
    m_appliedStamp = stamp;
    qInfo().noquote() << "Beauty configuration changed, applying:" << native(configuration);
    // A filter the new settings no longer name goes; the nodes and their
    // values are set anew by configure.
    m_handle->setColourFilter("");
    m_handle->setFilterIntensity(0.0f);
    QString error;
    if (!configure(m_resourceFolder, configuration, &error)) {
        qWarning().noquote() << "Beauty configuration not applied:" << error;
        return false;
    }
    return true;
}

bool BeautyPipeline::configure(const QString& resourceFolder, const QString& configurationFile,
                               QString* error)
{
    const QDir resources(resourceFolder);
    const QString lite = resources.filePath(QLatin1String(kLiteNode));
    if (!QFileInfo(lite).isDir()) {
        setError(error, QStringLiteral("Missing ByteDance Lite beauty node: %1").arg(native(lite)));
        return false;
    }
    const QSettings settings(configurationFile, QSettings::IniFormat);

    QStringList nodes{lite};
    for (const ComposerItem& item : kComposerItems) {
        const QString folder = resources.filePath(QLatin1String(item.node));
        if (composerValue(settings, item) > 0.0f && QFileInfo(folder).isDir() && !nodes.contains(folder))
            nodes << folder;
    }
    std::vector<QByteArray> encoded;
    for (const QString& n : nodes)
        encoded.push_back(QFile::encodeName(n));
    std::vector<const char*> raw;
    for (const QByteArray& n : encoded)
        raw.push_back(n.constData());
    m_handle->setComposerNodes(raw.data(), int(raw.size()), nullptr, 0);

    const QByteArray liteName = QFile::encodeName(lite);
    for (const BasicValue& basic : kBasicValues) {
        const float value = readBeautyValue(settings, QLatin1String(basic.percentKey),
                                            QLatin1String(basic.fractionKey), basic.fallback);
        m_handle->updateComposerNode(liteName.constData(), basic.feature, value);
    }
    for (const ComposerItem& item : kComposerItems) {
        const float value = composerValue(settings, item);
        const QString folder = resources.filePath(QLatin1String(item.node));
        if (value > 0.0f && QFileInfo(folder).isDir())
            m_handle->updateComposerNode(QFile::encodeName(folder).constData(), item.feature, value);
    }

    const QString filter = filterNameForId(settings.value(QStringLiteral("FilterConfig/filter_id")).toInt());
    if (!filter.isEmpty()) {
        const QString folder = resources.filePath(QStringLiteral("Filter/%1").arg(filter));
        if (QFileInfo(folder).isDir()) {
            m_handle->setColourFilter(QFile::encodeName(folder).constData());
            m_handle->setFilterIntensity(1.0f);
        }
    }
    m_handle->setEnabled(true);
    return true;
}

bool BeautyPipeline::process(std::uint8_t* frame, std::size_t size, int width, int height, QString* error)
{
    if (!m_ready || !frame || width != kFrameWidth || height != kFrameHeight || size != kFrameBytes) {
        setError(error, QStringLiteral("Expected a 640 x 480 I420 frame"));
        return false;
    }
    m_handle->processFrame(kFrameWidth, kFrameHeight, frame, effect_kit::kFormatI420);
    const std::uint8_t* out = m_handle->processedOutput();
    if (!out) {
        setError(error, QStringLiteral("ByteDance effect processing returned no frame"));
        return false;
    }
    std::memcpy(frame, out, kFrameBytes);
    return true;
}

void BeautyPipeline::shutdown()
{
    m_ready = false;
    if (!m_manager)
        return;
    if (m_handle)
        m_manager->releaseEffectHandle(m_handle);
    m_handle = nullptr;
    m_manager->tearDown();
    if (m_kit.destroy)
        m_kit.destroy(m_manager);
    m_manager = nullptr;
}

} // namespace beauty
