#include "office/DeckLength.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace tevrano::office {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// The most of a .ppt's "PowerPoint Document" stream read (it holds the slides' shapes and
// text; its pictures are a stream of their own).
constexpr std::uint64_t kLargestDocumentStream = 64 * kMiB;

// A file read at given offsets; every read outside it is a short one.
class FileAt {
  public:
    explicit FileAt(const std::string& path) : in_(path, std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            const std::streamoff end = in_.tellg();
            size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        }
    }
    std::uint64_t Size() const { return size_; }
    bool Read(std::uint64_t offset, std::size_t count, void* into) {
        if (!in_ || offset > size_ || count > size_ - offset)
            return false;
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in_.gcount()) == count;
    }
    // Nothing for bytes past the end, which a file's tables may claim.
    std::vector<unsigned char> Bytes(std::uint64_t offset, std::size_t count) {
        if (offset > size_ || count > size_ - offset)
            return {};
        std::vector<unsigned char> bytes(count);
        if (!Read(offset, count, bytes.data()))
            bytes.clear();
        return bytes;
    }

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// --- The compound file of a .ppt ---------------------------------------------------------

constexpr unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kLastRealSector = 0xFFFFFFFA;  // above: end of chain, free, FAT, DIFAT

class CompoundFile {
  public:
    explicit CompoundFile(FileAt& file) : file_(file) {}

    bool Open() {
        unsigned char header[512];
        if (!file_.Read(0, sizeof header, header) ||
            std::memcmp(header, kCompoundSignature, sizeof kCompoundSignature) != 0)
            return false;
        const std::uint16_t shift = U16(header + 30);
        const std::uint16_t miniShift = U16(header + 32);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        sector_ = std::size_t{1} << shift;
        miniSector_ = std::size_t{1} << miniShift;
        sectors_ = file_.Size() / sector_;  // the header is sector -1
        const std::uint32_t fatSectors = U32(header + 44);
        const std::uint32_t firstDirectory = U32(header + 48);
        miniCutoff_ = U32(header + 56);
        const std::uint32_t firstMiniFat = U32(header + 60);
        std::uint32_t nextDifat = U32(header + 68);
        if (fatSectors > sectors_)
            return false;
        // The FAT's sectors: 109 in the header, the rest in the chain of DIFAT sectors.
        std::vector<std::uint32_t> fatAt;
        for (int i = 0; i < 109 && fatAt.size() < fatSectors; ++i)
            fatAt.push_back(U32(header + 76 + 4 * i));
        std::vector<unsigned char> difat(sector_);
        for (std::uint64_t steps = 0; fatAt.size() < fatSectors; ++steps) {
            if (nextDifat > kLastRealSector || steps > sectors_ || !ReadSector(nextDifat, difat))
                return false;
            const std::size_t entries = sector_ / 4 - 1;
            for (std::size_t i = 0; i < entries && fatAt.size() < fatSectors; ++i)
                fatAt.push_back(U32(difat.data() + 4 * i));
            nextDifat = U32(difat.data() + 4 * entries);
        }
        fat_.reserve(fatAt.size() * (sector_ / 4));
        std::vector<unsigned char> fatSector(sector_);
        for (std::uint32_t at : fatAt) {
            if (!ReadSector(at, fatSector))
                return false;
            for (std::size_t i = 0; i < sector_ / 4; ++i)
                fat_.push_back(U32(fatSector.data() + 4 * i));
        }
        if (!Chain(firstDirectory, std::uint64_t{1} << 32, directory_) || directory_.size() < 128)
            return false;
        const unsigned char* root = directory_.data();
        if (root[66] != 5)
            return false;
        rootStart_ = U32(root + 116);
        rootSize_ = U32(root + 120);
        miniFatStart_ = firstMiniFat;
        return true;
    }

