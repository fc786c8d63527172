/*
 * Reads and writes the binary project format, a plain sequence of little-endian numbers,
 * length-prefixed texts and fixed-size layout blocks with no field names in between. WriteContents
 * and ReadContents must therefore visit the same blocks in the same order, and ArchiveWriter and
 * ArchiveReader must agree on each encoding, or every later value shifts. Reading pulls from a
 * ByteSource and signals failure by exceptions, which ReadProject turns into an error text and
 * default contents. Saving encodes everything in memory, finds the real target, clears old
 * temporaries and then hands the bytes to ReplaceFile.
 */
#include "project/ProjectFile.h"

#include "base/Cp1252.h"
#include "base/InputFile.h"
#include "base/LittleEndian.h"
#include "base/ReplaceFile.h"
#include "database/ServerUri.h"
#include "project/ParameterFields.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvera {

namespace {

// Byte positions inside one layout block. The integer arrays start 200 bytes apart, room for 50
// four-byte values each; 50 names of 25 bytes starting at 260 end at 1510, just before the
// positions at 1512. More than 50 slots would make the arrays overlap. Bytes that belong to no
// field are written as zero.
constexpr std::size_t kImportSpecBytes = 2116;
constexpr std::size_t kSpecPathOffset = 0;
constexpr std::size_t kSpecPathBytes = 256;
constexpr std::size_t kSpecCountOffset = 256;
constexpr std::size_t kSpecNamesOffset = 260;
constexpr std::size_t kSpecNameBytes = 25;
constexpr std::size_t kSpecPositionOffset = 1512;
constexpr std::size_t kSpecLengthOffset = 1712;
constexpr std::size_t kSpecDecimalsOffset = 1912;

// The content of the file is not a project (it ends early, or a value is impossible).
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Handed to LittleEndianReader in ArchiveReader::Spec, so that its failure surfaces as Unreadable
// like any other fault in the content.
[[noreturn]] void LayoutEndsEarly() {
    throw Unreadable("a layout ends before its fields");
}

// ---- writing -------------------------------------------------------------------------------------

class ArchiveWriter {
public:
    std::string out;

