#pragma once

#include "chemistry/ClinkerProcessParameters.h"
#include "optimize/OptimizationModel.h"
#include "optimize/clinker/ClinkerSource.h"

#include <vector>

namespace kalvera {

// The process figures as the clinker forms use them: shares as fractions, the energy factor and the
// free lime as given.
struct ClinkerFactors {
    double fixedLoi = 0.0;     // fl
    double so3Kept = 1.0;      // kS
    double k2oKept = 1.0;      // kK
    double na2oKept = 1.0;     // kN
    double ashRecovery = 0.0;  // ar
    double energyFactor = 0.0; // E, KCal/Kg of clinker
    double freeLime = 0.0;     // FL, percent
};
ClinkerFactors FactorsOf(const ClinkerProcessParameters& process);

// Percent of a source lost in the kiln: its LOI and the volatile share of SO3, K2O and Na2O; the LOI
// alone when one of those three was not measured.
double BurningLoss(const SOURCE& source, const ClinkerFactors& f);
// Tonnes of burnt material per tonne of source.
double BurntYield(const SOURCE& source, const ClinkerFactors& f);
// Tonnes of clinker per tonne of source; a coal gives only the recovered part of its ash.
double ClinkerWeight(const SOURCE& source, const ClinkerFactors& f);
// The share of element e of a source that reaches the clinker.
double ElementWeight(const SOURCE& source, int element, const ClinkerFactors& f);
// The clinker weight of the tonnage row: a negative LOI gains no tonnes, and a coal burns off only its
// LOI.
double TonnageRowWeight(const SOURCE& source, const ClinkerFactors& f);

// Coefficient of a source in "element e of the clinker against bound b": sum_j K x_j <= 0 holds when the
// clinker made of the tonnes x_j holds at most b. The ratios are linearised on their oxides, C3S and C2S
// lowered by the free lime.
double ClinkerForm(const SOURCE& source, int element, double bound, const ClinkerFactors& f);
// Objective coefficient of element e: the numerator of its clinker value (MS, MA and LSF their oxide
// numerator, a coal's Cost Factor its own); in Target mode less the target's share.
double ClinkerObjective(const SOURCE& source, int element, bool targetMode, double target,
                        const ClinkerFactors& f);

// The clinker model on the shared driver: rows of the clinker forms (none for LOI, the clinker's LOI
// being the fixed one), the tonnage row in clinker tonnes, and when coal is selected the energy row and
// an empty third equality row.
// It owns the driver's input so that each column of the input is known as its SOURCE.
class ClinkerModelRules : public ModelRules {
public:
    // sources[j] is column j; selectedEntries counts the entries of all four lists (the two-source test).
    ClinkerModelRules(OptimizationRequest request, ElementLimits constraints, std::vector<SOURCE> sources,
                      const ClinkerFactors& factors, size_t selectedEntries);
    ClinkerModelRules(const ClinkerModelRules&) = delete;
    ClinkerModelRules& operator=(const ClinkerModelRules&) = delete;

    const ModelInput& Input() const { return input_; }
    const std::vector<SOURCE>& Sources() const { return sources_; }
    const ClinkerFactors& Factors() const { return factors_; }
    size_t SelectedEntries() const { return selectedEntries_; }

    size_t SelectedSourceCount(const ModelInput&) const override { return selectedEntries_; }
    double ElementCoefficient(const OptimizationSource& source, int element, double bound) const override;
    double TargetObjectiveCoefficient(const OptimizationSource& source, int element,
                                      double target) const override;
    double ObjectiveCoefficient(const OptimizationSource& source, int element) const override;
    double TonnageCoefficient(const OptimizationSource& source) const override;
    double FigureWeight(const OptimizationSource& source, int element) const override;
    bool BuildsElementRows(int element) const override { return element != LOI; }
    std::optional<ModelMessage> FindMissingValue(const ModelInput& input) const override;
    void AddRowsAfterTonnage(ProgramPair& programs, const ModelInput& input) const override;

    bool HasCoal() const;

private:
    const SOURCE& Of(const OptimizationSource& source) const;

    std::vector<SOURCE> sources_;
    ClinkerFactors factors_;
    size_t selectedEntries_;
    ModelInput input_;
};

} // namespace kalvera
