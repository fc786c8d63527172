/*
 * Fills a project database with an invented quarry and plant: blasts with their deviations,
 * stockpiles, additives, raw meals, clinkers and coals. BuildDemoPlant runs the writers in one
 * transaction and hands the blasts from the first writer to the stockpile writer, which blends
 * them. One random generator passes by reference through the writers that draw numbers, so adding,
 * removing or moving a draw changes the values drawn after it. CreateDemoPlantDatabase builds the
 * plant in a separate file first, then puts that file in place or copies it to a server.
 */
#include "database/DemoPlant.h"

#include "chemistry/BlendComposition.h"
#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/CompositionRecord.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseCopy.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/ServerUri.h"
#include "database/Transaction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kalvera {

namespace {

// Carbon dioxide released per unit of CaO and MgO when their carbonates calcine (44/56, 44/40.3).
constexpr double kCo2PerCaO = 0.785;
constexpr double kCo2PerMgO = 1.092;
// Total carbonate by titration, as CaCO3 per unit of CaO and MgO (100/56, 100/40.3 x 100/100).
constexpr double kCaCO3PerCaO = 1.785;
constexpr double kCaCO3PerMgO = 2.481;

using Rng = std::mt19937;

// The distribution is made anew for each call, so the generator carries the only state between
// draws.
double Uniform(Rng& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}
// A normal distribution object may keep a second value for its next call; making a new one each
// time drops it. Holding one object across calls could therefore change the sequence of values.
double Normal(Rng& rng, double sd) {
    return std::normal_distribution<double>(0.0, sd)(rng);
}
// Rounds to the nearest multiple of step, halves away from zero; step must not be 0. With step 10,
// 12347 becomes 1234.7, then 1235, then 12350.
double Round(double value, double step) {
    return std::round(value / step) * step;
}

// A coordinate to the decimetre as a surveyor writes it: 5425.7, not the 5425.700000000001 that
// multiplying back by 0.1 gives.
double RoundToDecimetre(double value) {
    // 10.0 is exact in binary and 0.1 is not, so dividing the whole number by 10.0 gives the
    // double nearest to the decimal.
    return std::round(value * 10.0) / 10.0;
}

// The non-carbonate oxides of the two ends of the quarry, in percent.
struct Oxides {
    // The two constants below are initialized by position, so their numbers must follow the order
    // of these members.
    double SiO2, Al2O3, Fe2O3, CaO, MgO, SO3, K2O, Na2O, TiO2, P2O5, Cl;
};
// Rock reaches these values at marliness 0 and those of kMarl at 1, before noise and scaling.
constexpr Oxides kLimestone = {2.0, 0.6, 0.3, 54.0, 0.6, 0.06, 0.08, 0.03, 0.02, 0.02, 0.005};
constexpr Oxides kMarl = {22.0, 6.2, 3.1, 34.0, 2.1, 0.35, 1.05, 0.22, 0.32, 0.09, 0.012};

// How marly the rock is at a point of the quarry, from 0 (high-lime limestone) to 1 (marl): the marl
// comes in from the north-east and with depth, with a gentle fold across the quarry.
double Marliness(double e, double n, double z) {
    // All three arguments are fractions from 0 to 1, with z = 1 on the top bench. The south-west
    // corner on top gives -0.15 + 0.08 * sin(1), about -0.08, which is clamped to 0; the
    // north-east corner at the bottom gives -0.15 + 0.7 + 0.25 + 0.2 = 1.
    const double t =
        -0.15 + 0.7 * n + 0.25 * e * n + 0.08 * std::sin(3.0 * e + 1.0) * (1.0 - n) + 0.2 * (1.0 - z);
    return std::clamp(t, 0.0, 1.0);
}

// A rock of that marliness: every oxide moves with the clay fraction, the loss on ignition follows the
// carbonates and the clay's bound water, and the analysis closes near 100 %.
Composition Rock(double t, Rng& rng) {
    // Interpolates between the two ends, then applies relative noise: SiO2 at t = 0.5 is 2 + 20 *
    // 0.5 = 12 before a 4 % scatter. Each call takes one normal draw, so the order of the calls
    // below is part of the result. The lower bound of 0 catches an extreme draw.
    auto mix = [t, &rng](double lime, double marl, double noise) {
        return std::max(0.0, (lime + (marl - lime) * t) * (1.0 + Normal(rng, noise)));
    };
    Composition c;
    // Elements not assigned below, such as CostFactor, leave this function as missing.
    c.fill(kMissing);
    double v[kElementCount] = {};
    v[SiO2] = mix(kLimestone.SiO2, kMarl.SiO2, 0.04);
    v[Al2O3] = mix(kLimestone.Al2O3, kMarl.Al2O3, 0.05);
    v[Fe2O3] = mix(kLimestone.Fe2O3, kMarl.Fe2O3, 0.06);
    v[CaO] = mix(kLimestone.CaO, kMarl.CaO, 0.01);
    v[MgO] = mix(kLimestone.MgO, kMarl.MgO, 0.10);
    v[SO3] = mix(kLimestone.SO3, kMarl.SO3, 0.15);
    v[K2O] = mix(kLimestone.K2O, kMarl.K2O, 0.08);
    v[Na2O] = mix(kLimestone.Na2O, kMarl.Na2O, 0.10);
    v[TiO2] = mix(kLimestone.TiO2, kMarl.TiO2, 0.10);
    v[P2O5] = mix(kLimestone.P2O5, kMarl.P2O5, 0.15);
    v[Cl] = mix(kLimestone.Cl, kMarl.Cl, 0.20);
    // Needs CaO, MgO and Al2O3 from above. Limestone without noise gives 54 * 0.785 + 0.6 * 1.092
    // + 0.32 * 0.6, about 43.24.
    v[LOI] = v[CaO] * kCo2PerCaO + v[MgO] * kCo2PerMgO + 0.32 * v[Al2O3];
    // The sum runs from SiO2 to P2O5 with the loss on ignition among them; Titration and Cl stay
    // outside, since titration counts the same carbonates a second time.
    double sum = 0.0;
    for (int i = SiO2; i <= P2O5; ++i)
        sum += v[i];
    // Noise-free limestone sums to about 100.95, so the scale is 99.6 / 100.95, about 0.987, and
    // CaO drops from 54 to about 53.28. The loss on ignition is scaled by the same factor and
    // stays in proportion to the oxides.
    const double scale = (99.6 + Normal(rng, 0.2)) / sum;
    for (int i = SiO2; i <= P2O5; ++i)
        v[i] *= scale;
    // Comes after the scaling so that it agrees with the final CaO and MgO: 53.28 and 0.59 give
    // about 96.6.
    v[Titration] = v[CaO] * kCaCO3PerCaO + v[MgO] * kCaCO3PerMgO;
    for (int i : {Titration, SiO2, Al2O3, Fe2O3, CaO, MgO, LOI, SO3, K2O, Na2O, TiO2, P2O5})
        c[i] = static_cast<float>(Round(v[i], i == Cl ? 0.001 : 0.01));
    // Chlorine needs the finer step: its values run from about 0.005 to 0.012, where steps of 0.01
    // would leave hardly any difference.
    c[Cl] = static_cast<float>(Round(v[Cl], 0.001));
    return c;
}

// The repeatability of a blast's grades: a few percent of the value with a floor, a little more in marl.
std::array<float, 13> Deviations(const Composition& c, double t, Rng& rng) {
    std::array<float, 13> sd{};
    // One factor for the whole blast, so all its deviations are wide or narrow together.
    const double spread = (0.8 + 0.6 * t) * Uniform(rng, 0.8, 1.25);
    // Both tables are indexed by element number from Titration to P2O5, so these twelve elements
    // must keep their numbers and order.
    const double relative[12] = {0.012, 0.06, 0.07, 0.08, 0.012, 0.10, 0.015, 0.12, 0.10, 0.12, 0.12, 0.15};
    const double floor[12] = {0.3, 0.15, 0.05, 0.03, 0.25, 0.05, 0.2, 0.02, 0.02, 0.01, 0.01, 0.005};
    for (int i = Titration; i <= P2O5; ++i) {
        // A value that is not above 0 counts as 0 and gets the floor times the spread. For SiO2 of
        // 12 the relative part 0.06 * 12 = 0.72 beats the floor 0.15, and a spread of 1.1 makes it
        // 0.79.
        const double value = c[i] > 0 ? c[i] : 0.0;
        sd[i] = static_cast<float>(Round(std::max(floor[i], relative[i] * value) * spread, 0.01));
    }
    // Chlorine takes the slot after the twelve, with its own floor and step: 0.012 with a spread
    // of 1 gives 0.0018, stored as 0.002.
    sd[12] = static_cast<float>(Round(std::max(0.001, 0.15 * std::max(0.0f, c[Cl])), 0.001));
    return sd;
}

// Carries a written blast over to the stockpile writer. Its grid place is kept only in the name,
// and elevation is the exact bench level.
struct DemoBlast {
    std::string name;
    double east, north, elevation, quantity;
    Composition values;
};

// Blasts and additives have fields of their own around the composition.
void WriteComposition(Recordset& rs, int firstElementField, const Composition& c) {
    // Fields are addressed by position, so the table must hold the elements consecutively and in
    // element order from firstElementField on.
    for (int i = 0; i < kElementCount; ++i)
        rs.SetField(firstElementField + i, Variant(c[i]));
}

// Turns the floats into the doubles that a composition record takes; digits lost in the float do
// not come back.
std::array<double, kElementCount> Widened(const Composition& c) {
    std::array<double, kElementCount> values{};
    for (int i = 0; i < kElementCount; ++i)
        values[i] = c[i];
    return values;
}

std::vector<DemoBlast> WriteBlasts(Database& db, Rng& rng) {
    // Benches 15 m high, blasts on a 45 m x 40 m pattern; the crusher stands at the south-west corner.
    constexpr double kEast0 = 2400.0, kNorth0 = 5100.0;
    constexpr int kColumns = 12, kRows = 9;
    const double benches[] = {345.0, 330.0, 315.0};
    // Both tables are filled side by side: each blast adds one record here and one of the same
    // Name to stdBlast.
    Recordset blasts = Recordset::OpenTable(db, "Blast");
    Recordset deviations = Recordset::OpenTable(db, "stdBlast");
    std::vector<DemoBlast> written;
    // Nine rows of twelve make 108 places a bench. The top bench leaves out the 5 + 4 + 3 + 2 + 1
    // = 15 places with col + row below 5, which leaves 93 + 108 + 108 = 309 blasts. A skipped
    // place draws no random numbers.
    for (double z : benches) {
        for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < kColumns; ++col) {
                // Part of the upper bench is already mined out.
                if (z == 345.0 && col + row < 5)
                    continue;
                DemoBlast blast;
                char name[32];
                // Row and column are written from 1, two digits each, as in B345-0307.
                // WriteStockpiles reads them back from the sixth character on, so the part before
                // them must stay five characters long.
                std::snprintf(name, sizeof name, "B%.0f-%02d%02d", z, row + 1, col + 1);
                blast.name = name;
                // The shift of at most 6 m either way keeps neighbours at least about 33 m apart
                // to the east and 28 m to the north, so the pattern never folds over.
                blast.east = RoundToDecimetre(kEast0 + 45.0 * col + Uniform(rng, -6, 6));
                blast.north = RoundToDecimetre(kNorth0 + 40.0 * row + Uniform(rng, -6, 6));
                blast.elevation = z;
                blast.quantity = Round(Uniform(rng, 9000, 24000), 10.0);
                // Scales the place to fractions: columns 0 to 11 and rows 0 to 8 run from 0 to 1,
                // and the benches 315, 330 and 345 give 0, 0.5 and 1. The double constants keep
                // the divisions from being integer ones.
                const double t = Marliness(col / (kColumns - 1.0), row / (kRows - 1.0), (z - 315.0) / 30.0);
                // The local scatter can push the marliness past either end, hence the second
                // clamp. Only the rock sees the scatter; Deviations gets the smooth t.
                blast.values = Rock(std::clamp(t + Normal(rng, 0.03), 0.0, 1.0), rng);
                // Haulage: the farther from the crusher, the dearer the tonne.
                const double distance = std::hypot(blast.east - kEast0, blast.north - kNorth0);
                // Set after Rock, which leaves the cost missing. The farthest place of the
                // unshifted pattern is 495 m east and 320 m north, about 589 m away, which gives
                // 1.39.
                blast.values[CostFactor] = static_cast<float>(Round(1.0 + distance / 1500.0, 0.01));
                // A lab leaves a few gaps: minor oxides not run on some samples.
                const double gap = Uniform(rng, 0, 1);
                // The limits are cumulative: 2.5 % of the blasts lose TiO2, the next 2 % P2O5 and
                // the next 1.5 % Cl, so a blast has at most one gap. The single draw is taken
                // whether or not a gap results.
                if (gap < 0.025)
                    blast.values[TiO2] = kMissing;
                else if (gap < 0.045)
                    blast.values[P2O5] = kMissing;
                else if (gap < 0.06)
                    blast.values[Cl] = kMissing;
                // Follows the gaps and the cost, so that the derived elements are worked out from
                // the values the record will hold.
                ComputeDerivedElements(blast.values, 0.0);
                const std::array<float, 13> sd = Deviations(blast.values, t, rng);

                blasts.AddNew();
                blasts.SetField("Name", Variant(blast.name));
                blasts.SetField("East", Variant(blast.east));
                blasts.SetField("North", Variant(blast.north));
                blasts.SetField("Elevation", Variant(blast.elevation));
                blasts.SetField("Quantity", Variant(blast.quantity));
                // Element fields start at 5, after Name, East, North, Elevation and Quantity.
                WriteComposition(blasts, 5, blast.values);
                blasts.Update();
                deviations.AddNew();
                deviations.SetField("Name", Variant(blast.name));
                // Field 0 is the name; the thirteen deviations follow in the order Deviations
                // gives them, chlorine last.
                for (int i = 0; i < 13; ++i)
                    deviations.SetField(1 + i, Variant(sd[static_cast<size_t>(i)]));
                deviations.Update();
                // Must stay last, since the move empties the blast whose name and values the
                // records above are written from.
                written.push_back(std::move(blast));
            }
        }
    }
    return written;
}

