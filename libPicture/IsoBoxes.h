#pragma once
// The box tree of a QuickTime or ISO media file (MP4, MOV, 3GP, HEIF...):
// whether every box has a size that fits inside its parent, and, for the
// readers that walk the sample tables, whether each table holds the entries
// its count claims. exiv2 and MediaInfo trust these numbers: a box or a
// table claiming far more than the file holds keeps them reading for
// minutes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Lumivex::Picture::Iso
{
class BoxSource
{
public:
    virtual ~BoxSource() = default;
    virtual uint64_t Size() const = 0;
    // False when the bytes are not all there.
    virtual bool Read(uint64_t offset, uint8_t* out, size_t count) = 0;
};

class FileBoxSource : public BoxSource
{
public:
    explicit FileBoxSource(const std::string& path);
    ~FileBoxSource() override;
    FileBoxSource(const FileBoxSource&) = delete;
    FileBoxSource& operator=(const FileBoxSource&) = delete;
    uint64_t Size() const override { return size; }
    bool Read(uint64_t offset, uint8_t* out, size_t count) override;

private:
    FILE* file;
    uint64_t size = 0;
};

class MemoryBoxSource : public BoxSource
{
public:
    MemoryBoxSource(const uint8_t* bytes, size_t length) : data(bytes), length(length) {}
    uint64_t Size() const override { return length; }
    bool Read(uint64_t offset, uint8_t* out, size_t count) override;

private:
    const uint8_t* data;
    size_t length;
};

struct Rules
{
    // The sample tables (and the edit list, the sample descriptions) must
    // hold the entries their counts claim.
    bool tables = false;
    // A top-level box of size 0 runs to the end of the file (as a
    // recording's last media data box may); otherwise it does not fit.
    bool sizeZeroToEnd = false;
};

bool BoxesFit(BoxSource& source, const Rules& rules);

// Whether the file starts as a QuickTime or ISO media file does: with
// something that reads as a box header.
bool LooksLikeIsoMedia(BoxSource& source);
}