    // The stream of that name in the root storage, if it is there and not too large.
    bool Stream(const std::u16string& name, std::uint64_t largest,
                std::vector<unsigned char>& into) {
        for (std::size_t at = 128; at + 128 <= directory_.size(); at += 128) {
            const unsigned char* entry = directory_.data() + at;
            const std::uint16_t nameBytes = U16(entry + 64);
            if (entry[66] != 2 || nameBytes != 2 * (name.size() + 1))
                continue;
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i)
                same = U16(entry + 2 * i) == name[i];
            if (!same)
                continue;
            const std::uint64_t size = U32(entry + 120);  // the high half is not used below 4 GiB
            if (size > largest)
                return false;
            const std::uint32_t start = U32(entry + 116);
            if (size < miniCutoff_)
                return MiniChain(start, size, into);
            return Chain(start, size, into) && Cut(into, size);
        }
        return false;
    }

  private:
    bool ReadSector(std::uint32_t sector, std::vector<unsigned char>& into) {
        into.resize(sector_);
        return sector < sectors_ &&
               file_.Read((static_cast<std::uint64_t>(sector) + 1) * sector_, sector_, into.data());
    }
    // The sectors of a chain of the FAT, up to `most` bytes of them.
    bool Chain(std::uint32_t sector, std::uint64_t most, std::vector<unsigned char>& into) {
        into.clear();
        std::vector<unsigned char> one;
        for (std::uint64_t steps = 0; sector <= kLastRealSector && into.size() < most; ++steps) {
            if (steps > fat_.size() || sector >= fat_.size() || !ReadSector(sector, one))
                return false;
            into.insert(into.end(), one.begin(), one.end());
            sector = fat_[sector];
        }
        return true;
    }
    bool MiniChain(std::uint32_t sector, std::uint64_t size, std::vector<unsigned char>& into) {
        std::vector<unsigned char> miniFatBytes;
        std::vector<unsigned char> miniStream;
        if (!Chain(miniFatStart_, 64 * kMiB, miniFatBytes) ||
            !Chain(rootStart_, rootSize_ + sector_, miniStream))
            return false;
        const std::size_t miniFat = miniFatBytes.size() / 4;
        into.clear();
        for (std::uint64_t steps = 0; sector <= kLastRealSector && into.size() < size; ++steps) {
            const std::uint64_t at = static_cast<std::uint64_t>(sector) * miniSector_;
            if (steps > miniFat || sector >= miniFat || at + miniSector_ > miniStream.size())
                return false;
            into.insert(into.end(), miniStream.begin() + static_cast<std::ptrdiff_t>(at),
                        miniStream.begin() + static_cast<std::ptrdiff_t>(at + miniSector_));
            sector = U32(miniFatBytes.data() + 4 * sector);
        }
        return Cut(into, size);
    }
    static bool Cut(std::vector<unsigned char>& bytes, std::uint64_t size) {
        if (bytes.size() < size)
            return false;
        bytes.resize(size);
        return true;
    }

    FileAt& file_;
    std::size_t sector_ = 512;
    std::size_t miniSector_ = 64;
    std::uint64_t sectors_ = 0;
    std::uint32_t miniCutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<unsigned char> directory_;
    std::uint32_t rootStart_ = 0;
    std::uint64_t rootSize_ = 0;
    std::uint32_t miniFatStart_ = 0;
};

// The records of a .ppt's stream: an 8-byte header (version and instance, type, length) and
// the length's bytes, which a container's records fill.
struct Record {
    std::uint16_t instance = 0;
    std::uint16_t type = 0;
    std::size_t body = 0;  // where its bytes begin
    std::size_t end = 0;
};
constexpr std::uint16_t kDocumentContainer = 0x03E8;
constexpr std::uint16_t kSlideListWithText = 0x0FF0;
constexpr std::uint16_t kSlidePersistAtom = 0x03F3;

// Calls `each` with every record from `from` to `to`; false when one runs past `to`.
template <typename Each>
bool Records(const std::vector<unsigned char>& bytes, std::size_t from, std::size_t to, Each each) {
    while (from + 8 <= to) {
        const unsigned char* p = bytes.data() + from;
        Record record;
        record.instance = static_cast<std::uint16_t>(U16(p) >> 4);
        record.type = U16(p + 2);
        record.body = from + 8;
        const std::uint32_t length = U32(p + 4);
        if (length > to - record.body)
            return false;
        record.end = record.body + length;
        each(record);
        from = record.end;
    }
    return true;
}

// The slides of the document's list of slides (its slide list's persist atoms, one a slide).
// A file saved quickly over an older one holds each version of the document one after the
// other: the last one is the document as it was last saved.
std::optional<int> PptSlides(FileAt& file) {
    CompoundFile compound(file);
    std::vector<unsigned char> stream;
    if (!compound.Open() ||
        !compound.Stream(u"PowerPoint Document", kLargestDocumentStream, stream))
        return std::nullopt;
    std::optional<Record> document;
    Records(stream, 0, stream.size(), [&](const Record& r) {
        if (r.type == kDocumentContainer)
            document = r;
    });
    if (!document)
        return std::nullopt;
    std::optional<int> slides;
    const bool whole = Records(stream, document->body, document->end, [&](const Record& list) {
        if (list.type != kSlideListWithText || list.instance != 0)
            return;
        int count = 0;
        Records(stream, list.body, list.end,
                [&](const Record& r) { count += r.type == kSlidePersistAtom ? 1 : 0; });
        slides = count;
    });
    if (!whole && !slides)
        return std::nullopt;
    return slides.value_or(0);  // a document without a list of slides has none
}

// --- The zip of a .pptx or an .odp ----------------------------------------------------------

struct ZipEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t packed = 0;
    std::uint64_t header = 0;  // of its local header
};