int WriteStockpiles(Database& db, const std::vector<DemoBlast>& blasts) {
    // Each pile takes a run of neighbouring blasts of one bench, as a reclaimer would build it.
    struct Pile {
        const char* name;
        const char* source;
        double elevation;
        // Rows and columns count from 1 with both ends included, as in the blast names.
        int firstRow, lastRow, firstColumn, lastColumn;
    };
    // The ranges must meet blasts that exist: the first pile starts at row 1, column 6, just
    // outside the mined-out corner, and so finds all 18 of its blasts.
    const Pile piles[] = {
        {"Pile 2026-41", "Bench 345 south", 345.0, 1, 3, 6, 11},
        {"Pile 2026-42", "Bench 330 south", 330.0, 1, 2, 1, 8},
        {"Pile 2026-43", "Bench 330 north", 330.0, 7, 9, 3, 9},
        {"Pile 2026-44", "Bench 315 east", 315.0, 2, 6, 10, 12},
        {"Pile 2026-45", "Bench 315 west", 315.0, 3, 6, 1, 3},
    };
    int count = 0;
    for (const Pile& pile : piles) {
        // The parts point into blasts instead of copying the compositions, so that vector must
        // stay unchanged until the blend is made.
        std::vector<BlendPart> parts;
        for (const DemoBlast& blast : blasts) {
            int row = 0, col = 0;
            // Skips "B330-" and reads two digits for each number: "0207" gives row 2, column 7.
            std::sscanf(blast.name.c_str() + 5, "%2d%2d", &row, &col);
            // Comparing doubles for equality works here because both sides come from the same
            // literals without arithmetic. Each blast gives 35 % of its quantity, to the nearest
            // 10: 12350 gives 4322.5, then 4320.
            if (blast.elevation == pile.elevation && row >= pile.firstRow && row <= pile.lastRow &&
                col >= pile.firstColumn && col <= pile.lastColumn)
                parts.push_back({&blast.values, Round(blast.quantity * 0.35, 10.0)});
        }
        const Blend blend = BlendComposition(parts, 0.0);
        // A pile without an average is neither written nor counted.
        if (!blend.averaged)
            continue;
        AppendCompositionRecord(db, "Stockpile", {pile.name, pile.source, blend.tonnes, blend.values});
        ++count;
    }
    return count;
}

