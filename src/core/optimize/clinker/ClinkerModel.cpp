#include "optimize/clinker/ClinkerModel.h"

#include "chemistry/ChemistryCoefficients.h"

#include <stdexcept>

namespace kalvera {
namespace {

double V(const SOURCE& s, int e) {
    return static_cast<double>(s.Values[static_cast<size_t>(e)]);
}

double C(float coefficient) {
    return static_cast<double>(coefficient);
}

double AshShare(const SOURCE& s) {
    return static_cast<double>(s.Ash) / 100.0;
}

double VolatileLoss(const SOURCE& s, const ClinkerFactors& f) {
    if (IsMissing(s.Values[SO3]) || IsMissing(s.Values[K2O]) || IsMissing(s.Values[Na2O]))
        return 0.0;
    return (1.0 - f.so3Kept) * V(s, SO3) + (1.0 - f.k2oKept) * V(s, K2O) + (1.0 - f.na2oKept) * V(s, Na2O);
}

// The clinker tonnes of a tonne burnt with the given yield.
double WeightOfYield(const SOURCE& s, double yield, const ClinkerFactors& f) {
    const double w = (1.0 - f.fixedLoi) * yield;
    return s.IsCoal() ? w * f.ashRecovery * AshShare(s) : w;
}

} // namespace

ClinkerFactors FactorsOf(const ClinkerProcessParameters& p) {
    ClinkerFactors f;
    f.fixedLoi = C(p.fixedLoi) / 100.0;
    f.so3Kept = C(p.so3Kept) / 100.0;
    f.k2oKept = C(p.k2oKept) / 100.0;
    f.na2oKept = C(p.na2oKept) / 100.0;
    f.ashRecovery = C(p.ashRecovery) / 100.0;
    f.energyFactor = C(p.energyFactor);
    f.freeLime = C(p.freeLime);
    return f;
}

double BurningLoss(const SOURCE& s, const ClinkerFactors& f) {
    return V(s, LOI) + VolatileLoss(s, f);
}

double BurntYield(const SOURCE& s, const ClinkerFactors& f) {
    return (100.0 - BurningLoss(s, f)) / 100.0;
}

double ClinkerWeight(const SOURCE& s, const ClinkerFactors& f) {
    return WeightOfYield(s, BurntYield(s, f), f);
}

double ElementWeight(const SOURCE& s, int e, const ClinkerFactors& f) {
    double r = 1.0;
    if (e == SO3)
        r = f.so3Kept;
    else if (e == K2O)
        r = f.k2oKept;
    else if (e == Na2O)
        r = f.na2oKept;
    return s.IsCoal() ? r * AshShare(s) : r;
}

double TonnageRowWeight(const SOURCE& s, const ClinkerFactors& f) {
    const double loi = V(s, LOI);
    double yield = 1.0;
    if (s.IsCoal())
        yield = loi > 0.0 ? (100.0 - loi) / 100.0 : 1.0;
    else
        yield = (100.0 - ((loi > 0.0 ? loi : 0.0) + VolatileLoss(s, f))) / 100.0;
    return WeightOfYield(s, yield, f);
}

double ClinkerForm(const SOURCE& s, int e, double b, const ClinkerFactors& f) {
    const ChemistryCoefficients& k = CurrentCoefficients();
    const double g = ElementWeight(s, e, f);
    switch (e) {
    case MS:
        return g * (V(s, SiO2) - b * (V(s, Al2O3) + V(s, Fe2O3)));
    case MA:
        return g * (V(s, Al2O3) - b * V(s, Fe2O3));
    case LSF:
        return g * (C(k.lsfCaO) * V(s, CaO) - b * (C(k.lsfSiO2) * V(s, SiO2) + C(k.lsfAl2O3) * V(s, Al2O3) +
                                                   C(k.lsfFe2O3) * V(s, Fe2O3)));
    case C3S:
        return g * V(s, C3S) - ClinkerWeight(s, f) * (f.freeLime * C(k.c3sCaO) + b);
    case C2S:
        return g * V(s, C2S) - ClinkerWeight(s, f) * (f.freeLime * C(k.c2sCaO) + b);
    case CostFactor:
        if (s.IsCoal())
            return g * V(s, CostFactor) - b;
        break;
    default:
        break;
    }
    return g * V(s, e) - ClinkerWeight(s, f) * b;
}

double ClinkerObjective(const SOURCE& s, int e, bool targetMode, double t, const ClinkerFactors& f) {
    const ChemistryCoefficients& k = CurrentCoefficients();
    const double tm = targetMode ? t : 0.0;
    switch (e) {
    case MS:
        return V(s, SiO2) - tm * (V(s, Al2O3) + V(s, Fe2O3));
    case MA:
        return V(s, Al2O3) - tm * V(s, Fe2O3);
    case LSF:
        return C(k.lsfCaO) * V(s, CaO) -
               tm * (C(k.lsfSiO2) * V(s, SiO2) + C(k.lsfAl2O3) * V(s, Al2O3) + C(k.lsfFe2O3) * V(s, Fe2O3));
    case CostFactor:
        if (s.IsCoal())
            return V(s, CostFactor) - tm;
        break;
    default:
        break;
    }
    // The clinker value is sum g v x / sum w x over a fixed clinker tonnage, so its numerator (less the
    // target's share of each clinker tonne) is what moves it: the element's clinker form against the
    // target, free lime included for C3S and C2S. Weighting by w again would favour the high-yield
    // sources instead of the clinker's value.
    return ClinkerForm(s, e, tm, f);
}

ClinkerModelRules::ClinkerModelRules(OptimizationRequest request, ElementLimits constraints,
                                     std::vector<SOURCE> sources, const ClinkerFactors& factors,
                                     size_t selectedEntries)
    : sources_(std::move(sources)), factors_(factors), selectedEntries_(selectedEntries) {
    input_.request = request;
    input_.constraints = std::move(constraints);
    input_.sources.reserve(sources_.size());
    for (const SOURCE& s : sources_) {
        input_.sources.push_back(BoundedSource(s.Name, s.Quantity, s.Values, s.minTonnage, s.maxTonnage));
        input_.sources.back().unlimited = s.kind == SOURCE::Additive && s.Quantity == kAdditiveQuantity;
    }
}

const SOURCE& ClinkerModelRules::Of(const OptimizationSource& source) const {
    const OptimizationSource* first = input_.sources.data();
    if (&source < first || &source >= first + input_.sources.size())
        throw std::logic_error("the clinker model is asked about a column it does not hold");
    return sources_[static_cast<size_t>(&source - first)];
}

double ClinkerModelRules::ElementCoefficient(const OptimizationSource& source, int element,
                                             double bound) const {
    return ClinkerForm(Of(source), element, bound, factors_);
}

// The target row is the element's clinker form (ElementCoefficient); the objective is another form.
double ClinkerModelRules::TargetObjectiveCoefficient(const OptimizationSource& source, int element,
                                                     double target) const {
    return ClinkerObjective(Of(source), element, true, target, factors_);
}

double ClinkerModelRules::ObjectiveCoefficient(const OptimizationSource& source, int element) const {
    return ClinkerObjective(Of(source), element, false, 0.0, factors_);
}

double ClinkerModelRules::TonnageCoefficient(const OptimizationSource& source) const {
    return TonnageRowWeight(Of(source), factors_);
}

// The figure is the clinker's value as its report gives it: over the clinker tonnes the sources make,
// which count the volatiles a coal loses where the tonnage row does not.
double ClinkerModelRules::FigureWeight(const OptimizationSource& source, int element) const {
    if (element == MS || element == MA || element == LSF)
        return ModelRules::FigureWeight(source, element);
    return ClinkerWeight(Of(source), factors_);
}

bool ClinkerModelRules::HasCoal() const {
    for (const SOURCE& s : sources_)
        if (s.IsCoal())
            return true;
    return false;
}

std::optional<ModelMessage> ClinkerModelRules::FindMissingValue(const ModelInput& input) const {
    for (const ElementLimit& limit : input.constraints) {
        if (limit.element == LOI)
            continue;
        for (const OptimizationSource& source : input.sources) {
            if (IsMissing(ValueOf(source, limit.element)))
                return ModelMessage{msg::MissingValue, {source.name}};
            if (IsMissing(source.values[LOI]))
                return ModelMessage{msg::ClinkerMissingLoi, {}};
        }
    }
    // The target row and the objective both test the optimized element, with the same first hit; a
    // quantity of -1 is not tested.
    if (input.request.element)
        for (const OptimizationSource& source : input.sources)
            if (IsMissing(ValueOf(source, *input.request.element)))
                return ModelMessage{msg::MissingValue, {source.name}};
    return std::nullopt;
}

void ClinkerModelRules::AddRowsAfterTonnage(ProgramPair& programs, const ModelInput& input) const {
    if (!HasCoal())
        return;
    std::vector<double> energy;
    for (const SOURCE& s : sources_)
        energy.push_back(s.IsCoal() ? static_cast<double>(s.BTU) / factors_.energyFactor : 0.0);
    const std::vector<double> empty(sources_.size(), 0.0);
    // The energy row follows the requested tonnage: moving the tonnage moves both rows.
    programs.limits.push_back(LimitRow{LimitRow::Kind::Tonnage,
                                       static_cast<int>(programs.p1.rows.size()),
                                       -1,
                                       -1,
                                       ClpSolve::Equal,
                                       input.request.tonnage,
                                       {},
                                       1.0});
    for (LinearProgram* p : {&programs.p1, &programs.p2}) {
        p->AddRow(energy, input.request.tonnage, ClpSolve::Equal);
        // Declared with the energy row; it binds nothing.
        p->AddRow(empty, 0.0, ClpSolve::Equal);
    }
}

} // namespace kalvera