bool ZipEntries(FileAt& file, std::vector<ZipEntry>& entries) {
    // The end of the central directory: 22 bytes and a comment of up to 64 KiB, at the end.
    const std::uint64_t size = file.Size();
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    const std::vector<unsigned char> end = file.Bytes(size - tail, static_cast<std::size_t>(tail));
    if (end.size() < 22)
        return false;
    std::optional<std::size_t> at;
    for (std::size_t i = end.size() - 22 + 1; i-- > 0;) {
        if (U32(end.data() + i) == 0x06054b50) {
            at = i;
            break;
        }
    }
    if (!at)
        return false;
    const unsigned char* eocd = end.data() + *at;
    const std::uint16_t count = U16(eocd + 10);
    const std::uint32_t directorySize = U32(eocd + 12);
    const std::uint32_t directoryAt = U32(eocd + 16);
    if (count == 0xFFFF || directoryAt == 0xFFFFFFFF)
        return false;  // a zip64's: no presentation needs one for its parts' names
    const std::vector<unsigned char> directory = file.Bytes(directoryAt, directorySize);
    if (directory.size() != directorySize)
        return false;
    std::size_t p = 0;
    for (int i = 0; i < count; ++i) {
        if (p + 46 > directory.size() || U32(directory.data() + p) != 0x02014b50)
            return false;
        const unsigned char* e = directory.data() + p;
        const std::size_t nameLength = U16(e + 28);
        const std::size_t next = p + 46 + nameLength + U16(e + 30) + U16(e + 32);
        if (next > directory.size())
            return false;
        ZipEntry entry;
        entry.method = U16(e + 10);
        entry.packed = U32(e + 20);
        entry.header = U32(e + 42);
        entry.name.assign(reinterpret_cast<const char*>(e + 46), nameLength);
        entries.push_back(std::move(entry));
        p = next;
    }
    return true;
}

// "ppt/slides/slide12.xml": a slide's part of a .pptx.
bool IsSlidePart(const std::string& name) {
    static constexpr std::string_view start = "ppt/slides/slide";
    static constexpr std::string_view end = ".xml";
    if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    for (std::size_t i = start.size(); i < name.size() - end.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return true;
}

// The pages (<draw:page ...>) of an .odp's content.xml, counted as it inflates.
std::optional<int> OdpPages(FileAt& file, const ZipEntry& content) {
    unsigned char local[30];
    if (!file.Read(content.header, sizeof local, local) || U32(local) != 0x04034b50)
        return std::nullopt;
    std::uint64_t at = content.header + 30 + U16(local + 26) + U16(local + 28);
    std::uint64_t left = content.packed;
    if (content.method != 0 && content.method != 8)
        return std::nullopt;
    z_stream z{};
    if (content.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    static constexpr std::string_view tag = "<draw:page";
    std::string carried;  // the end of the text so far, for a tag split between two pieces
    int pages = 0;
    bool ended = false;
    bool failed = false;
    std::vector<unsigned char> in(64 * 1024);
    std::vector<unsigned char> out(256 * 1024);
    const auto count = [&](const unsigned char* text, std::size_t length) {
        std::string piece = std::move(carried);
        piece.append(reinterpret_cast<const char*>(text), length);
        for (std::size_t hit = piece.find(tag); hit != std::string::npos;
             hit = piece.find(tag, hit + tag.size())) {
            const std::size_t after = hit + tag.size();
            if (after >= piece.size())
                break;  // what follows it comes with the next piece, which starts with it
            const char c = piece[after];
            pages += c == ' ' || c == '>' || c == '/' || c == '\n' || c == '\t' || c == '\r';
        }
        // A tag counted starts before the piece's last tag.size() bytes, which go on.
        carried = piece.substr(piece.size() > tag.size() ? piece.size() - tag.size() : 0);
    };
    while (left > 0 && !ended && !failed) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
        if (!file.Read(at, chunk, in.data())) {
            failed = true;
            break;
        }
        at += chunk;
        left -= chunk;
        if (content.method == 0) {
            count(in.data(), chunk);
            continue;
        }
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(chunk);
        while (z.avail_in > 0 && !ended) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                failed = true;
                break;
            }
            count(out.data(), out.size() - z.avail_out);
            ended = status == Z_STREAM_END;
        }
    }
    if (content.method == 8)
        inflateEnd(&z);
    if (failed || (content.method == 8 && !ended))
        return std::nullopt;
    return pages;
}

std::optional<int> ZipSlides(FileAt& file) {
    std::vector<ZipEntry> entries;
    if (!ZipEntries(file, entries))
        return std::nullopt;
    bool pptx = false;
    int slides = 0;
    const ZipEntry* content = nullptr;
    for (const ZipEntry& entry : entries) {
        pptx = pptx || entry.name == "ppt/presentation.xml";
        slides += IsSlidePart(entry.name) ? 1 : 0;
        if (entry.name == "content.xml")
            content = &entry;
    }
    if (pptx)
        return slides;
    if (content != nullptr)
        return OdpPages(file, *content);
    return std::nullopt;
}

}  // namespace

std::optional<int> ListedSlideCount(const std::string& path) {
    // Only a guess for the export: nothing a file holds makes it fail.
    try {
        FileAt file(path);
        unsigned char start[8];
        if (!file.Read(0, sizeof start, start))
            return std::nullopt;
        if (std::memcmp(start, kCompoundSignature, sizeof start) == 0)
            return PptSlides(file);
        if (U32(start) == 0x04034b50)
            return ZipSlides(file);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace tevrano::office
