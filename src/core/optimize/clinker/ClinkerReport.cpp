/*
 * Turns the solved tonnes of each source into the clinker report and the figures that are saved
 * with it. BuildClinkerReport first drops the columns too small to list, then has
 * FormClinkerCompositions work out the clinker, crude and coal compositions from the tonnes left,
 * so the listing and the chemistry rest on the same numbers. The clinker tonnes come from the same
 * factors and ClinkerWeight as the model's. When no clinker results, the report holds a message
 * and no text.
 */
#include "optimize/clinker/ClinkerReport.h"

#include "chemistry/DerivedElements.h"
#include "optimize/OptimizationReport.h"

#include <cmath>

namespace kalvera {
namespace {

constexpr double kNotComputable = -1.0;

// A figure that divides by nothing is shown as the missing mark, never as inf or nan.
double Quotient(double numerator, double denominator) {
    return denominator == 0.0 ? kNotComputable : numerator / denominator;
}

double V(const SOURCE& s, int e) {
    return static_cast<double>(s.Values[static_cast<size_t>(e)]);
}

// The elements that are averaged by weight in the crude and coal tables. The test relies on the
// index order, with Titration to P2O5 as one block.
bool IsOxideLike(int e) {
    return (e >= Titration && e <= P2O5) || e == CostFactor || e == Cl;
}

// Keeps -1 wherever a listed column did not measure the element.
void ApplyMissing(ElementValues& values, const std::array<bool, kElementCount>& missing) {
    for (int e = 0; e < kElementCount; ++e)
        if (missing[static_cast<size_t>(e)])
            values[static_cast<size_t>(e)] = kNotComputable;
}

// Prints the percents as they were entered, not the fractions of ClinkerFactors. The doubled
// percent signs come out of Printf as single ones.
std::string ProcessBlock(const ClinkerProcessParameters& p) {
    return Printf("Clinker process parameters\r\n"
                  "        Fixed LOI of the clinker:    %.2f%%\r\n"
                  "        %%Original SO3 in clinker:    %.2f%%\r\n"
                  "        %%Original K2O in clinker:    %.2f%%\r\n"
                  "        %%Original Na2O in clinker:    %.2f%%\r\n"
                  "        Clinker Energy Consumption Factor:  %.2f KCal/Kg\r\n"
                  "        Clinker Ash Recovery Factor:    %.2f%%\r\n"
                  "        Free Lime in clinker:    %.2f%%\r\n\r\n",
                  static_cast<double>(p.fixedLoi), static_cast<double>(p.so3Kept),
                  static_cast<double>(p.k2oKept), static_cast<double>(p.na2oKept),
                  static_cast<double>(p.energyFactor), static_cast<double>(p.ashRecovery),
                  static_cast<double>(p.freeLime));
}

std::string CompositionTable(const ElementValues& values) {
    return FormatCompositionBlock(values, ReportSkeleton::LastCompositionLine::C4AFAndCl);
}

} // namespace

const char* SourceKindWord(char kind) {
    switch (kind) {
    case SOURCE::Crude:
        return "Crude";
    case SOURCE::Additive:
        return "Additive";
    case SOURCE::Stockpile:
        return "Stockpile";
    case SOURCE::Coal:
        return "Coal";
    default:
        return "unknown";
    }
}

// Gives tonnes, not a fraction: 100 t of a crude with a burning loss of 35 and a fixed LOI of 0
// make 0.65 * 100 = 65 t. For a coal only the recovered ash counts.
double ClinkerShare(const SOURCE& s, double tonnes, const ClinkerFactors& f) {
    return ClinkerWeight(s, f) * tonnes;
}

// Sums value times tonnes over the sources, then divides by the total that suits each table:
// clinker tonnes, crude tonnes or ash tonnes. Where the two vectors differ in length, the surplus
// entries are ignored.
ClinkerCompositions FormClinkerCompositions(const std::vector<SOURCE>& sources,
                                            const std::vector<double>& tonnes, const ClinkerFactors& f) {
    ClinkerCompositions c;
    std::array<bool, kElementCount> missing{};
    ElementValues clinker{}, crude{}, coal{};
    double coalCost = 0.0;
    for (size_t j = 0; j < sources.size() && j < tonnes.size(); ++j) {
        const double x = tonnes[j];
        // Skipped before the missing test below, so an element not measured in an unused source
        // does not blank the result.
        if (x == 0.0)
            continue;
        const SOURCE& s = sources[j];
        const double ash = static_cast<double>(s.Ash) / 100.0;
        c.clinkerTonnes += ClinkerShare(s, x, f);
        for (int e = 0; e < kElementCount; ++e) {
            const auto i = static_cast<size_t>(e);
            // One set of marks serves all three compositions: an element missing in a coal that is
            // taken is missing in the crude table as well. The mark still enters the sums, which
            // is harmless because ApplyMissing overwrites them at the end.
            if (IsMissing(s.Values[i]))
                missing[i] = true;
            const double v = V(s, e);
            // The ash is what a coal leaves in the clinker; its cost goes by the tonne burnt.
            clinker[i] += s.IsCoal() ? (e == CostFactor ? v * x : ash * v * x) : v * x;
            if (!s.IsCoal())
                crude[i] += v * x;
            coal[i] += v * x * ash;
        }
        if (s.IsCoal()) {
            c.ashTonnes += x * ash;
            c.coalTonnes += x;
            coalCost += V(s, CostFactor) * x;
        } else {
            c.crudeTonnes += x;
        }
    }

    // Dividing by the clinker made, not the tonnes fed, concentrates what stays: 100 t with 42%
    // CaO making 65 t of clinker give 4200 / 65 = 64.6%.
    for (int e = 0; e < kElementCount; ++e)
        clinker[static_cast<size_t>(e)] = Quotient(clinker[static_cast<size_t>(e)], c.clinkerTonnes);
    // Without clinker every value is already the missing mark, and scaling it by a kept share
    // would turn it into an ordinary number. The LOI is replaced, not scaled, since the clinker's
    // LOI is the fixed one.
    if (c.clinkerTonnes != 0.0) {
        clinker[LOI] = 100.0 * f.fixedLoi;
        clinker[SO3] *= f.so3Kept;
        clinker[K2O] *= f.k2oKept;
        clinker[Na2O] *= f.na2oKept;
    }
    clinker[Titration] = kNotComputable;
    // Called after the kept shares are applied, so that the derived figures rest on the SO3, K2O
    // and Na2O left in the clinker.
    ComputeDerivedElements(clinker, f.freeLime);
    // Has to come last, or the steps above would write over the marks.
    ApplyMissing(clinker, missing);

    for (int e = 0; e < kElementCount; ++e)
        if (IsOxideLike(e))
            crude[static_cast<size_t>(e)] = Quotient(crude[static_cast<size_t>(e)], c.crudeTonnes);
    // Raw material has no free lime to allow for, hence 0 here, unlike the clinker.
    ComputeDerivedElements(crude, 0.0);
    ApplyMissing(crude, missing);

    for (int e = 0; e < kElementCount; ++e)
        if (IsOxideLike(e))
            coal[static_cast<size_t>(e)] = Quotient(coal[static_cast<size_t>(e)], c.ashTonnes);
    // Replaces the quotient over ash tonnes from the loop above: the cost goes by the tonne of
    // coal burnt.
    coal[CostFactor] = Quotient(coalCost, c.coalTonnes);
    coal[Titration] = kNotComputable;
    ComputeDerivedElements(coal, 0.0);
    ApplyMissing(coal, missing);

    c.clinker = clinker;
    c.crude = crude;
    c.coal = coal;
    return c;
}

ClinkerReport BuildClinkerReport(const ClinkerReportInput& in) {
    ClinkerReport report;
    const ClinkerFactors f = FactorsOf(in.process);
    const std::vector<SOURCE>& sources = in.sources;
    const double T = in.requestedTonnes;

    // Counts every non-coal value, even those too small to be listed, so it can differ slightly
    // from the crude tonnes of the compositions.
    double R0 = 0.0;
    for (size_t j = 0; j < sources.size() && j < in.values.size(); ++j)
        if (!sources[j].IsCoal())
            R0 += in.values[j];

    // Sized by the sources, not by the values, so that the coal loop at the end can index it by
    // source even when values is shorter.
    report.tonnes.assign(sources.size(), 0.0);
    std::string lines;
    for (size_t j = 0; j < sources.size() && j < in.values.size(); ++j) {
        const double x = in.values[j];
        // Written as a negated test so that a NaN is left out too; a plain "less than" would let
        // it through.
        if (!(std::abs(x) >= kListedTonnes))
            continue;
        const SOURCE& s = sources[j];
        report.tonnes[j] = x;
        // Measured against the clinker requested, not the clinker made: 100 t yielding 65 t for a
        // request of 130 t are 50%. The percents of a degenerate run therefore need not add up to
        // 100.
        const double clinkerPercent = T == 0.0 ? kNotComputable : 100.0 * ClinkerShare(s, x, f) / T;
        if (s.kind == SOURCE::Stockpile)
            lines +=
                Printf("%10.3lf tonnes of %s %s; %s  (%.2lf%% of stockpile, %.2lf%% of crude, %.2lf%% of "
                       "clinker)\r\n",
                       x, SourceKindWord(s.kind), s.Name.c_str(), s.Source.c_str(),
                       s.Quantity == 0.0 ? kNotComputable : 100.0 * x / s.Quantity,
                       R0 == 0.0 ? kNotComputable : 100.0 * x / R0, clinkerPercent);
        else if (s.IsCoal())
            lines += Printf("%10.3lf tonnes of %s %s; %s  (%.2lf%% (Ashes) of clinker)\r\n", x,
                            SourceKindWord(s.kind), s.Name.c_str(), s.Source.c_str(), clinkerPercent);
        else
            lines += Printf("%10.3lf tonnes of %s %s; %s  (%.2lf%% of crude, %.2lf%% of clinker)\r\n", x,
                            SourceKindWord(s.kind), s.Name.c_str(), s.Source.c_str(),
                            R0 == 0.0 ? kNotComputable : 100.0 * x / R0, clinkerPercent);
    }

    // Works on the listed tonnes, not in.values, so that the tables describe exactly the sources
    // printed above them.
    report.compositions = FormClinkerCompositions(sources, report.tonnes, f);
    const ClinkerCompositions& c = report.compositions;
    const double K = c.clinkerTonnes;
    // Ends here because the crude/clinker ratio below divides by K. The tonnes are cleared again
    // and the text stays empty.
    if (K == 0.0) {
        report.message = ModelMessage{msg::Infeasible, {}};
        report.tonnes.assign(sources.size(), 0.0);
        return report;
    }
    // With nothing requested any clinker is off the request.
    report.degenerate = T == 0.0 || std::abs(K - T) / T > kClinkerTolerance;

    std::string& text = report.text;
    text = ReportHeader("Clinker Optimization Results\r\n\r\n", in.mode, in.elementLabel, in.constraintLines);
    text += ProcessBlock(in.process);
    text += "Optimized Clinker results\r\n\r\n";
    text += lines;
    // A degenerate run names the tonnes it really makes, since the request was not met.
    text += Printf("\r\nAre needed to produce the requested %.2lf tonnes of clinker\r\n",
                   report.degenerate ? K : T);
    text += "\r\nChemical composition of Clinker\r\n";
    text += CompositionTable(c.clinker);
    const double R = c.crudeTonnes;
    // Loss and ratio compare the clinker with the crude alone, though K also holds the coal's
    // recovered ash. With R = 150 and K = 100 they are 33.33% and 1.50:1.
    text += Printf("\r\nTotal loss: %10.2lf%%\r\n", R == 0.0 ? kNotComputable : 100.0 * (R - K) / R);
    text += Printf("\r\nRatio Crude/Clinker: %10.2lf:1\r\n", R / K);
    text += Printf("\r\nCrude cost: %10.2lf, Clinker cost: %10.2lf\r\n", c.crude[CostFactor],
                   c.clinker[CostFactor]);
    text += Printf("\r\nChemical composition of Crude\r\nTonnage of Crude: %.2lf\r\n", R);
    text += CompositionTable(c.crude);
    text += "\r\nChemical composition of Coal\r\n";
    text += CompositionTable(c.coal);

    // Sums weighted by coal tonnes: 10 t at 6000 and 30 t at 7000 KCal/Kg give 270000 / 40 = 6750.
    double btu = 0.0, ash = 0.0, sulfur = 0.0, humidity = 0.0, volatiles = 0.0;
    for (size_t j = 0; j < sources.size(); ++j) {
        if (!sources[j].IsCoal())
            continue;
        const double x = report.tonnes[j];
        const SOURCE& s = sources[j];
        btu += static_cast<double>(s.BTU) * x;
        ash += static_cast<double>(s.Ash) * x;
        sulfur += static_cast<double>(s.Sulfur) * x;
        humidity += static_cast<double>(s.Humidity) * x;
        volatiles += static_cast<double>(s.Volatiles) * x;
    }
    const double Ct = c.coalTonnes;
    // Without coal the tonnage prints as 0.00 and Quotient gives each of the other figures as -1.
    text += Printf("\r\nCoal Mix Characteristics:\r\nCoal Tonnage: %.2lf\r\nEnergy: %.2lf KCal/Kg\r\nAsh: "
                   "%.2lf%%\r\nSulfur: %.2lf%%\r\nHumidity: %.2lf%%\r\nVolatiles: %.2lf%%",
                   Ct, Quotient(btu, Ct), Quotient(ash, Ct), Quotient(sulfur, Ct), Quotient(humidity, Ct),
                   Quotient(volatiles, Ct));
    return report;
}

} // namespace kalvera
