#include "project/ParameterRequests.h"

#include "optimize/blast/BlastOptimization.h"
#include "optimize/coal/CoalOptimization.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kalvera {
namespace {

template <class P> void Constrain(P& p, int e, double min, double max, const char* label) {
    const auto i = static_cast<size_t>(e);
    p.set[i] = 1;
    p.min[i] = min;
    p.max[i] = max;
    p.label[i] = label;
}

TEST(BlastRequestOf, DecodesModeElementAndSlotsInElementOrder) {
    COptimizationParameters p;
    p.mode = 0;
    p.element = "LSF";
    p.target = 0.95;
    p.tonnage = 5000;
    p.selected = {"B2", "B1"};
    // Set out of element order, with a flag other than 1 and a cleared slot that keeps its bounds.
    Constrain(p, MgO, 0, 3, "MgO");
    Constrain(p, SiO2, 12, 14, "SiO2");
    p.set[SiO2] = 2;
    p.min[CaO] = 40;
    p.label[CaO] = "CaO";

    const BlastOptimizationRequest r = RequestOf(p);
    EXPECT_EQ(r.objective.request.mode, OptimizationMode::Target);
    EXPECT_EQ(r.objective.request.element, LSF);
    EXPECT_EQ(r.objective.request.target, 0.95);
    EXPECT_EQ(r.objective.request.tonnage, 5000);
    EXPECT_EQ(r.objective.elementLabel, "LSF");
    EXPECT_EQ(r.blasts, (std::vector<std::string>{"B2", "B1"}));
    EXPECT_EQ(r.limits, (ElementLimits{{SiO2, 12, 14, "SiO2"}, {MgO, 0, 3, "MgO"}}));
}

TEST(BlastRequestOf, ModeCodesAndElementsItRefusesOrLetsThrough) {
    struct Case {
        int mode;
        const char* element;
        const char* error; // nullptr: the run is built
        std::optional<int> decoded;
    };
    const std::vector<Case> cases = {
        {-1, "Titration", nullptr, Titration},
        {1, "C4AF", nullptr, C4AF},
        // Maximize Tonnage needs no element: whatever the list showed is kept for the report.
        {2, "", nullptr, std::nullopt},
        {2, "SiO2", nullptr, SiO2},
        {3, "SiO2", "unknown optimization mode 3", std::nullopt},
        // Cl is constrained but never optimized; labels are matched exactly. The optimizer refuses these.
        {1, "Cl", "unknown element to optimize \"Cl\"", std::nullopt},
        {0, "sio2", "unknown element to optimize \"sio2\"", std::nullopt},
    };
    for (const Case& c : cases) {
        COptimizationParameters p;
        p.mode = c.mode;
        p.element = c.element;
        try {
            const BlastOptimizationRequest r = RequestOf(p);
            EXPECT_EQ(r.objective.request.element, c.decoded) << c.mode << " " << c.element;
            EXPECT_EQ(r.objective.elementLabel, c.element);
            BlastModelInput(r, {});
            EXPECT_EQ(c.error, nullptr) << "built " << c.mode << " " << c.element;
        } catch (const std::invalid_argument& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(StockpileRequestOf, SplitsProductAndLeftSlotsAndReadsTheTonnageLines) {
    CSTKOptParameters p;
    p.mode = -1;
    p.element = "MgO";
    p.selectedStockpiles = {"[Name]='A'"};
    p.selectedAdditives = {"[Name]='Sand'"};
    p.productSet[SiO2] = 1;
    p.productMin[SiO2] = 10;
    p.productMax[SiO2] = 16;
    p.productLabel[SiO2] = "SiO2";
    p.leftSet[SiO2] = 1;
    p.leftMin[SiO2] = 14.5;
    p.leftMax[SiO2] = 100;
    p.leftLabel[SiO2] = "SiO2";
    // Lines that do not read as min<=name<=max bound nothing; repeated stockpiles all stay.
    p.tonnageConstraints = {"100.00<=A<=500.00", "no bound", "200.00<=A<=800.00"};

    const StockpileOptimizationRequest r = RequestOf(p);
    EXPECT_EQ(r.objective.request.mode, OptimizationMode::Minimize);
    EXPECT_EQ(r.objective.request.element, MgO);
    EXPECT_EQ(r.product, (ElementLimits{{SiO2, 10, 16, "SiO2"}}));
    EXPECT_EQ(r.left, (ElementLimits{{SiO2, 14.5, 100, "SiO2"}}));
    EXPECT_EQ(r.tonnageLines, (std::vector<TonnageLine>{{100, "A", 500}, {200, "A", 800}}));
    EXPECT_EQ(r.stockpiles, p.selectedStockpiles);
    EXPECT_EQ(r.additives, p.selectedAdditives);

    // The stockpile dialog has no Maximize Tonnage.
    p.mode = 2;
    EXPECT_THROW(RequestOf(p), std::invalid_argument);
}

TEST(ClinkerRequestOf, ReadsItsOwnElementListTheSelectionAndTheEntries) {
    CClinkerOptParameters p;
    p.mode = 1;
    p.element = "CostFactor"; // the clinker list's label of element 19
    p.sourceMode = 1;
    p.selectedCrude = {"c"};
    p.selectedAdditives = {"a1", "a2"};
    p.selectedStockpiles = {"s"};
    p.selectedCoal = {"k"};
    p.tonnageConstraints = {"1.00<=s<=2.00"};
    Constrain(p, LSF, 0.92, 0.96, "LSF");

    const ClinkerOptimizationRequest r = RequestOf(p);
    EXPECT_EQ(r.objective.request.element, CostFactor);
    EXPECT_EQ(r.selection, ClinkerSelection::StockpileAdditivesAndCoal);
    EXPECT_EQ(r.entries.Count(), 5u);
    EXPECT_EQ(r.entries.additives, p.selectedAdditives);
    EXPECT_EQ(r.tonnageLines, (std::vector<TonnageLine>{{1, "s", 2}}));
    EXPECT_EQ(r.limits, (ElementLimits{{LSF, 0.92, 0.96, "LSF"}}));

    // Any other source-selection code is crude and coal; "Cost Factor" is the blast list's label.
    p.sourceMode = 7;
    p.element = "Cost Factor";
    const ClinkerOptimizationRequest other = RequestOf(p);
    EXPECT_EQ(other.selection, ClinkerSelection::CrudeAndCoal);
    EXPECT_EQ(other.objective.request.element, std::nullopt);

    p.mode = 2;
    try {
        RequestOf(p);
        ADD_FAILURE() << "Maximize Tonnage converted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unknown clinker optimization mode 2");
    }
}

TEST(CoalRequestOf, PositionsAreThoseOfTheCoalList) {
    CCoalOptParameters p; // "Titration", the stored default, is no coal element
    p.mode = 2;
    p.selected = {"K1", "K2"};
    Constrain(p, kCoalElementCount - 1, 10, 20, "C4AF");
    Constrain(p, 1, 0, 12, "Ash");

    const CoalOptimizationRequest tonnage = RequestOf(p);
    EXPECT_EQ(tonnage.objective.request.mode, OptimizationMode::MaximizeTonnage);
    EXPECT_EQ(tonnage.objective.request.element, std::nullopt);
    EXPECT_EQ(tonnage.limits, (ElementLimits{{1, 0, 12, "Ash"}, {kCoalElementCount - 1, 10, 20, "C4AF"}}));
    EXPECT_EQ(tonnage.coals, p.selected);
    EXPECT_EQ(SlotsOf(tonnage.limits, kCoalElementCount).max[kCoalElementCount - 1], 20);

    p.mode = -1;
    p.element = "BTU";
    EXPECT_EQ(RequestOf(p).objective.request.element, 0);
    p.element = "Titration";
    EXPECT_THROW(CoalModelInput(RequestOf(p), {}), std::invalid_argument);
}

TEST(ElementLimits, SlotsAndLimitsRoundTripAndRefuseAPositionOutsideTheList) {
    const ElementLimits limits = {{SiO2, 1, 2, "SiO2"}, {Cl, 0, 0.1, "Cl"}};
    const ElementConstraints slots = SlotsOf(limits, kConstraintElementCount);
    EXPECT_EQ(slots.SetCount(), 2);
    EXPECT_EQ(slots.max[Cl], 0.1);
    EXPECT_EQ(LimitsOf(slots), limits);
    EXPECT_THROW(SlotsOf({{kConstraintElementCount, 0, 1, "x"}}, kConstraintElementCount),
                 std::invalid_argument);
    EXPECT_THROW(SlotsOf({{-1, 0, 1, "x"}}, kConstraintElementCount), std::invalid_argument);
}

} // namespace
} // namespace kalvera
