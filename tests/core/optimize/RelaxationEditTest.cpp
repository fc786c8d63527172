/*
 * Checks how a relaxation, the change that would make a request possible, is written back into the
 * limits a dialog holds: element limits, tonnage lines kept as text, and the requested tonnage.
 * EditsLimit tells whether a limit has a place there, and ApplyRelaxation moves those that do and
 * passes over the others. Both need the model input, since a limit names its source by index while
 * a line names it in text.
 */
#include "optimize/RelaxationEdit.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

using Kind = LimitRow::Kind;
using Bound = ExplainedLimit::Bound;

// An index of -1 means that the limit belongs to no element or no source; source 0 is P1.
ExplainedLimit Limit(Kind kind, Bound bound, double value, int element = -1, int source = -1) {
    ExplainedLimit limit;
    limit.kind = kind;
    limit.bound = bound;
    limit.value = value;
    limit.element = element;
    limit.source = source;
    return limit;
}

// P1's bounds of 300 and 450 are the tighter ones of the two lines used below. P2 is bounded by
// the 150 t it holds.
ModelInput TwoPiles() {
    ModelInput input;
    input.sources = {BoundedSource("P1", 1000, {}, 300, 450), BoundedSource("P2", 150, {}, 0, 150)};
    return input;
}

EditableLimits WithLines(std::vector<std::string> lines) {
    EditableLimits limits;
    limits.product.set[CaO] = 1;
    limits.product.min[CaO] = 40;
    limits.product.max[CaO] = 45;
    limits.tonnageLines = std::move(lines);
    limits.tonnage = 1000;
    return limits;
}

