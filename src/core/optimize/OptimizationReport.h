#pragma once

#include "chemistry/Elements.h"
#include "optimize/OptimizationMode.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

// The parts every optimization report shares; the optimizer supplies its title, heading, one line per
// used source and what follows the composition. Line ends are "\r\n".
struct ReportSkeleton {
    enum class LastCompositionLine {
        C4AF,      // blast report: Cl is not printed
        C4AFAndCl, // stockpile and clinker reports
    };

    std::string title; // e.g. "Blast Optimization Results\r\n\r\n"
    OptimizationMode mode = OptimizationMode::Maximize;
    std::string elementLabel;                 // as the "Optimize:" element list shows it
    std::vector<std::string> constraintLines; // the constraint list, in list order
    std::string resultsHeading;               // e.g. "Optimized blast results\r\n\r\n"
    std::vector<std::string> sourceLines;     // complete lines, "\r\n" included
    double total = 0.0;
    std::array<double, kElementCount> composition{};
    LastCompositionLine lastLine = LastCompositionLine::C4AF;
    // An optimizer whose list is not the element list prints its own block instead of `composition`.
    std::optional<std::string> compositionBlock;
    std::string trailer; // optimizer-specific sections
};

std::string BuildReport(const ReportSkeleton& report);

// The report's formatter: printf conversions into a string of the exact length.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...);

// Title, mode line and the list of constraints applied ("none" when there is none).
std::string ReportHeader(const std::string& title, OptimizationMode mode, const std::string& elementLabel,
                         const std::vector<std::string>& constraintLines);

// "successfully maximized SiO2\r\n\r\n"; the label alone in Maximize Tonnage.
std::string ModeLine(OptimizationMode mode, const std::string& elementLabel);
// Elements 0..19 four to a line, then C4AF (and Cl) on the last line.
std::string FormatCompositionBlock(const std::array<double, kElementCount>& values,
                                   ReportSkeleton::LastCompositionLine lastLine);

inline constexpr const char* kBlastReportTitle = "Blast Optimization Results\r\n\r\n";
inline constexpr const char* kBlastResultsHeading = "Optimized blast results\r\n\r\n";
// One used blast: its tonnes, share of the blast's quantity and share of the blend.
std::string FormatBlastLine(double tonnes, const std::string& name, double quantity, double total);

} // namespace kalvera
