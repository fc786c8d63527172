/*
 * Turns the outcome of a run into the sentences a planner reads. ExplainRun has Explain work out
 * limits, sources and conflict, then adds the blend's confidence where standard deviations are
 * given. ExplanationText walks that result and builds one line per entry, naming limits through
 * LimitName and writing rates through SideText and ForcedInText. Numbers go through the
 * ExplanationNumbers helpers, so one kind of value reads alike throughout. ExplanationText needs
 * the model input the explanation was made from, because limits and sources refer to its sources
 * by index.
 */
#include "optimize/ExplanationText.h"

#include "optimize/ExplanationNumbers.h"

#include <algorithm>
#include <cmath>

namespace kalvera {
namespace {

using Kind = LimitRow::Kind;
using Bound = ExplainedLimit::Bound;

// Equal leaves the switch and takes the final return, so a source held at one tonnage reads "equal
// 1500 t" although its kind is SourceMin.
const char* BoundWord(Bound bound) {
    switch (bound) {
    case Bound::Min:
        return "min";
    case Bound::Max:
        return "max";
    case Bound::Equal:
        break;
    }
    return "equal";
}

bool IsTonnes(const ExplainedLimit& limit) {
    return limit.kind == Kind::SourceMin || limit.kind == Kind::SourceMax || limit.kind == Kind::Tonnage;
}

Measure MeasureOf(const ExplainedLimit& limit) {
    return IsTonnes(limit) ? Measure::Tonnes : Measure::Grade;
}

// The limit's value, a range end or a relaxation of it, with its unit.
std::string LimitValue(const ExplainedLimit& limit, double value) {
    return ExplainedValue(value, MeasureOf(limit)) + (IsTonnes(limit) ? " t" : "");
}

// "each 0.01 more lowers SiO2 by 0.12, up to 1.01"; a side that ends at the value itself has no step
// to tell of.
std::string SideText(const ExplainedLimit& limit, const ExplainedLimit::Side& side, double direction,
                     const std::string& figure) {
    // An empty until compares unequal to every number, so a rate that holds without end passes on
    // to the step below.
    if (side.until == limit.value)
        return std::string("no blend meets the request with ") + (direction > 0 ? "more" : "less");
    // The reach is a distance, not an end value: a limit at 0.96 whose rate holds up to 1.01 gives
    // 0.05, and the step is chosen to fit in that.
    const std::optional<double> reach =
        side.until ? std::optional<double>(std::abs(*side.until - limit.value)) : std::nullopt;
    const double step = ExplainedStep(side.rate, MeasureOf(limit), reach);
    // The rate is per unit of rising value, so direction turns its sign for the falling side: a
    // rate of -12 over a step of 0.01 gives -0.12 for "more" (lowers) and +0.12 for "less"
    // (raises).
    const double change = side.rate * step * direction;
    std::string text = "each " + LimitValue(limit, step) + (direction > 0 ? " more " : " less ");
    if (change == 0.0)
        text += "leaves " + figure + " as it is";
    else
        text += std::string(change > 0 ? "raises " : "lowers ") + figure + " by " +
                ExplainedChange(std::abs(change));
    text += side.until ? (direction > 0 ? ", up to " : ", down to ") + LimitValue(limit, *side.until)
                       : std::string(", without end");
    return text;
}

// "each 100 t forced in changes Cost Factor by 0.0126": over a step no greater than the source has
// room for, nor than the blend it would displace, where a smaller step reads.
std::string ForcedInText(const ExplainedSource& source, const OptimizationSource* input, double blended,
                         const std::string& figure) {
    // The caller must have checked that rate is set. Zero is told here because a change of 0 over
    // a step would say nothing.
    if (*source.rate == 0.0)
        return "each tonne forced in leaves " + figure + " as it is";
    // With a rate of 0.000126, a change of 0.1 would take a step of 1000 t; a reach of 500 t
    // brings it down to 100 t, told as 0.0126. Without an input source only the blend's tonnes
    // bound the step.
    const double reach = input ? std::min(input->upperBound - input->lowerBound, blended) : blended;
    const double step = ExplainedStep(*source.rate, Measure::Tonnes, reach);
    // The change keeps its sign here, since the sentence says "changes" rather than raises or
    // lowers.
    return (step == 1.0 ? std::string("each tonne")
                        : "each " + ExplainedValue(step, Measure::Tonnes) + " t") +
           " forced in changes " + figure + " by " + ExplainedChange(*source.rate * step);
}

// The optimized figure is tonnes where the tonnage is maximized.
Measure FigureMeasure(const ModelInput& input) {
    // The same test as in FigureName, and the two must stay in step: otherwise a figure called
    // "the tonnage" would be rounded as a grade.
    return input.request.mode == OptimizationMode::MaximizeTonnage || !input.request.element ? Measure::Tonnes
                                                                                             : Measure::Grade;
}

} // namespace

// Target mode is excluded because its figure is a distance, not the cost itself. The search for
// "Cost" is case-sensitive, and the element is tested before it is dereferenced.
bool IsCostFigure(const ModelInput& input, const ElementLabeller& label) {
    const OptimizationMode mode = input.request.mode;
    return (mode == OptimizationMode::Minimize || mode == OptimizationMode::Maximize) &&
           input.request.element && label(*input.request.element).find("Cost") != std::string::npos;
}

Explanation ExplainRun(const RunOutcome& outcome, const ElementLabeller& label,
                       const std::vector<MeasuredSigmas>& sigmas) {
    ExplainOptions options;
    if (outcome.input)
        options.costFigure = IsCostFigure(*outcome.input, label);
    Explanation explanation = Explain(outcome, options);
    if (explanation.optimal && !sigmas.empty()) {
        std::vector<double> tonnes;
        // Tonnes are gathered in the order of the explanation's sources, which must be that of the
        // input's sources and of sigmas, as BlendConfidence pairs them by column.
        for (const ExplainedSource& source : explanation.sources)
            tonnes.push_back(source.tonnes);
        explanation.confidence =
            BlendConfidence(outcome.input->sources, sigmas, tonnes, outcome.input->constraints);
    }
    return explanation;
}

// The sides count as different when their rates are more than 1 % of the larger one apart: 12 and
// 11.9 differ by 0.1, under 0.12, and pass as one rate, while 12 and 11 do not. Two zero rates are
// not degenerate. Whether the limit binds is left to the caller to test.
bool Degenerate(const ExplainedLimit& limit) {
    // A side with no blend beyond the value has no rate to differ.
    if (limit.up.until == limit.value || limit.down.until == limit.value)
        return false;
    // The figure is a ratio, so even one basis gives slightly different one-sided steps.
    const double size = std::max(std::abs(limit.up.rate), std::abs(limit.down.rate));
    // A rate that is the solver's rounding of 0 is 0 by now.
    return std::abs(limit.up.rate - limit.down.rate) > 1e-2 * size;
}

std::string DefaultElementLabel(int element) {
    return std::string(ElementLabel(element));
}

// For a bound on the product, the first constraint on that element with a label of its own wins
// over the labeller; a bound on what is left goes straight to the labeller.
std::string LimitElementLabel(const ExplainedLimit& limit, const ModelInput& input,
                              const ElementLabeller& label) {
    if (limit.kind != Kind::Element && limit.kind != Kind::LeftElement)
        return {};
    if (limit.kind == Kind::Element)
        for (const ElementLimit& constraint : input.constraints)
            if (constraint.element == limit.element && !constraint.label.empty())
                return constraint.label;
    return label(limit.element);
}

// Tonnage and Target return early because their names already end in the value and take no bound
// word. For the source kinds, limit.source must be a valid index into input.sources.
std::string LimitName(const ExplainedLimit& limit, const ModelInput& input, const ElementLabeller& label) {
    std::string name;
    switch (limit.kind) {
    case Kind::Element:
        name = LimitElementLabel(limit, input, label);
        break;
    case Kind::LeftElement:
        name = LimitElementLabel(limit, input, label) + " (left)";
        break;
    case Kind::SourceMin:
    case Kind::SourceMax:
        name = input.sources[static_cast<size_t>(limit.source)].name;
        break;
    case Kind::Tonnage:
        return "requested tonnage " + LimitValue(limit, limit.value);
    case Kind::Target:
        return "target " + LimitValue(limit, limit.value);
    }
    return name + " " + BoundWord(limit.bound) + " " + LimitValue(limit, limit.value);
}

// "LSF max 0.96 -> 0.973": the new value as printed must still make the request possible.
std::string RelaxedText(const ExplainedRelaxation& r, const ModelInput& input, const ElementLabeller& label) {
    // LimitName shows the old value with ordinary rounding; the new one also needs r.from, which
    // tells in which direction rounding must not fall short.
    return "  " + LimitName(r.limit, input, label) + " -> " +
           ExplainedRelaxedValue(r.from, r.to, MeasureOf(r.limit)) + (IsTonnes(r.limit) ? " t" : "") + "\n";
}

// The name is set in the middle of sentences, hence the article. The first test also covers a
// request without an element, so the later lines can dereference it.
std::string FigureName(const ModelInput& input, const ElementLabeller& label) {
    if (input.request.mode == OptimizationMode::MaximizeTonnage || !input.request.element)
        return "the tonnage";
    if (input.request.mode == OptimizationMode::Target)
        return "the distance of " + label(*input.request.element) + " to its target";
    return label(*input.request.element);
}

std::string ExplanationText(const Explanation& explanation, const ModelInput& input,
                            const ElementLabeller& label) {
    std::string text;
    const std::string figure = FigureName(input, label);
    if (explanation.optimal) {
        text +=
            "The optimum: " + figure + " " + ExplainedValue(explanation.figure, FigureMeasure(input)) + "\n";
        const bool anyBinding = std::any_of(explanation.limits.begin(), explanation.limits.end(),
                                            [](const ExplainedLimit& limit) { return limit.binding; });
        // Two passes put binding limits first while keeping the given order inside each group:
        // free A, binding B, free C come out as B, then A and C under "Other limits:".
        for (int pass = 0; pass < 2; ++pass) {
            const bool binding = pass == 0;
            bool header = false;
            for (const ExplainedLimit& limit : explanation.limits) {
                if (limit.binding != binding)
                    continue;
                // The heading waits for the first limit of its group, so an empty group leaves no
                // heading behind.
                if (!header) {
                    text += binding      ? "Limits that hold the blend:\n"
                            : anyBinding ? "Other limits:\n"
                                         : "No limit holds the blend:\n";
                    header = true;
                }
                text += "  " + LimitName(limit, input, label) + (binding ? " holds the blend: " : ": ") +
                        SideText(limit, limit.up, 1.0, figure) + "; " +
                        SideText(limit, limit.down, -1.0, figure);
                if (binding && Degenerate(limit))
                    text += " (degenerate: the two sides differ)";
                text += "\n";
            }
        }
        // A tonne forced in displaces at most the blend's tonnes.
        double blended = 0.0;
        for (const ExplainedSource& source : explanation.sources)
            blended += source.tonnes;
        bool header = false;
        for (size_t j = 0; j < explanation.sources.size(); ++j) {
            const ExplainedSource& source = explanation.sources[j];
            // Being left out means exactly 0 tonnes. A source into which no tonne can be forced
            // has no rate and gets no line.
            if (source.tonnes != 0.0 || !source.rate)
                continue;
            if (!header) {
                text += "Sources left out:\n";
                header = true;
            }
            // Explained sources and input sources share the index j; past the input's end the step
            // is bounded by the blend alone.
            const OptimizationSource* held = j < input.sources.size() ? &input.sources[j] : nullptr;
            text += "  " + source.name + ": " + ForcedInText(source, held, blended, figure);
            if (source.entersAt)
                text += "; it enters at a cost of " + ExplainedValue(*source.entersAt, Measure::Grade);
            text += "\n";
        }
        if (!explanation.confidence.empty()) {
            text += "Confidence of the blend (standard deviation, probability within the limits):\n";
            for (const ElementConfidence& c : explanation.confidence) {
                text += "  " + DefaultElementLabel(c.element) + " " + ExplainedValue(c.sigma, Measure::Grade);
                // An element without a set constraint has no probability, so its line ends after
                // the standard deviation.
                if (c.within)
                    text += ", " + ExplainedPercentage(*c.within) + " % within";
                text += "\n";
            }
        }
    } else if (explanation.infeasible) {
        text += "These limits cannot all hold:\n";
        for (const ExplainedLimit& limit : explanation.conflict)
            text += "  " + LimitName(limit, input, label) + "\n";
        // Each of these changes is enough by itself, whereas those of the combined list below must
        // be made together.
        if (!explanation.relaxations.empty()) {
            text += "Any one of these changes alone makes the request possible:\n";
            for (const ExplainedRelaxation& r : explanation.relaxations)
                text += RelaxedText(r, input, label);
        }
        if (!explanation.combined.empty()) {
            text += "Or, with the least change in all:\n";
            for (const ExplainedRelaxation& r : explanation.combined)
                text += RelaxedText(r, input, label);
        }
    }
    return text;
}

} // namespace kalvera
