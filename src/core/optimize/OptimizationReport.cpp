/*
 * Builds the text of an optimization report by appending its parts in a fixed order: header,
 * source lines, total, composition and trailer. BuildReport adds no line ends to the source lines
 * or the trailer, so those must bring their own, while ReportHeader ends each constraint line
 * itself. Numbers are laid out by Printf, whose fixed widths keep the columns aligned.
 */
#include "optimize/OptimizationReport.h"

#include <cstdarg>
#include <cstdio>

namespace kalvera {

std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A report line fits the buffer: formatted once, where measuring first would format it twice.
    char buffer[256];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass works on a copy and args stays
    // fresh for a second pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (size < 0) {
        va_end(args);
        return {};
    }
    // The size excludes the terminator, so 255 characters still fit the buffer and 256 need the
    // second pass.
    if (static_cast<size_t>(size) < sizeof buffer) {
        va_end(args);
        return std::string(buffer, static_cast<size_t>(size));
    }
    std::string text(static_cast<size_t>(size), '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

namespace {

// An owned string gives the %s conversions a null-terminated label; the temporary lives until the
// Printf call ends.
std::string Label(int e) {
    return std::string(ElementLabel(e));
}

} // namespace

std::string ModeLine(OptimizationMode mode, const std::string& elementLabel) {
    std::string line;
    switch (mode) {
    case OptimizationMode::Maximize:
        line = "successfully maximized ";
        break;
    case OptimizationMode::Minimize:
        line = "successfully minimized ";
        break;
    case OptimizationMode::Target:
        line = "successfully targeted ";
        break;
    case OptimizationMode::MaximizeTonnage:
        break;
    }
    return line + elementLabel + "\r\n\r\n";
}

std::string FormatCompositionBlock(const std::array<double, kElementCount>& v,
                                   ReportSkeleton::LastCompositionLine lastLine) {
    std::string text;
    // Each pass reads e to e + 3, so the last one, at 16, ends with element 19. %11.11s both pads
    // and cuts a label to 11 characters.
    for (int e = 0; e < 20; e += 4)
        text += Printf("%11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf\r\n",
                       Label(e).c_str(), v[e], Label(e + 1).c_str(), v[e + 1], Label(e + 2).c_str(), v[e + 2],
                       Label(e + 3).c_str(), v[e + 3]);
    if (lastLine == ReportSkeleton::LastCompositionLine::C4AF)
        text += Printf("%11.11s %10.2lf\r\n", Label(C4AF).c_str(), v[C4AF]);
    else
        text += Printf("%11.11s %10.2lf %11.11s %10.2lf\r\n", Label(C4AF).c_str(), v[C4AF], Label(Cl).c_str(),
                       v[Cl]);
    return text;
}

std::string ReportHeader(const std::string& title, OptimizationMode mode, const std::string& elementLabel,
                         const std::vector<std::string>& constraintLines) {
    std::string text = title;
    text += ModeLine(mode, elementLabel);
    text += "List of Constraints applied:\r\n";
    if (constraintLines.empty()) {
        text += "none\r\n\r\n";
    } else {
        for (const std::string& line : constraintLines)
            text += line + "\r\n";
        text += "\r\n\r\n";
    }
    return text;
}

std::string BuildReport(const ReportSkeleton& report) {
    std::string text = ReportHeader(report.title, report.mode, report.elementLabel, report.constraintLines);
    text += report.resultsHeading;
    for (const std::string& line : report.sourceLines)
        text += line;
    text += "\r\n";
    text += Printf("Optimized tonnage: %10.2lf\r\n", report.total);
    // An optimizer's own block takes precedence; composition and lastLine are then ignored.
    text += report.compositionBlock ? *report.compositionBlock
                                    : FormatCompositionBlock(report.composition, report.lastLine);
    text += report.trailer;
    return text;
}

// Both quantity and total must be non-zero, as they are divisors. For 250 t from a blast of 1000 t
// in a mix of 2000 t the line shows 25.00% of blast and 12.50% of mix.
std::string FormatBlastLine(double tonnes, const std::string& name, double quantity, double total) {
    return Printf("%15.6lf tonnes of %s %s (%.2lf%% of blast, %.2lf%% of mix)\r\n", tonnes, "Blast ",
                  name.c_str(), 100.0 * tonnes / quantity, 100.0 * tonnes / total);
}

} // namespace kalvera