    void U8(std::uint8_t v) { AppendLittleEndian(out, v); }
    void U16(std::uint16_t v) { AppendLittleEndian(out, v); }
    void U32(std::uint32_t v) { AppendLittleEndian(out, v); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void F64(double v) { AppendLittleEndian(out, std::bit_cast<std::uint64_t>(v)); }
    // A bool takes four bytes, not one; the reader accepts any nonzero value as true.
    void Bool(bool v) { I32(v ? 1 : 0); }

    // A text that code page 1252 cannot carry goes in the archive's UTF-16 form (a 0xFF 0xFFFE mark, then
    // the length in units); any other keeps its 1252 bytes.
    void Str(const std::string& text) {
        if (const std::optional<std::u16string> units = Utf16WhereCp1252Fails(text)) {
            U8(0xFF);
            U16(0xFFFE);
            // The length is counted in 16-bit units, not bytes. A text of three units becomes FF
            // FE FF 03 followed by six bytes.
            Length(units->size());
            for (char16_t u : *units)
                U16(u);
            return;
        }
        // Converted before the length is written, because the length counts code page bytes: "é"
        // is two bytes in UTF-8 but is stored with length 1.
        const std::string bytes = Utf8ToCp1252(text);
        Length(bytes.size());
        out += bytes;
    }

    // Uses the shortest form that fits: 254 is the single byte FE, 255 becomes FF FF 00, and 65534
    // becomes FF FF FF FE FF 00 00. The 16-bit form stops at 65533 because 0xFFFE is the UTF-16
    // mark and 0xFFFF announces the 32-bit form.
    void Length(std::size_t n) {
        if (n < 0xFF) {
            U8(static_cast<std::uint8_t>(n));
        } else if (n < 0xFFFE) {
            U8(0xFF);
            U16(static_cast<std::uint16_t>(n));
        } else {
            U8(0xFF);
            U16(0xFFFF);
            U32(static_cast<std::uint32_t>(n));
        }
    }

    void StrList(const std::vector<std::string>& list) {
        I32(static_cast<std::int32_t>(list.size()));
        for (const std::string& s : list)
            Str(s);
    }

    void Spec(const IMPORTSPEC& spec) {
        // Starting from zeros gives each text its terminator and makes the unused bytes
        // predictable.
        std::string block(kImportSpecBytes, '\0');
        auto put = [&](std::size_t offset, const std::string& text, std::size_t maxChars) {
            // Cut after the conversion, so the limit counts stored bytes. It must stay below the
            // size of the field, since the reader refuses a text without a terminator.
            const std::string bytes = Utf8ToCp1252(text).substr(0, maxChars);
            block.replace(offset, bytes.size(), bytes);
        };
        auto putInt = [&](std::size_t offset, std::int32_t v) {
            std::string bytes;
            AppendLittleEndian(bytes, static_cast<std::uint32_t>(v));
            block.replace(offset, bytes.size(), bytes);
        };
        put(kSpecPathOffset, spec.path, kImportSpecPathLength);
        // The reader rejects a count outside this range, so it is clamped here: -3 is written as
        // 0.
        putInt(kSpecCountOffset, std::clamp(spec.n, 0, kImportSpecSlots));
        // All slots are written, including those past spec.n, because the block has a fixed size.
        for (int i = 0; i < kImportSpecSlots; ++i) {
            put(kSpecNamesOffset + i * kSpecNameBytes, spec.name[i], kImportSpecNameLength);
            putInt(kSpecPositionOffset + 4 * i, spec.position[i]);
            putInt(kSpecLengthOffset + 4 * i, spec.length[i]);
            putInt(kSpecDecimalsOffset + 4 * i, spec.decimals[i]);
        }
        out += block;
    }
};

// ---- reading -------------------------------------------------------------------------------------

class ArchiveReader {
public:
    explicit ArchiveReader(ByteSource& in) : in_(in) {}

    void Bytes(char* dst, std::size_t n) {
        // A short read is an error here, so callers can rely on having received all n bytes.
        // ProjectIoError from the source passes through unchanged.
        if (in_.Read(dst, n) != n)
            throw Unreadable("the file ends early");
    }
    std::uint8_t U8() { return Number<std::uint8_t>(); }
    std::uint16_t U16() { return Number<std::uint16_t>(); }
    std::uint32_t U32() { return Number<std::uint32_t>(); }
    std::uint64_t U64() { return Number<std::uint64_t>(); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }
    bool Bool() { return I32() != 0; }