// Elements not listed stay missing, and the derived ones are computed once the whole list is in.
Composition FromList(std::initializer_list<std::pair<int, double>> values) {
    Composition c;
    c.fill(kMissing);
    for (auto [index, value] : values)
        c[index] = static_cast<float>(value);
    ComputeDerivedElements(c, 0.0);
    return c;
}

// Draws no random numbers, so the additives are the same for every seed.
int WriteAdditives(Database& db) {
    struct Additive {
        const char* name;
        Composition values;
    };
    const Additive additives[] = {
        {"Silica sand", FromList({{Titration, 1.4},
                                  {SiO2, 92.1},
                                  {Al2O3, 3.1},
                                  {Fe2O3, 0.9},
                                  {CaO, 0.7},
                                  {MgO, 0.2},
                                  {LOI, 1.1},
                                  {SO3, 0.05},
                                  {K2O, 0.8},
                                  {Na2O, 0.2},
                                  {TiO2, 0.15},
                                  {P2O5, 0.03},
                                  {CostFactor, 2.4},
                                  {Cl, 0.004}})},
        {"Iron ore", FromList({{Titration, 2.1},
                               {SiO2, 8.6},
                               {Al2O3, 3.9},
                               {Fe2O3, 72.4},
                               {CaO, 1.4},
                               {MgO, 0.7},
                               {LOI, 6.8},
                               {SO3, 0.25},
                               {K2O, 0.2},
                               {Na2O, 0.1},
                               {TiO2, 0.3},
                               {P2O5, 0.12},
                               {CostFactor, 6.1},
                               {Cl, 0.01}})},
        {"Bauxite", FromList({{Titration, 1.8},
                              {SiO2, 7.9},
                              {Al2O3, 49.6},
                              {Fe2O3, 16.8},
                              {CaO, 0.9},
                              {MgO, 0.3},
                              {LOI, 21.4},
                              {SO3, 0.1},
                              {K2O, 0.1},
                              {Na2O, 0.05},
                              {TiO2, 2.4},
                              {P2O5, 0.1},
                              {CostFactor, 8.7},
                              {Cl, 0.005}})},
        {"Clay shale", FromList({{Titration, 6.5},
                                 {SiO2, 56.2},
                                 {Al2O3, 17.4},
                                 {Fe2O3, 7.1},
                                 {CaO, 3.4},
                                 {MgO, 2.1},
                                 {LOI, 8.9},
                                 {SO3, 0.4},
                                 {K2O, 2.6},
                                 {Na2O, 0.6},
                                 {TiO2, 0.8},
                                 {P2O5, 0.15},
                                 {CostFactor, 1.6},
                                 {Cl, -1}})},
    };
    Recordset rs = Recordset::OpenTable(db, "Additives");
    for (const Additive& additive : additives) {
        rs.AddNew();
        rs.SetField("Name", Variant(additive.name));
        // Here the elements start right after Name.
        WriteComposition(rs, 1, additive.values);
        rs.Update();
    }
    return static_cast<int>(std::size(additives));
}

