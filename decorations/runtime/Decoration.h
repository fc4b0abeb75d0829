#pragma once

#include "decorations/IDecoration.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One record. The parser fills it before publishing it; afterwards it is
// only read, the lock serialising the getters that copy or hand out
// members.
class CDecoration final : public IDecorationSingle, public IDecorationSuit, public IDecoration
{
public:
    enum Kind : std::int32_t
    {
        KindSingle = 1,
        KindSuit = 2,
        KindPart = 3,
    };

    // The parser's operations.
    bool SetBaseInfo(std::uint64_t id, std::int32_t kind, const char16_t* enName, const char16_t* zhName,
                     const char16_t* coverPath, const char16_t* thumbnailPath, const char16_t* archivePath,
                     const char16_t* folderPath, std::int32_t reserved);
    bool SetGroupInfo(std::int32_t groupId, const char16_t* enGroupName, const char16_t* zhGroupName);
    bool SetPlacement(std::uint64_t id, std::int32_t overlayKind, std::int32_t layerIndex, DecorationAnchor a,
                      DecorationAnchor b, std::shared_ptr<IFrameSequence> frames);
    bool AddChild(std::shared_ptr<IDecoration> child);
    void SetKind(std::int32_t kind) { m_kind = kind; }

    // IDecoration
    std::uint64_t GetId() const override { return m_id; }
    std::int32_t GetGroupId() const override { return m_groupId; }
    const char16_t* GetGroupName(std::int32_t language) const override;
    std::int32_t GetKind() const override { return m_kind; }
    std::int32_t GetReserved() const override { return m_reserved; }
    const char16_t* GetName(std::int32_t language) const override;
    const char16_t* GetThumbnailPath() const override;
    const char16_t* GetCoverPath() const override;
    const char16_t* GetArchivePath() const override;
    const char16_t* GetFolderPath() const override;

    // IDecorationSingle
    std::int32_t GetLayerIndex() const override { return m_layerIndex; }
    bool GetAnchor(std::int32_t which, DecorationAnchor* out) const override;
    std::int32_t GetOverlayKind() const override { return m_overlayKind; }
    bool GetFrameSequence(std::shared_ptr<IFrameSequence>& out) const override;

    // IDecorationSuit
    std::int32_t GetChildCount() const override;
    bool GetChild(std::uint32_t position, std::shared_ptr<IDecorationSingle>& out) const override;

private:
    const char16_t* Text(const std::u16string& text) const;

    std::uint64_t m_id = 0;
    std::int32_t m_kind = 0;
    std::int32_t m_reserved = 0;
    std::u16string m_zhName;
    std::u16string m_enName;
    std::u16string m_thumbnailPath;
    std::u16string m_coverPath;
    std::u16string m_archivePath;
    std::u16string m_folderPath;
    std::int32_t m_groupId = 0;
    std::u16string m_enGroupName;
    std::u16string m_zhGroupName;
    std::int32_t m_overlayKind = 0;
    std::int32_t m_layerIndex = 0;
    DecorationAnchor m_anchorA;
    DecorationAnchor m_anchorB;
    std::shared_ptr<IFrameSequence> m_frames;
    std::vector<std::shared_ptr<IDecoration>> m_parts;
    mutable std::recursive_mutex m_lock;
};