    // Undoes Str and Length. For the bytes FF FE FF 02 41 00 42 00, FF leads to the 16-bit value
    // 0xFFFE, which marks wide text; the length 2 then follows, and the four bytes after it give
    // "AB".
    std::string String() {
        std::uint64_t n = U8();
        bool wide = false;
        if (n == 0xFF) {
            n = U16();
            if (n == 0xFFFE) {
                // UTF-16 text; its length follows in the same form.
                wide = true;
                n = U8();
                if (n == 0xFF) {
                    n = U16();
                    if (n == 0xFFFE)
                        throw Unreadable("a text is marked twice as UTF-16");
                    if (n == 0xFFFF)
                        n = LongLength();
                }
            } else if (n == 0xFFFF) {
                n = LongLength();
            }
        }
        // Compared before doubling: a 64-bit length would wrap around.
        if (n > (wide ? in_.Remaining() / 2 : in_.Remaining()))
            throw Unreadable("a text runs past the end of the file");
        const std::uint64_t bytes = wide ? 2 * n : n;
        std::string raw(static_cast<std::size_t>(bytes), '\0');
        Bytes(raw.data(), raw.size());
        if (!wide)
            return Cp1252ToUtf8(raw);
        std::u16string units(static_cast<std::size_t>(n), u'\0');
        // The low byte comes first. The casts to unsigned char matter where char is signed: a byte
        // such as E9 would otherwise widen to a negative number and fill the upper half of the
        // unit with ones.
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                             (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
        return Utf16ToUtf8(units);
    }

    std::vector<std::string> StrList() {
        const std::int32_t count = I32();
        // Every text takes at least its one-byte length, which bounds the count by what is left.
        if (count < 0 || static_cast<std::uint64_t>(count) > in_.Remaining())
            throw Unreadable("a list count is impossible");
        std::vector<std::string> list;
        // The count is only bounded by the remaining bytes, and a string object is far larger than
        // one byte, so reserving the full count could claim many times the size of the file.
        // Beyond 64 the list grows as texts really arrive.
        list.reserve(static_cast<std::size_t>(std::min<std::int32_t>(count, 64)));
        for (std::int32_t i = 0; i < count; ++i)
            list.push_back(String());
        return list;
    }

    IMPORTSPEC Spec() {
        std::vector<char> block(kImportSpecBytes);
        Bytes(block.data(), block.size());
        auto text = [&](std::size_t offset, std::size_t size) {
            const char* begin = block.data() + offset;
            // The search stays inside the field, so a missing terminator cannot run on into the
            // next one. Bytes after the terminator are ignored.
            const char* end = static_cast<const char*>(std::memchr(begin, '\0', size));
            if (!end)
                throw Unreadable("a layout text has no terminator");
            return Cp1252ToUtf8(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        };
        const LittleEndianReader fields(std::string_view(block.data(), block.size()), LayoutEndsEarly);
        auto integer = [&](std::size_t offset) { return static_cast<std::int32_t>(fields.U32(offset)); };
        IMPORTSPEC spec;
        spec.path = text(kSpecPathOffset, kSpecPathBytes);
        spec.n = integer(kSpecCountOffset);
        // Code that walks the first spec.n entries stays inside the slot arrays because of this
        // check.
        if (spec.n < 0 || spec.n > kImportSpecSlots)
            throw Unreadable("a layout has an impossible number of fields");
        for (int i = 0; i < kImportSpecSlots; ++i) {
            spec.name[i] = text(kSpecNamesOffset + i * kSpecNameBytes, kSpecNameBytes);
            spec.position[i] = integer(kSpecPositionOffset + 4 * i);
            spec.length[i] = integer(kSpecLengthOffset + 4 * i);
            spec.decimals[i] = integer(kSpecDecimalsOffset + 4 * i);
        }
        return spec;
    }

private:
    // Called once the 16-bit length has read 0xFFFF. The next 32 bits are the length, unless they
    // are all ones, in which case a 64-bit length follows.
    std::uint64_t LongLength() {
        const std::uint32_t n = U32();
        return n == 0xFFFFFFFFu ? U64() : n;
    }

    template <std::unsigned_integral T> T Number() {
        char bytes[sizeof(T)];
        Bytes(bytes, sizeof bytes);
        return DecodeLittleEndian<T>(bytes);
    }

    ByteSource& in_;
};

// ---- the blocks, in file order -------------------------------------------------------------------

// The parameter objects go through their field tables.
struct FieldWriter {
    ArchiveWriter& w;

    // The C++ type of a field alone picks its encoding, so changing a float field to double widens
    // it in the file from four bytes to eight and breaks the reading of existing projects.
    void Put(int v) { w.I32(v); }
    void Put(bool v) { w.Bool(v); }
    void Put(double v) { w.F64(v); }
    void Put(float v) { w.F32(v); }
    void Put(const std::string& v) { w.Str(v); }
    void Put(const std::vector<std::string>& v) { w.StrList(v); }

    // The name is dropped, so renaming a field leaves the format alone, while moving it in its
    // table does not.
    template <class T> void Field(const char*, const T& value) { Put(value); }
    // Values are interleaved by slot, not written array by array: two fields a and b with count 2
    // give a[0], b[0], a[1], b[1]. FieldReader::Slots has to walk them the same way.
    template <class... T> void Slots(std::size_t count, SlotField<T>... fields) {
        for (std::size_t i = 0; i < count; ++i)
            (Put(fields.values[i]), ...);
    }
};

struct FieldReader {
    ArchiveReader& r;

    void Get(int& v) { v = r.I32(); }
    void Get(bool& v) { v = r.Bool(); }
    void Get(double& v) { v = r.F64(); }
    void Get(float& v) { v = r.F32(); }
    void Get(std::string& v) { v = r.String(); }
    void Get(std::vector<std::string>& v) { v = r.StrList(); }

    template <class T> void Field(const char*, T& value) { Get(value); }
    template <class... T> void Slots(std::size_t count, SlotField<T>... fields) {
        for (std::size_t i = 0; i < count; ++i)
            (Get(fields.values[i]), ...);
    }
};

void WriteContents(ArchiveWriter& w, const ProjectFileContents& c) {
    // A password never goes into the project file; libpq finds it in the password file or environment.
    w.Str(KeptDatabaseName(c.databasePath));
    w.Spec(c.blastImportSpec);

    FieldWriter fields{w};
    VisitFields(c.process, fields);
    VisitFields(c.blastParameters, fields);
    VisitFields(c.stockpileParameters, fields);
    VisitFields(c.clinkerParameters, fields);

    // This layout sits between the clinker and combination parameters, apart from the blast
    // layout; ReadContents expects it exactly here.
    w.Spec(c.stockpileImportSpec);

    VisitFields(c.combinationParameters, fields);
    VisitFields(c.coalParameters, fields);

    VisitFields(c.coefficients, fields);
}

// Fills the result in place, so an exception leaves it half read; ReadProject then discards the
// contents.
void ReadContents(ArchiveReader& r, ProjectReadResult& result, const ReconnectHook& reconnect) {
    ProjectFileContents& c = result.contents;
    c.databasePath = r.String();
    c.blastImportSpec = r.Spec();
    // Runs before the rest of the file has been read, so the hook may already have been called for
    // a project that is refused later.
    if (reconnect)
        reconnect(c.databasePath);

    FieldReader fields{r};
    VisitFields(c.process, fields);
    VisitFields(c.blastParameters, fields);
    VisitFields(c.stockpileParameters, fields);
    VisitFields(c.clinkerParameters, fields);

    c.stockpileImportSpec = r.Spec();

    VisitFields(c.combinationParameters, fields);
    VisitFields(c.coalParameters, fields);

    // A failure of the file itself while the coefficients are read falls back to the defaults;
    // a file that simply ends here is not a project and is refused like any other short file.
    try {
        VisitFields(c.coefficients, fields);
    } catch (const ProjectIoError&) {
        // Some coefficients may already have been overwritten when the read failed, so the whole
        // block is reset instead of mixing read values with defaults. The project still counts as
        // read, and the flag tells the caller.
        c.coefficients = ChemistryCoefficients{};
        result.coefficientsDefaulted = true;
    }
}

class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(InputFile& file) : file_(file), size_(file.Size()) {}
    std::size_t Read(char* dst, std::size_t n) override {
        std::size_t got = 0;
        try {
            got = file_.Read(dst, n);
        } catch (const std::runtime_error& e) {
            // ReadContents and ReadProject catch ProjectIoError, not a general runtime_error, so
            // without this translation a disk error would escape to the caller.
            throw ProjectIoError(e.what());
        }
        pos_ += got;
        return got;
    }
    // The size is taken once at construction. If the file grows while it is read, pos_ can pass
    // size_, and a bare unsigned subtraction would wrap to a huge number.
    std::uint64_t Remaining() const override { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    InputFile& file_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
};

// The file a save must replace: a symbolic link is followed to the file it names, so that the link
// stays and its target gets the project. A chain is followed link by link; a loop ends in the error
// that opening it gives.
std::filesystem::path SaveTarget(std::filesystem::path path) {
    namespace fs = std::filesystem;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // symlink_status looks at the link itself, not at what it names. A path that does not
        // exist yet is no link either, so the first save of a project gets its own path back.
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return path;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec)
            return path;
        // A relative link counts from the folder that holds it, not from the working directory:
        // /a/p.kvr naming ../b/q.kvr gives /a/../b/q.kvr.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

// Temporary files that an interrupted save of this project left beside it: ".NAME.XXXXXX", as mkstemp
// names them. Only regular files of that exact form are removed.
void RemoveLeftoverTemporaries(const std::filesystem::path& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const std::string prefix = "." + name + ".";
    std::error_code ec;
    // The error-code forms do not throw for filesystem errors, so a folder that cannot be listed
    // merely ends the cleanup and the save goes on.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // For p.kvr the prefix ".p.kvr." has 7 characters, so only names of exactly 13 are
        // considered. The length test also ensures that six characters remain for the check below.
        if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(entry.begin() + static_cast<long>(prefix.size()), entry.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        // Kept apart from ec, which controls the loop: an entry that cannot be examined or removed
        // must not stop the others from being handled.
        std::error_code statError;
        if (fs::is_regular_file(fs::symlink_status(it->path(), statError)))
            fs::remove(it->path(), statError);
    }
}

} // namespace

std::size_t MemoryByteSource::Read(char* dst, std::size_t n) {
    // pos_ never passes the size, so the subtraction cannot wrap; at the end of the data this
    // yields 0.
    const std::size_t got = std::min(n, bytes_.size() - pos_);
    std::memcpy(dst, bytes_.data() + pos_, got);
    pos_ += got;
    return got;
}

// Failures of content, input and memory become an error text in the result. Exceptions of other
// types, such as those a hook may throw, pass through to the caller.
ProjectReadResult ReadProject(ByteSource& in, const ReconnectHook& reconnect) {
    ProjectReadResult result;
    try {
        ArchiveReader reader(in);
        ReadContents(reader, result, reconnect);
        result.ok = true;
    } catch (const Unreadable& e) {
        result.error = e.what();
    } catch (const ProjectIoError& e) {
        result.error = std::string("the file cannot be read: ") + e.what();
    } catch (const std::bad_alloc&) {
        result.error = "the file is too large";
    }
    // Callers never see a partly read project: on failure the contents go back to their defaults.
    if (!result.ok)
        result.contents = ProjectFileContents{};
    return result;
}

ProjectReadResult LoadProjectFile(const std::string& path, const ReconnectHook& reconnect) {
    InputFile file(path);
    if (!file.IsOpen()) {
        ProjectReadResult result;
        result.error = file.Error();
        return result;
    }
    // The source keeps a reference to the file, so the file has to be declared first and outlive
    // it.
    FileByteSource source(file);
    return ReadProject(source, reconnect);
}

std::string WriteProject(const ProjectFileContents& contents) {
    ArchiveWriter writer;
    WriteContents(writer, contents);
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // buffer would be copied.
    return std::move(writer.out);
}

ProjectWriteResult SaveProjectFile(const std::string& path, const ProjectFileContents& contents) {
    ProjectWriteResult result;
    // Encoded before the disk is touched, so an exception here leaves the folder and the old file
    // as they were.
    const std::string bytes = WriteProject(contents);
    namespace fs = std::filesystem;
    // ReplaceFile renames over the path it is given and would replace a link itself, so the link
    // is followed first.
    const fs::path target = SaveTarget(path);
    fs::path folder = target.parent_path();
    // A bare file name has an empty parent path, which cannot be listed as a directory; "." stands
    // for the same place.
    if (folder.empty())
        folder = ".";
    // Has to come before ReplaceFile, whose own temporary file has a name of the same form.
    RemoveLeftoverTemporaries(folder, target.filename().string());
    const ReplaceFileResult replaced = ReplaceFile(target.string(), bytes);
    result.ok = replaced.ok;
    result.error = replaced.error;
    return result;
}

} // namespace kalvera