// A composition on given moduli: the four main oxides follow from SiO2, MS, MA and LSF, and SiO2 is
// chosen so that the analysis closes at the given total.
Composition OnModuli(double ms, double ma, double lsf, double minors, double total) {
    // The ratios are worked out per unit of SiO2 and then scaled. With ms 2.5, ma 1.5 and lsf 1,
    // Fe2O3 is 0.16, Al2O3 0.24 and CaO 2.8 + 0.264 + 0.112 = 3.176. If total less minors is 62,
    // SiO2 is 62 / 4.576 = 13.55 and CaO 43.03. Neither ms nor 1 + ma may be 0.
    const double alFe = 1.0 / ms; // per unit of SiO2
    const double fe = alFe / (1.0 + ma), al = fe * ma;
    const double ca = lsf * (2.8 + 1.1 * al + 0.7 * fe);
    const double silica = (total - minors) / (1.0 + al + fe + ca);
    Composition c;
    // Only the four main oxides are set here; the caller fills in the elements it counted in
    // minors.
    c.fill(kMissing);
    c[SiO2] = static_cast<float>(Round(silica, 0.01));
    c[Al2O3] = static_cast<float>(Round(silica * al, 0.01));
    c[Fe2O3] = static_cast<float>(Round(silica * fe, 0.01));
    c[CaO] = static_cast<float>(Round(silica * ca, 0.01));
    return c;
}

