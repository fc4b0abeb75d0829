#pragma once

#include "decorations/IFrameSequence.h"
#include "decorations/QZDecorateExport.h"

#include <cstdint>
#include <memory>

// One decoration package as a record: kind 1 a single, 2 a suit (its parts
// hold the placements), 3 a part of a suit. Records never change once
// published and may be read from any thread; text results point into the
// record and stay valid while it lives.
class QZDECORATE_API IDecoration
{
public:
    virtual ~IDecoration() = default;
    virtual std::uint64_t GetId() const = 0;
    virtual std::int32_t GetGroupId() const = 0;
    // Language 1: the Chinese text; any other value: the English one.
    virtual const char16_t* GetGroupName(std::int32_t language) const = 0;
    virtual std::int32_t GetKind() const = 0;
    virtual std::int32_t GetReserved() const = 0;
    virtual const char16_t* GetName(std::int32_t language) const = 0;
    virtual const char16_t* GetThumbnailPath() const = 0;
    virtual const char16_t* GetCoverPath() const = 0;
    virtual const char16_t* GetArchivePath() const = 0;
    // The package folder, ending with "/".
    virtual const char16_t* GetFolderPath() const = 0;
};

struct DecorationAnchor
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The placement of a single or of a suit's part.
class QZDECORATE_API IDecorationSingle
{
public:
    virtual ~IDecorationSingle() = default;
    virtual std::int32_t GetLayerIndex() const = 0;
    // which 0: anchor A, 1: anchor B; false (out untouched) otherwise.
    virtual bool GetAnchor(std::int32_t which, DecorationAnchor* out) const = 0;
    // The face scene overlay's style (FSDStyle, 1 to 10).
    virtual std::int32_t GetOverlayKind() const = 0;
    virtual bool GetFrameSequence(std::shared_ptr<IFrameSequence>& out) const = 0;
};

class QZDECORATE_API IDecorationSuit
{
public:
    virtual ~IDecorationSuit() = default;
    // E_NOTIMPL (0x80004001) when the record is no suit.
    virtual std::int32_t GetChildCount() const = 0;
    virtual bool GetChild(std::uint32_t position, std::shared_ptr<IDecorationSingle>& out) const = 0;
};
