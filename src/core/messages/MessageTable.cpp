/*
 * Holds the program's numbered texts and fills their placeholders. FormatMessage looks a text up
 * by number with MessageText and passes it to FormatText, which copies it in one pass and puts
 * arguments in place of the markers. Nothing here fails loudly: an unknown number gives an empty
 * text and a missing argument leaves a gap in the sentence.
 */
#include "messages/MessageTable.h"

#include <array>
#include <utility>

namespace kalvera {

namespace {

// The size is written out, so it must change with the entries: too many do not compile, while too
// few leave blank entries numbered 0 at the end. Each number must equal its constant in msg, since
// nothing else ties the two together. In the file filters '|' separates descriptions from patterns
// and '||' closes the list.
constexpr std::array<std::pair<int, std::string_view>, 50> kMessages{{
    {26500, "Open Kalvera Project Database"},
    {26502, "Open a Blast data File"},
    {26503, "Import blast data from an Excel workbook"},
    {26504, "Open a Stockpile data File"},
    {27000, "Format of Blast data records"},
    {27001, "Format of Stockpile data records"},
    {27500, "Kalvera files (*.kvdb)|*.kvdb||"},
    {27501, "Blast data files (*.rsv)|*.rsv|Blast data files (*.txt)|*.txt||"},
    {27502, "Excel 95/97 workbooks (*.xls)|*.xls||"},
    {27503, "Stockpile data files (*.rsv)|*.rsv|Stockpile data files (*.txt)|*.txt||"},
    {28000, "This project is already connected to a database. Do you want overwrite this link with a new "
            "database?"},
    {28001, "Error: This database cannot be overwritten."},
    {28002, "Are you sure you want to delete the selected records?"},
    {28500, "No valid data source was specified"},
    {28502, "Error, cannot connect to the project database, try connecting manually to it."},
    {28503, "Error, a constraint or the element to optimize is applied to an element for which one of the "
            "sources has a missing value, optimization is aborted\nProblem first found in source %1"},
    {28504, "Error, when optimizing Clinker, all sources must have valid LOI values, missing values are not "
            "allowed, optimization is aborted"},
    {29000, "You have imported %1 data records from file %2"},
    {29100, "A constraint on this variable has already been set"},
    {29101, "The optimization system could not be initialized"},
    {29102, "The optimization set of constraints could not be processed correctly"},
    {29103, "The system cannot reach an optimum, it is unbounded given the set of constraints"},
    {29104, "The system cannot reach an optimum, it is infeasible given the set of constraints"},
    {29105, "You cannot add a constraint on the optimized element in Target mode"},
    {29107, "Enter a name for this stockpile"},
    {29108, "Please, select at least 2 sources"},
    {29109, "Enter a name for this Crude"},
    {29110, "Enter a name for this clinker"},
    {29111, "Would you like to update the source records by subtracting the quantities (Blast, Stockpile, "
            "Crude, Coal) taken by this optimisation?"},
    {29112, "Enter a name for this coal"},
    {29113, "The Actual 1, Actual 2, Actual 3 and Actual 4 Stockpiles from the database %1\n(connected via "
            "%2)\n\nWill replace those in the current database.\n\nDo you want to proceed ?"},
    {29114, "A solution was found but potentially degenerated, check carefully"},
    {29200, "You cannot delete any Actual stockpiles"},
    {29301, "%d successful combinations of %d blasts were found"},
    {29302,
     "This operation will PERMANENTLY update the records of the Blast table with the current blast data "
     "that may have been modified by previous Combination operations.\n\n Are you sure you want to "
     "proceed ?"},
    {29303, "Please, enter a combined tonnage greater than 0"},
    {29304, "Please, choose the element by which the successful combinations are ranked"},
    {29305, "The pairs taken in this session have not been written back with \"Update Blast Table\"; "
            "closing loses them.\n\nClose anyway?"},
    {29400, "%1 holds less than the %2 t this result takes from it; run the optimization again"},
    {29401, "%1 is no longer in the database; run the optimization again"},
    {30700, "Please enter the %1: it may not be empty."},
    {30701, "The %1 may hold at most 50 characters; this one has %2."},
    {30702, "The %1 may not hold control characters such as a tab or a line break."},
    {30703, "Another blast is already named \"%1\"; please give this blast another name."},
    {30710, "The %1 holds bytes that are not valid UTF-8 text."},
    {30711, "The %1 is not a number."},
    {30712, "The %1 is not a finite number."},
    {30713, "The %1 lies beyond 3.4e38 or -3.4e38, the range of its field."},
    {30714, "The %1 is a tonnage and may not be negative."},
    {30715, "%1 cells were not numbers and were left at their defaults"},
}};

} // namespace

std::string_view MessageText(int id) {
    // A linear search, so the table need not stay sorted; if a number occurred twice, the first
    // entry would win. The view returned points at a string literal and stays valid for the whole
    // run.
    for (const auto& [number, text] : kMessages) {
        if (number == id)
            return text;
    }
    return {};
}

std::string FormatText(std::string_view text, const MessageArgs& args) {
    std::string out;
    out.reserve(text.size());
    // Counts only the "%d" markers; "%1" to "%9" pick by number and do not advance it. Message
    // 29301 with the arguments 12 and 5 reads "12 successful combinations of 5 blasts were found".
    size_t nextSequential = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A percent sign at the very end has no character after it to inspect, so it is copied as
        // it stands.
        if (c != '%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char n = text[i + 1];
        if (n >= '1' && n <= '9') {
            // '1' becomes index 0. Only one digit is read, so "%10" means the first argument
            // followed by a 0.
            const size_t index = static_cast<size_t>(n - '1');
            if (index < args.size())
                out += args[index];
            // The digit is skipped even when its argument is missing, so the marker vanishes
            // instead of leaving a stray digit in the text.
            ++i;
        } else if (n == 'd') {
            if (nextSequential < args.size())
                out += args[nextSequential++];
            ++i;
        } else {
            // Only the percent sign is copied; the next character gets its own turn. So "%%" stays
            // two signs, but "%%1" gives one sign followed by the first argument.
            out += c;
        }
    }
    return out;
}

std::string FormatMessage(int id, const MessageArgs& args) {
    return FormatText(MessageText(id), args);
}

} // namespace kalvera