int WriteCrudes(Database& db, Rng& rng) {
    const char* sources[] = {"Kiln 1 feed", "Kiln 1 feed", "Kiln 2 feed",
                             "Kiln 1 feed", "Kiln 2 feed", "Silo 3"};
    int count = 0;
    for (const char* source : sources) {
        // Raw meal: the main oxides on target moduli, the rest carbonate CO2 and minors.
        const double mgo = Uniform(rng, 1.1, 1.6), minors = mgo + 0.25 + 0.55 + 0.13 + 0.22 + 0.06;
        const double lsf = Uniform(rng, 0.97, 1.02);
        // Calcined share: what is left of 100 % after the loss on ignition.
        const double loi = Uniform(rng, 35.0, 36.0);
        // The loss on ignition is taken off the total instead of being counted in minors. With
        // 35.5 lost, 64.2 is left; MgO of 1.35 makes the minors 2.56, so the main oxides share
        // 61.64.
        Composition c = OnModuli(Uniform(rng, 2.35, 2.7), Uniform(rng, 1.4, 1.7), lsf, minors, 99.7 - loi);
        c[MgO] = static_cast<float>(Round(mgo, 0.01));
        c[LOI] = static_cast<float>(Round(loi, 0.01));
        // The minors sum above used the middle of each of these five ranges (0.25, 0.55, 0.13,
        // 0.22, 0.06), so these draws can move the closing total by up to 0.29. A changed range
        // needs its middle changed there too.
        c[SO3] = static_cast<float>(Round(Uniform(rng, 0.15, 0.35), 0.01));
        c[K2O] = static_cast<float>(Round(Uniform(rng, 0.45, 0.65), 0.01));
        c[Na2O] = static_cast<float>(Round(Uniform(rng, 0.10, 0.16), 0.01));
        c[TiO2] = static_cast<float>(Round(Uniform(rng, 0.18, 0.26), 0.01));
        c[P2O5] = static_cast<float>(Round(Uniform(rng, 0.04, 0.08), 0.01));
        // Uses the rounded CaO and MgO already in the record, so it must follow both.
        c[Titration] = static_cast<float>(Round(c[CaO] * kCaCO3PerCaO + c[MgO] * kCaCO3PerMgO, 0.01));
        c[CostFactor] = static_cast<float>(Round(Uniform(rng, 1.3, 1.6), 0.01));
        c[Cl] = static_cast<float>(Round(Uniform(rng, 0.008, 0.015), 0.001));
        ComputeDerivedElements(c, 0.0);
        char name[32];
        // The count is raised here, which numbers the names from 01 and leaves the number of
        // records to return.
        std::snprintf(name, sizeof name, "Raw meal %02d", ++count);
        AppendCompositionRecord(db, "Crude",
                                {name, source, Round(Uniform(rng, 2500, 6500), 10.0), Widened(c)});
    }
    return count;
}

