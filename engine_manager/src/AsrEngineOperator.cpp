/*
 * Turns calls on the IAsrEngine interface into calls on one AsrEngineManager, and the manager's
 * signals back into the caller's callbacks. Grading requests travel as compact JSON text built
 * from the user given at construction and the last text started. One callback is stored for
 * grading, one for playback and one for merging, so a new start replaces the callback of the
 * previous start of its kind. Once the manager is gone, calls reach nothing and no callback
 * follows.
 */
#include "AsrEngineOperator.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

AsrEngineOperator::AsrEngineOperator(uint8_t sdkType, uint64_t userId, int32_t userRole, uint64_t courseId,
                                     int32_t engineOption, int32_t engineType, QObject* parent)
    : QObject(parent), m_userId(userId), m_userRole(userRole), m_courseId(courseId)
{
    // The manager is a child of the caller's parent, a sibling of this object and not its child;
    // with a null parent only the destructor below frees it.
    m_manager = new AsrEngineManager(sdkType, userId, courseId, engineOption, engineType, false, parent);
    connect(m_manager, &AsrEngineManager::FinishedSpeechGradingSignal, this,
            &AsrEngineOperator::OnFinishedSpeechGradingSlot);
    connect(m_manager, &AsrEngineManager::FinishPlayWavSignal, this, &AsrEngineOperator::OnFinishPlayWavSlot);
    connect(m_manager, &AsrEngineManager::FinishedVideoMerge, this, &AsrEngineOperator::OnFinishMergeVideo);
}

AsrEngineOperator::~AsrEngineOperator()
{
    // If the parent has already deleted the manager, the QPointer is null and this delete does
    // nothing.
    delete m_manager.data();
    m_manager.clear();
}

QJsonObject AsrEngineOperator::RequestBase() const
{
    QJsonObject request;
    // Ids go as text: a double holds whole numbers exactly only up to 2^53, so 9007199254740993
    // sent as a double would arrive as 9007199254740992.
    request.insert(QStringLiteral("user_id"), QString::number(m_userId));
    request.insert(QStringLiteral("user_role"), QString::number(m_userRole));
    request.insert(QStringLiteral("course_id"), QStringLiteral("0"));
    request.insert(QStringLiteral("course_style"), QStringLiteral("0"));
    request.insert(QStringLiteral("book_id"), QStringLiteral("0"));
    request.insert(QStringLiteral("book_type"), QStringLiteral("0"));
    request.insert(QStringLiteral("text_id"), m_textId);
    request.insert(QStringLiteral("text"), m_text);
    request.insert(QStringLiteral("engine"), QStringLiteral("2"));
    request.insert(QStringLiteral("mode"), QStringLiteral("3"));
    return request;
}

void AsrEngineOperator::StartSpeechGrading(QString textId, QString text,
                                           std::function<void(int, QString)> report)
{
    m_report = std::move(report);
    // Stored before RequestBase reads them, and kept afterwards so that the stop request carries
    // the same text.
    m_textId = textId;
    m_text = text;
    QJsonObject request = RequestBase();
    request.insert(QStringLiteral("timeout"), QStringLiteral("30"));
    if (m_manager != nullptr) {
        m_manager->StartSpeechGrading(
            QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }
}

void AsrEngineOperator::StopSpeechGrading(QString /*unused*/)
{
    QJsonObject stop;
    stop.insert(QStringLiteral("reason"), QStringLiteral("0"));
    // The stop request nests the base under info and has no timeout; the start request has the
    // same fields at its top level.
    stop.insert(QStringLiteral("info"), RequestBase());
    if (m_manager != nullptr) {
        m_manager->StopSpeechGrading(QString::fromUtf8(QJsonDocument(stop).toJson(QJsonDocument::Compact)));
    }
}

void AsrEngineOperator::StartPlayWav(QString file, std::function<void()> ended)
{
    m_playEnded = std::move(ended);
    if (m_manager != nullptr) {
        m_manager->StartPlayWav(file);
    }
}

void AsrEngineOperator::StopPlayWav()
{
    if (m_manager != nullptr) {
        m_manager->StopPlayWav();
    }
}

void AsrEngineOperator::StartMergeAVToMp4(const std::string& output, const std::vector<std::string>& audio,
                                          const std::vector<int32_t>& slices,
                                          const std::vector<std::string>& videos,
                                          std::function<void(int, QString)> merged)
{
    m_merged = std::move(merged);
    if (m_manager != nullptr) {
        m_manager->StartMergeAVToMp4(output, audio, slices, videos);
    }
}

void AsrEngineOperator::StopMergeAVToMp4()
{
    if (m_manager != nullptr) {
        m_manager->StopMergeAVToMp4();
    }
}

void AsrEngineOperator::OnFinishedSpeechGradingSlot(int err, QString message)
{
    if (m_report) {
        // A copy: the callback may start the next sentence, replacing itself.
        const auto report = m_report;
        report(err, message);
    }
}

void AsrEngineOperator::OnFinishPlayWavSlot()
{
    if (m_playEnded) {
        // Copied for the same reason as the grading report: a StartPlayWav from inside the
        // callback replaces m_playEnded while it runs.
        const auto ended = m_playEnded;
        ended();
    }
}

void AsrEngineOperator::OnFinishMergeVideo(int err, QString message)
{
    if (m_merged) {
        const auto merged = m_merged;
        merged(err, message);
    }
}
