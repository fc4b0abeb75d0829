#include "Decoration.h"

#include "com/Result.h"

#include <QFileInfo>
#include <QString>

namespace {

std::u16string Copy(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

bool Exists(const std::u16string& path)
{
    return !path.empty() && QFileInfo::exists(QString::fromStdU16String(path));
}

} // namespace

bool CDecoration::SetBaseInfo(std::uint64_t id, std::int32_t kind, const char16_t* enName,
                              const char16_t* zhName, const char16_t* coverPath,
                              const char16_t* thumbnailPath, const char16_t* archivePath,
                              const char16_t* folderPath, std::int32_t reserved)
{
    if (id == 0 || zhName == nullptr || enName == nullptr || coverPath == nullptr ||
        thumbnailPath == nullptr || folderPath == nullptr || (kind != KindSingle && kind != KindSuit)) {
        return false;
    }
    m_id = id;
    m_kind = kind;
    m_zhName = zhName;
    m_enName = enName;
    m_reserved = reserved;
    m_coverPath = coverPath;
    m_thumbnailPath = thumbnailPath;
    m_archivePath = Copy(archivePath);
    m_folderPath = folderPath;
    return !m_zhName.empty() && !m_enName.empty() && Exists(m_thumbnailPath) && Exists(m_coverPath);
}

bool CDecoration::SetGroupInfo(std::int32_t groupId, const char16_t* enGroupName, const char16_t* zhGroupName)
{
    m_groupId = groupId;
    m_enGroupName = Copy(enGroupName);
    m_zhGroupName = Copy(zhGroupName);
    return true;
}

bool CDecoration::SetPlacement(std::uint64_t id, std::int32_t overlayKind, std::int32_t layerIndex,
                               DecorationAnchor a, DecorationAnchor b, std::shared_ptr<IFrameSequence> frames)
{
    if (id == 0 || !frames) {
        return false;
    }
    m_id = id;
    m_overlayKind = overlayKind;
    m_layerIndex = layerIndex;
    m_anchorA = a;
    m_anchorB = b;
    m_frames = std::move(frames);
    return true;
}

bool CDecoration::AddChild(std::shared_ptr<IDecoration> child)
{
    if (!child || m_kind != KindSuit) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_parts.push_back(std::move(child));
    return true;
}

const char16_t* CDecoration::Text(const std::u16string& text) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return text.c_str();
}

const char16_t* CDecoration::GetGroupName(std::int32_t language) const
{
    return Text(language == 1 ? m_zhGroupName : m_enGroupName);
}

const char16_t* CDecoration::GetName(std::int32_t language) const
{
    return Text(language == 1 ? m_zhName : m_enName);
}

const char16_t* CDecoration::GetThumbnailPath() const
{
    return Text(m_thumbnailPath);
}

const char16_t* CDecoration::GetCoverPath() const
{
    return Text(m_coverPath);
}

const char16_t* CDecoration::GetArchivePath() const
{
    return Text(m_archivePath);
}

const char16_t* CDecoration::GetFolderPath() const
{
    return Text(m_folderPath);
}

bool CDecoration::GetAnchor(std::int32_t which, DecorationAnchor* out) const
{
    if (out == nullptr || (which != 0 && which != 1)) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *out = which == 0 ? m_anchorA : m_anchorB;
    return true;
}

bool CDecoration::GetFrameSequence(std::shared_ptr<IFrameSequence>& out) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if ((m_kind != KindSingle && m_kind != KindSuit && m_kind != KindPart) || !m_frames) {
        return false;
    }
    out = m_frames;
    return true;
}

std::int32_t CDecoration::GetChildCount() const
{
    if (m_kind != KindSuit) {
        return com::E_NOTIMPL;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<std::int32_t>(m_parts.size());
}

bool CDecoration::GetChild(std::uint32_t position, std::shared_ptr<IDecorationSingle>& out) const
{
    if (m_kind != KindSuit) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (position >= m_parts.size()) {
        return false;
    }
    out = std::dynamic_pointer_cast<IDecorationSingle>(m_parts[position]);
    return out != nullptr;
}