int WriteClinkers(Database& db, Rng& rng) {
    const char* sources[] = {"Kiln 1", "Kiln 2", "Kiln 1", "Kiln 1", "Kiln 2"};
    int count = 0;
    for (const char* source : sources) {
        // All the minors are drawn before the main oxides, so their exact sum goes into OnModuli
        // and the analysis closes at the drawn total, apart from rounding. Here the loss on
        // ignition is one of them.
        const double mgo = Uniform(rng, 1.5, 2.3), so3 = Uniform(rng, 0.5, 1.1),
                     k2o = Uniform(rng, 0.55, 0.9);
        const double na2o = Uniform(rng, 0.15, 0.25), tio2 = Uniform(rng, 0.25, 0.35),
                     p2o5 = Uniform(rng, 0.08, 0.14);
        const double loi = Uniform(rng, 0.2, 0.6);
        Composition c = OnModuli(Uniform(rng, 2.3, 2.7), Uniform(rng, 1.35, 1.75), Uniform(rng, 0.93, 0.975),
                                 mgo + so3 + k2o + na2o + tio2 + p2o5 + loi, Uniform(rng, 99.4, 99.8));
        c[Titration] = kMissing; // no carbonate left to titrate
        c[MgO] = static_cast<float>(Round(mgo, 0.01));
        c[LOI] = static_cast<float>(Round(loi, 0.01));
        c[SO3] = static_cast<float>(Round(so3, 0.01));
        c[K2O] = static_cast<float>(Round(k2o, 0.01));
        c[Na2O] = static_cast<float>(Round(na2o, 0.01));
        c[TiO2] = static_cast<float>(Round(tio2, 0.01));
        c[P2O5] = static_cast<float>(Round(p2o5, 0.01));
        c[CostFactor] = 0.0f;
        // Chlorine is not part of the closing sum, as in Rock.
        c[Cl] = static_cast<float>(Round(Uniform(rng, 0.01, 0.03), 0.001));
        ComputeDerivedElements(c, 0.0);
        char name[32];
        // The five names run from 2026-45 to 2026-49.
        std::snprintf(name, sizeof name, "Clinker 2026-%02d", 44 + ++count);
        AppendCompositionRecord(db, "Clinker",
                                {name, source, Round(Uniform(rng, 1800, 4200), 10.0), Widened(c)});
    }
    return count;
}