// A source limit counts as edited when a line sets that very bound. P2's line allows 9000 t, so
// its maximum of 150 comes from its stock and no change of the line could raise it.
TEST(RelaxationEdit, OnlyTheLimitsTheDialogSetsAreEdited) {
    const ModelInput input = TwoPiles();
    const EditableLimits limits =
        WithLines({"100.00<=P1<=500.00", "300.00<=P1<=450.00", "0.00<=P2<=9000.00"});
    struct Case {
        ExplainedLimit limit;
        bool edited;
    } cases[] = {
        {Limit(Kind::Element, Bound::Min, 40, CaO), true},
        {Limit(Kind::Element, Bound::Min, 10, SiO2), false},     // no constraint on SiO2
        {Limit(Kind::LeftElement, Bound::Max, 45, CaO), false},  // no limits on what is left
        {Limit(Kind::SourceMin, Bound::Min, 300, -1, 0), true},  // the second line's minimum
        {Limit(Kind::SourceMax, Bound::Max, 450, -1, 0), true},  // and its maximum
        {Limit(Kind::SourceMax, Bound::Max, 150, -1, 1), false}, // P2's own tonnes, not its line
        {Limit(Kind::Tonnage, Bound::Equal, 1000), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditsLimit(limits, c.limit, input), c.edited)
            << static_cast<int>(c.limit.kind) << " " << c.limit.value;
    // The same minimum of 300 that was editable above, now with no lines at all to carry it.
    EditableLimits noLines = limits;
    noLines.tonnageLines.reset();
    EXPECT_FALSE(EditsLimit(noLines, cases[3].limit, input));
}

TEST(RelaxationEdit, TonnageLinesMoveToTheHundredthThatHoldsTheRelaxation) {
    const ModelInput input = TwoPiles();
    // Rounding goes in the direction that loosens: 123.456 becomes 123.45, because 123.46 would
    // still be too tight a minimum, and 470.001 becomes 470.01. Lines that already allow the new
    // value stay, such as the minimum of 100, and so do lines of another source. For a source held
    // at one tonnage the direction of the move decides: down from 200 gives 150.50, up gives
    // 250.01.
    struct Case {
        std::vector<std::string> lines;
        ExplainedLimit limit;
        double to;
        std::vector<std::string> expected;
    } cases[] = {
        // Every line whose minimum is above the relaxation comes down to it, rounded down.
        {{"100.00<=P1<=500.00", "300.00<=P1<=450.00", "310.00<=P2<=320.00"},
         Limit(Kind::SourceMin, Bound::Min, 300, -1, 0),
         123.456,
         {"100.00<=P1<=500.00", "123.45<=P1<=450.00", "310.00<=P2<=320.00"}},
        // A maximum goes up, rounded up.
        {{"100.00<=P1<=500.00", "300.00<=P1<=450.00"},
         Limit(Kind::SourceMax, Bound::Max, 450, -1, 0),
         470.001,
         {"100.00<=P1<=500.00", "300.00<=P1<=470.01"}},
        // A source held at one tonnage stays held, at the new one.
        {{"200.00<=P1<=200.00"},
         Limit(Kind::SourceMin, Bound::Equal, 200, -1, 0),
         150.509,
         {"150.50<=P1<=150.50"}},
        {{"200.00<=P1<=200.00"},
         Limit(Kind::SourceMin, Bound::Equal, 200, -1, 0),
         250.001,
         {"250.01<=P1<=250.01"}},
    };
    for (const Case& c : cases) {
        EditableLimits limits = WithLines(c.lines);
        ApplyRelaxation(limits, {ExplainedRelaxation{c.limit, c.limit.value, c.to}}, input);
        EXPECT_EQ(*limits.tonnageLines, c.expected) << c.to;
        // Moving a line leaves the requested tonnage and the element limits alone.
        EXPECT_EQ(limits.tonnage, 1000);
        EXPECT_EQ(limits.product.min[CaO], 40);
    }
}

TEST(RelaxationEdit, ACombinedRelaxationMovesEveryLimitItEdits) {
    const ModelInput input = TwoPiles();
    EditableLimits limits = WithLines({"300.00<=P1<=450.00"});
    limits.left = ElementConstraints{};
    limits.left->set[LSF] = 1;
    limits.left->min[LSF] = 0.9;
    limits.left->max[LSF] = 1.0;
    // Equal minimum and maximum hold MS at one value, so a relaxation of it has to move both.
    limits.product.set[MS] = 1;
    limits.product.min[MS] = 2.5;
    limits.product.max[MS] = 2.5;
    // Element limits and the requested tonnage take the new value as it is; the hundredths apply
    // to the text lines.
    const std::vector<ExplainedRelaxation> changes = {
        {Limit(Kind::Element, Bound::Max, 45, CaO), 45, 47.5},
        {Limit(Kind::Element, Bound::Equal, 2.5, MS), 2.5, 2.31},
        {Limit(Kind::LeftElement, Bound::Min, 0.9, LSF), 0.9, 0.85},
        {Limit(Kind::Tonnage, Bound::Equal, 1000), 1000, 812.5},
        {Limit(Kind::Element, Bound::Min, 10, SiO2), 10, 8}, // not set: left out
    };
    ApplyRelaxation(limits, changes, input);
    // A relaxed maximum leaves the minimum of the same element in place.
    EXPECT_EQ(limits.product.min[CaO], 40);
    EXPECT_EQ(limits.product.max[CaO], 47.5);
    EXPECT_EQ(limits.product.min[MS], 2.31);
    EXPECT_EQ(limits.product.max[MS], 2.31);
    EXPECT_EQ(limits.left->min[LSF], 0.85);
    EXPECT_EQ(limits.left->max[LSF], 1.0);
    EXPECT_EQ(limits.tonnage, 812.5);
    // A limit that was not set is not switched on by its relaxation, and its stored minimum stays
    // 0.
    EXPECT_EQ(limits.product.set[SiO2], 0);
    EXPECT_EQ(limits.product.min[SiO2], 0);
    // No change in the list concerns a source, so the line keeps its text.
    EXPECT_EQ(*limits.tonnageLines, std::vector<std::string>{"300.00<=P1<=450.00"});
}

} // namespace
} // namespace kalvera
