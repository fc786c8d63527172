// The imports at the size of a laboratory's yearly files: 100 000 blast lines of fixed-column text and
// 10 000 rows of an .xlsx workbook, each into a new project database.
#include "database/Database.h"
#include "database/Schema.h"
#include "import/TextImport.h"
#include "import/Workbook.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kalvera {
namespace {

using bench::PeakResidentMegabytes;
using bench::RemoveDatabase;
using bench::ResetPeakResidentMemory;
using bench::TempPath;

// Left-aligns the value with two decimals, pads it with blanks to the width and cuts off anything
// longer, so the columns after it keep their place. Field(1000, 8) gives "1000.00" and one blank.
// The buffer holds 31 characters, so widths must stay within that.
std::string Field(double value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%-*.*f", width, 2, value);
    return std::string(buffer).substr(0, static_cast<size_t>(width));
}

// Lines of the default blast layout: a 6-character name, East 8, North, Elevation and Quantity 10 each,
// then twelve elements and the cost factor in columns of 10.
std::string WriteTextFile(int lines) {
    const std::string path = TempPath("blasts.rsv");
    // Binary mode keeps the "\r\n" written below as it is on every platform. The stream closes
    // when the function returns, so the file is complete before the caller reads it.
    std::ofstream out(path, std::ios::binary);
    char name[16];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(name, sizeof name, "%06d", i);
        std::string line = name;
        line += Field(1000 + i % 400, 8) + Field(2000 + i / 400, 10) + Field(300, 10) + Field(5000, 10);
        for (int e = 0; e < 12; ++e)
            line += Field(e == 1 ? 14 + i % 7 : 1 + e, 10);
        line += Field(1.5, 10);
        out << line << "\r\n";
    }
    return path;
}

// Builds the smallest workbook the import needs by hand, as three XML parts in a zip archive: the
// workbook, its relationships and one sheet. The cells carry no references, so their order within
// a row alone decides which heading they fall under.
std::string WriteWorkbook(int rows) {
    std::string sheet = "<worksheet><sheetData><row r=\"1\">";
    const char* headings[] = {"Name",  "East", "North", "Elevation", "Quantity", "SiO2", "Al2O3",
                              "Fe2O3", "CaO",  "MgO",   "K2O",       "Na2O",     "SO3",  "Remarks"};
    for (const char* h : headings)
        sheet += std::string("<c t=\"inlineStr\"><is><t>") + h + "</t></is></c>";
    sheet += "</row>";
    for (int r = 0; r < rows; ++r) {
        // Data starts in row 2, below the headings, hence r + 2.
        sheet += "<row r=\"" + std::to_string(r + 2) + "\"><c t=\"inlineStr\"><is><t>B" + std::to_string(r) +
                 "</t></is></c>";
        // Twelve numbers for the headings East to SO3, between the name and the remarks. For r = 8
        // the first is 10 + 1 with ".5" appended, 11.5.
        for (int c = 1; c < 13; ++c)
            sheet += "<c><v>" + std::to_string(c * 10 + r % 7) + ".5</v></c>";
        sheet += "<c t=\"inlineStr\"><is><t>face " + std::to_string(r % 9) + "</t></is></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::string workbook =
        R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="Blasts" r:id="rId1"/></sheets></workbook>)";
    // The Id matches the r:id of the sheet in the workbook part, and the target is relative to the
    // xl folder; this is how a reader gets from the name "Blasts" to sheet1.xml.
    const std::string rels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" )"
                             R"(Target="worksheets/sheet1.xml"/></Relationships>)";
    const std::string path = TempPath("blasts.xlsx");
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const std::pair<const char*, const std::string*> parts[] = {{"xl/workbook.xml", &workbook},
                                                                {"xl/_rels/workbook.xml.rels", &rels},
                                                                {"xl/worksheets/sheet1.xml", &sheet}};
    // The last argument 0 leaves the buffers owned by the strings above. libzip reads them only in
    // zip_close, so the strings must live until then.
    for (const auto& [name, data] : parts)
        zip_file_add(zip, name, zip_source_buffer(zip, data->data(), data->size(), 0), ZIP_FL_OVERWRITE);
    zip_close(zip);
    return path;
}

// Times one import per iteration, each into a fresh database with the schema already in place. The
// caller writes the input file once, before the loop, and this function deletes it at the end. The
// callable takes the database and the file, and returns a value that is kept from being optimized
// away.
template <typename Import> void RunImport(benchmark::State& state, const std::string& file, Import import) {
    const std::string dbPath = TempPath("import.kvdb");
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveDatabase(dbPath);
        Database db;
        db.Create(dbPath);
        CreateProjectSchema(db);
        // Reset after the schema is made, so that the peak read below belongs to the import and
        // not to the preparation.
        ResetPeakResidentMemory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(import(db, file));
        state.PauseTiming();
        // Keeps the highest peak of the iterations, read while the clock is stopped.
        peak = std::max(peak, PeakResidentMegabytes());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    RemoveDatabase(dbPath);
    std::filesystem::remove(file);
    // Counts records, not imports, so the reported rate is records per second: 3 iterations of
    // 100000 lines make 300000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ImportBlastsFromText(benchmark::State& state) {
    RunImport(state, WriteTextFile(static_cast<int>(state.range(0))),
              [](Database& db, const std::string& file) {
                  return *ImportTextFile(db, ImportTarget::Blasts, file, DefaultBlastImportSpec());
              });
}
BENCHMARK(BM_ImportBlastsFromText)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportBlastsFromXlsx(benchmark::State& state) {
    RunImport(state, WriteWorkbook(static_cast<int>(state.range(0))),
              [](Database& db, const std::string& file) {
                  // The worksheet name has to match the one WriteWorkbook puts into the workbook
                  // part.
                  return ImportWorkbookFile(db, ImportTarget::Blasts, file,
                                            {WorkbookSource::Kind::Worksheet, "Blasts"});
              });
}
// The larger size equals the text import's record count, which lets the two formats be compared.
BENCHMARK(BM_ImportBlastsFromXlsx)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kalvera