int WriteCoals(Database& db) {
    struct Coal {
        const char* name;
        double quantity, kcal, ash, humidity, volatiles, sulfur, cost;
        // Ash analysis: SiO2, Al2O3, Fe2O3, CaO, MgO, LOI, SO3, K2O, Na2O, TiO2, P2O5.
        std::array<double, 11> ashOxides;
        double cl;
    };
    const Coal coals[] = {
        {"Bituminous import",
         4200,
         7150,
         9.5,
         7.5,
         31.0,
         0.7,
         1.45,
         {52.4, 27.1, 7.2, 4.6, 1.5, 0.9, 2.3, 1.6, 0.5, 1.3, 0.4},
         0.03},
        {"Bituminous domestic",
         3600,
         6550,
         14.8,
         9.0,
         28.5,
         1.3,
         1.10,
         {55.1, 24.3, 8.9, 3.8, 1.4, 1.2, 2.1, 1.9, 0.6, 1.0, 0.3},
         0.04},
        {"High-ash domestic",
         2500,
         6050,
         19.2,
         10.5,
         26.0,
         1.8,
         0.85,
         {57.6, 22.8, 9.6, 3.2, 1.2, 1.4, 1.9, 1.7, 0.4, 0.9, 0.2},
         0.05},
        {"Washed steam coal",
         1800,
         6900,
         11.6,
         8.2,
         33.5,
         0.9,
         1.30,
         {49.8, 29.4, 6.5, 5.6, 1.8, 0.8, 2.6, 1.2, 0.7, 1.4, 0.5},
         -1},
    };
    Recordset rs = Recordset::OpenTable(db, "Coal");
    for (const Coal& coal : coals) {
        Composition c;
        c.fill(kMissing);
        // Relies on the eleven elements from SiO2 to P2O5 having consecutive numbers in the order
        // of ashOxides.
        for (int i = 0; i < 11; ++i)
            c[SiO2 + i] = static_cast<float>(coal.ashOxides[static_cast<size_t>(i)]);
        // Works from the ash analysis alone; cost and chlorine are never put into c.
        ComputeDerivedElements(c, 0.0);
        rs.AddNew();
        rs.SetField("Name", Variant(coal.name));
        rs.SetField("Quantity", Variant(coal.quantity));
        rs.SetField("BTU", Variant(coal.kcal));
        rs.SetField("Ash", Variant(static_cast<float>(coal.ash)));
        rs.SetField("Humidity", Variant(static_cast<float>(coal.humidity)));
        rs.SetField("Volatiles", Variant(static_cast<float>(coal.volatiles)));
        rs.SetField("Sulfur", Variant(static_cast<float>(coal.sulfur)));
        // Written by field name, since this table has coal properties of its own around the
        // elements. CostFactor and Cl below come from the coal's own row because c does not hold
        // them.
        for (int i = SiO2; i <= NaEq; ++i)
            rs.SetField(std::string(ElementFieldName(i)), Variant(c[i]));
        rs.SetField("CostFactor", Variant(static_cast<float>(coal.cost)));
        rs.SetField("C4AF", Variant(c[C4AF]));
        rs.SetField("Cl", Variant(static_cast<float>(coal.cl)));
        rs.Update();
    }
    return static_cast<int>(std::size(coals));
}

} // namespace

