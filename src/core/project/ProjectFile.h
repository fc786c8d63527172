#pragma once

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/ClinkerProcessParameters.h"
#include "combine/CCombinationParameters.h"
#include "import/ImportSpec.h"
#include "optimize/blast/COptimizationParameters.h"
#include "optimize/clinker/CClinkerOptParameters.h"
#include "optimize/coal/CCoalOptParameters.h"
#include "optimize/stockpile/CSTKOptParameters.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvera {

// Everything a project file (.kvr) holds.
struct ProjectFileContents {
    std::string databasePath;
    IMPORTSPEC blastImportSpec = DefaultBlastImportSpec();
    IMPORTSPEC stockpileImportSpec = DefaultStockpileImportSpec();
    ClinkerProcessParameters process;
    COptimizationParameters blastParameters;
    CSTKOptParameters stockpileParameters;
    CClinkerOptParameters clinkerParameters;
    CCoalOptParameters coalParameters;
    CCombinationParameters combinationParameters;
    ChemistryCoefficients coefficients;

    bool operator==(const ProjectFileContents&) const = default;
};

// The file itself failed (not its content); raised by a ByteSource.
struct ProjectIoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the reader takes its bytes from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to n bytes into dst and returns how many; fewer only at the end of the data.
    // Throws ProjectIoError when the data cannot be read.
    virtual std::size_t Read(char* dst, std::size_t n) = 0;
    // Bytes left to read; every length in the file is checked against it before anything is allocated.
    virtual std::uint64_t Remaining() const = 0;
};

class MemoryByteSource : public ByteSource {
public:
    // Reads the bytes in place: they must outlive the source.
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    explicit MemoryByteSource(std::string&&) = delete;
    std::size_t Read(char* dst, std::size_t n) override;
    std::uint64_t Remaining() const override { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Called right after the database path and the blast layout have been read, with the path read.
using ReconnectHook = std::function<void(const std::string& databasePath)>;

struct ProjectReadResult {
    bool ok = false;
    std::string error;                  // why the file is unreadable
    bool coefficientsDefaulted = false; // the coefficient block failed to read and was reset to defaults
    ProjectFileContents contents;
};

// Reads a whole project. Nothing outside the result is touched except through the hook.
ProjectReadResult ReadProject(ByteSource& in, const ReconnectHook& reconnect = {});
ProjectReadResult LoadProjectFile(const std::string& path, const ReconnectHook& reconnect = {});

// The bytes of a project file.
std::string WriteProject(const ProjectFileContents& contents);

struct ProjectWriteResult {
    bool ok = false;
    std::string error;
};

// Writes a temporary file beside the target and renames it over the target, so that a failed save
// leaves the previous file as it was.
ProjectWriteResult SaveProjectFile(const std::string& path, const ProjectFileContents& contents);

} // namespace kalvera
