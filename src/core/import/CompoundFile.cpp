/*
 * Pulls one named stream out of a compound file held in memory. The constructor checks the header,
 * gathers the sector allocation table and follows it to load the mini table and the directory.
 * Stream then searches the directory and follows the chain of the entry it finds, through full
 * sectors or mini sectors depending on the size. The result is a copy of the bytes; damage ends in
 * DamagedFile, while a name not found gives nullopt.
 */
#include "import/CompoundFile.h"

#include "base/LittleEndian.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace kalvera {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

[[noreturn]] void Damaged(const std::string& what) {
    throw DamagedFile(what);
}

[[noreturn]] void PastTheEnd() {
    Damaged("a record runs past the end of the file");
}

std::uint32_t U32(std::string_view data, size_t at) {
    return LittleEndianReader(data, PastTheEnd).U32(at);
}

std::uint16_t U16(std::string_view data, size_t at) {
    return LittleEndianReader(data, PastTheEnd).U16(at);
}

class Container {
public:
    explicit Container(std::string_view file) : file_(file) {
        if (file.size() < 512 || file.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            Damaged("it is not a compound file");
        // The header stores sizes as powers of two: 9 gives 512-byte sectors, 12 gives 4096, and 6
        // gives 64-byte mini sectors.
        const int shift = U16(file, 0x1E);
        const int miniShift = U16(file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            Damaged("its sector size is not valid");
        sector_ = size_t{1} << shift;
        miniSector_ = size_t{1} << miniShift;
        // Subtracting one counts a cut-off last sector too: with 512-byte sectors, 1025 bytes give
        // 2 and 1024 give 1. Offset relies on this count to keep the start of a sector inside the
        // file.
        sectors_ = (file.size() - 1) / sector_; // sectors after the header
        const std::uint32_t fatSectors = U32(file, 0x2C);
        directoryStart_ = U32(file, 0x30);
        miniCutoff_ = U32(file, 0x38);
        const std::uint32_t miniFatStart = U32(file, 0x3C);
        std::uint32_t difat = U32(file, 0x44);
        const std::uint32_t difatSectors = U32(file, 0x48);
        if (fatSectors > sectors_ || difatSectors > sectors_)
            Damaged("its allocation table is larger than the file");

        std::vector<std::uint32_t> fatList;
        for (size_t i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(file, 0x4C + 4 * i));
        for (std::uint32_t n = 0; n < difatSectors && fatList.size() < fatSectors; ++n) {
            const size_t at = Offset(difat);
            // The last entry of such a sector links to the next one, so 512 bytes hold 127 sector
            // numbers and a link.
            const size_t perSector = sector_ / 4 - 1;
            for (size_t i = 0; i < perSector && fatList.size() < fatSectors; ++i)
                fatList.push_back(U32(file, at + 4 * i));
            difat = U32(file, at + 4 * perSector);
        }
        // Entry s of the joined table names the sector that follows s, so the pieces must be
        // appended in list order.
        for (std::uint32_t s : fatList) {
            const size_t at = Offset(s);
            for (size_t i = 0; i < sector_ / 4; ++i)
                fat_.push_back(U32(file, at + 4 * i));
        }
        // SIZE_MAX asks for the whole chain. The mini table may be absent, so a free-sector mark
        // is accepted as its start, but not as the directory's.
        miniFat_ = Chain(
            fat_, miniFatStart, sector_, [this](std::uint32_t s) { return Offset(s); }, SIZE_MAX, true);
        directory_ = Chain(
            fat_, directoryStart_, sector_, [this](std::uint32_t s) { return Offset(s); }, SIZE_MAX, false);
    }

    std::optional<std::string> Stream(std::string_view wanted) const {
        std::optional<std::string> miniStream;
        for (size_t at = 0; at + 128 <= directory_.size(); at += 128) {
            const std::string_view entry(directory_.data() + at, 128);
            const int type = static_cast<unsigned char>(entry[0x42]);
            const std::uint32_t start = U32(entry, 0x74);
            const std::uint32_t size = U32(entry, 0x78);
            // The root is the first entry, so its start and size are set before a stream entry
            // needs them; both fields are mutable because Stream is const.
            if (type == 5 && at == 0) { // the root entry holds the mini stream
                rootStart_ = start;
                rootSize_ = size;
                continue;
            }
            if (type != 2 || !SameName(entry, wanted))
                continue;
            if (size > file_.size())
                Damaged("a stream is larger than the file");
            // Streams below the cutoff lie inside the mini stream, which is itself read as a chain
            // of full sectors; their own pieces are linked by miniFat, not by fat_.
            if (size < miniCutoff_) {
                const std::string mini = Chain(
                    fat_, rootStart_, sector_, [this](std::uint32_t s) { return Offset(s); }, rootSize_,
                    false);
                std::vector<std::uint32_t> miniFat(miniFat_.size() / 4);
                for (size_t i = 0; i < miniFat.size(); ++i)
                    miniFat[i] = DecodeLittleEndian<std::uint32_t>(miniFat_.data() + 4 * i);
                return ChainIn(mini, miniFat, start, size);
            }
            return Chain(
                fat_, start, sector_, [this](std::uint32_t s) { return Offset(s); }, size, false);
        }
        return std::nullopt;
    }

private:
    size_t Offset(std::uint32_t s) const {
        if (s >= sectors_)
            Damaged("a sector lies outside the file");
        // The header takes the place of one sector, so sector 0 starts at byte 512 or 4096.
        return (static_cast<size_t>(s) + 1) * sector_;
    }

    // Follows a chain of sectors, never longer than the table that links them.
    template <typename OffsetOf>
    std::string Chain(const std::vector<std::uint32_t>& table, std::uint32_t start, size_t unit,
                      OffsetOf offsetOf, size_t size, bool emptyAllowed) const {
        std::string data;
        size_t steps = 0;
        for (std::uint32_t s = start; s != kEndOfChain && data.size() < size; ++steps) {
            if (s == kFreeSector && emptyAllowed && steps == 0)
                break;
            // A chain that loops would never meet the end mark; counting the steps against the
            // table size stops it.
            if (s >= table.size() || steps > table.size())
                Damaged("a sector chain is broken");
            const size_t at = offsetOf(s);
            data.append(file_.substr(at, unit));
            s = table[s];
        }
        if (size != SIZE_MAX) {
            if (data.size() < size)
                Damaged("a stream is shorter than its size");
            // Whole sectors were appended, so a 700-byte stream gathered as 1024 bytes is cut back
            // to its size here.
            data.resize(size);
        }
        return data;
    }

    std::string ChainIn(const std::string& mini, const std::vector<std::uint32_t>& table, std::uint32_t start,
                        size_t size) const {
        std::string data;
        size_t steps = 0;
        for (std::uint32_t s = start; s != kEndOfChain && data.size() < size; ++steps) {
            // Testing s against the table first stops the free-sector mark, whose s + 1 would wrap
            // to 0 and pass the bounds test.
            if (s >= table.size() || steps > table.size() || (s + 1) * miniSector_ > mini.size())
                Damaged("a sector chain is broken");
            data.append(mini, s * miniSector_, miniSector_);
            s = table[s];
        }
        if (data.size() < size)
            Damaged("a stream is shorter than its size");
        data.resize(size);
        return data;
    }

    static bool SameName(std::string_view entry, std::string_view wanted) {
        // The length is in bytes and counts the closing NUL: "Workbook" is stored as 18, and (18 -
        // 2) / 2 gives its 8 characters.
        const size_t bytes = U16(entry, 0x40);
        if (bytes < 2 || bytes > 64 || (bytes - 2) / 2 != wanted.size())
            return false;
        for (size_t i = 0; i < wanted.size(); ++i) {
            const std::uint16_t c = U16(entry, 2 * i);
            // Characters beyond ASCII never match, which also keeps the argument of tolower within
            // its valid range.
            if (c > 127 || std::tolower(c) != std::tolower(static_cast<unsigned char>(wanted[i])))
                return false;
        }
        return true;
    }

    std::string_view file_;
    size_t sector_ = 512, miniSector_ = 64, sectors_ = 0;
    std::uint32_t directoryStart_ = 0, miniCutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::string miniFat_;
    std::string directory_;
    mutable std::uint32_t rootStart_ = kEndOfChain;
    mutable std::uint32_t rootSize_ = 0;
};

} // namespace

std::optional<std::string> ReadCompoundStream(std::string_view file, std::string_view streamName) {
    return Container(file).Stream(streamName);
}

} // namespace kalvera
