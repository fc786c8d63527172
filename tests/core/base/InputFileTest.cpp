/*
 * Checks that InputFile opens regular files, hands out their bytes under a caller's limit, and
 * tells a folder apart from a missing file. A second test points the workbook, text import,
 * preview, project file and InputFile readers at a FIFO and expects a prompt refusal from each.
 * Both tests work in a folder that the fixture creates before and deletes after them.
 */
#include "base/InputFile.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "import/TextImport.h"
#include "import/Workbook.h"
#include "project/ProjectFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvera {
namespace {

namespace fs = std::filesystem;

class InputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs going on side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("kalvera-input-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(InputFiles, ReadsARegularFileAndRefusesWhatIsNotOne) {
    const fs::path plain = folder / "plain.txt";
    std::ofstream(plain, std::ios::binary) << "abc\ndef";
    InputFile file(plain.string());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 7u);
    EXPECT_EQ(file.ReadAll(100), std::optional<std::string>("abc\ndef"));

    // The limit applies to the whole file: with 7 bytes, a limit of 6 gives nothing rather than
    // the first six, and a limit of 7 still gives all.
    InputFile small(plain.string());
    EXPECT_EQ(small.ReadAll(6), std::nullopt);
    InputFile exact(plain.string());
    EXPECT_EQ(exact.ReadAll(7), std::optional<std::string>("abc\ndef"));

    // Read on past the size taken at the open, up to the limit; and from where a read left off.
    InputFile grown(plain.string());
    // These readers are opened before the append, so they saw 7 bytes while the file then holds
    // 11. A limit of 100 yields all 11, a limit of 10 yields nothing.
    InputFile grownTooFar(plain.string());
    InputFile partly(plain.string());
    std::ofstream(plain, std::ios::binary | std::ios::app) << "\nghi";
    EXPECT_EQ(grown.ReadAll(100), std::optional<std::string>("abc\ndef\nghi"));
    EXPECT_EQ(grownTooFar.ReadAll(10), std::nullopt);
    char head[2];
    ASSERT_EQ(partly.Read(head, 2), 2u);
    EXPECT_EQ(partly.ReadAll(100), std::optional<std::string>("c\ndef\nghi"));
    // Puts the two-line content back for the getline check below.
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << "abc\ndef";

    InputFile lines(plain.string());
    std::string first, second;
    std::getline(lines.Stream(), first);
    std::getline(lines.Stream(), second);
    EXPECT_EQ(first + "|" + second, "abc|def");

    // A folder exists but is not a regular file, so NotRegular is set; a missing path leaves it
    // unset and is told through Error.
    InputFile folderFile(folder.string());
    EXPECT_FALSE(folderFile.IsOpen());
    EXPECT_TRUE(folderFile.NotRegular());
    InputFile missing((folder / "none").string());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.NotRegular());
    EXPECT_FALSE(missing.Error().empty());
}

// A FIFO under a reader's name: every reader refuses it at once instead of waiting for a writer.
TEST_F(InputFiles, EveryReaderRefusesAFifoWithoutBlocking) {
    const std::string fifo = (folder / "book.xlsx").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Database db;
    db.Create((folder / "p.kvdb").string());
    CreateProjectSchema(db);
    struct Case {
        const char* reader;
        // Returns true when the reader refuses in its own way: an ImportError, an empty optional,
        // a false ok or a file that is not open.
        std::function<bool()> refuses;
    } cases[] = {
        {"workbook",
         [&] {
             try {
                 OpenWorkbookRows(fifo,
                                  FormWorkbookSource(WorkbookSource::Kind::Worksheet, "Sheet1", "", ""));
             } catch (const ImportError&) {
                 return true;
             }
             return false;
         }},
        {"text import",
         [&] {
             return !ImportTextFile(db, ImportTarget::Blasts, fifo, DefaultBlastImportSpec()).has_value();
         }},
        {"text preview", [&] { return !BuildImportPreview(fifo).has_value(); }},
        {"project file", [&] { return !LoadProjectFile(fifo, nullptr).ok; }},
        {"input file", [&] { return !InputFile(fifo).IsOpen(); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.reader);
        // The reader runs on its own thread because a blocked open cannot be timed out from
        // within.
        std::future<bool> refused = std::async(std::launch::async, c.refuses);
        if (refused.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the blocked open return, so that the test ends with its failure.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << "the reader waits on the FIFO";
        }
        // Waits for the thread to end, so a reader still blocked here would hang the test; an
        // exception that escaped it is rethrown.
        EXPECT_TRUE(refused.get());
    }
}

} // namespace
} // namespace kalvera