// The project tables must exist already. The one transaction keeps a failure in a later writer
// from leaving half a plant behind.
DemoPlantSummary BuildDemoPlant(Database& db, std::uint32_t seed) {
    Rng rng(seed);
    DemoPlantSummary summary;
    Transaction transaction(db);
    // The stockpiles need these blasts, so this comes first. Stockpiles, additives and coals draw
    // nothing; blasts, crudes and clinkers must keep their order for a seed to give the same
    // values.
    const std::vector<DemoBlast> blasts = WriteBlasts(db, rng);
    summary.blasts = static_cast<int>(blasts.size());
    summary.stockpiles = WriteStockpiles(db, blasts);
    summary.additives = WriteAdditives(db);
    summary.crudes = WriteCrudes(db, rng);
    summary.clinkers = WriteClinkers(db, rng);
    summary.coals = WriteCoals(db);
    transaction.Commit();
    return summary;
}

// Returns false only when the finished file could not be put in place; other failures throw. A
// given summary is filled once the plant is built, so it can be set even when the result is false.
bool CreateDemoPlantDatabase(const std::string& path, DemoPlantSummary* summary, std::uint32_t seed) {
    if (IsServerUri(path)) {
        // One builder for both engines: the plant is built in a file of its own and copied over whole,
        // in one transaction there.
        std::random_device random;
        const std::string building =
            (std::filesystem::temp_directory_path() /
             ("kalvera-demo-" + std::to_string(random()) + "-" + std::to_string(random()) + ".kvdb"))
                .string();
        // Declared before the build starts, so the temporary file is removed on every way out,
        // including an exception from the copy.
        struct Cleanup {
            std::string path;
            ~Cleanup() { RemoveDatabaseFiles(path); }
        } cleanup{building};
        // The recursion goes one level deep, because the temporary path is a file and takes the
        // branch below.
        if (!CreateDemoPlantDatabase(building, summary, seed))
            return false;
        // Throws if the server already holds project tables, so reaching the return means the copy
        // was committed.
        CopyProjectDatabase(building, path);
        return true;
    }
    // Building beside the destination leaves a database already at path alone until the new one is
    // complete.
    const std::string building = path + ".building";
    // Create fails on an existing file, so what an interrupted build left behind has to go first.
    if (!RemoveDatabaseFiles(building))
        throw DatabaseError("Cannot remove " + building + ".");
    try {
        Database db;
        db.Create(building);
        // The writers open their tables by name, so the schema comes before the plant.
        CreateProjectSchema(db);
        const DemoPlantSummary built = BuildDemoPlant(db, seed);
        if (summary)
            *summary = built;
        db.Close(); // checkpoints the log into the file, which then stands alone
        if (ReplaceDatabaseFile(building, path))
            return true;
    } catch (...) {
        // The connection is a local of the try block and is already destroyed here, before its
        // files are removed.
        RemoveDatabaseFiles(building);
        throw;
    }
    // Reached only when the replacement reported failure.
    RemoveDatabaseFiles(building);
    return false;
}

} // namespace kalvera
