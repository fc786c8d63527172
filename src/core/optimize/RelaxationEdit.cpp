#include "optimize/RelaxationEdit.h"

#include "optimize/TonnageConstraintList.h"

#include <algorithm>
#include <cmath>

namespace kalvera {

namespace {

using Kind = LimitRow::Kind;
using Bound = ExplainedLimit::Bound;

// The chemistry bounds a limit of that kind is in; null where the dialog has none of them.
template <class Limits> auto GroupOf(Limits& limits, Kind kind) -> decltype(&limits.product) {
    if (kind == Kind::Element)
        return &limits.product;
    if (kind == Kind::LeftElement && limits.left)
        return &*limits.left;
    return nullptr;
}

bool Same(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

bool IsSourceLimit(const ExplainedLimit& limit, const ModelInput& input) {
    return (limit.kind == Kind::SourceMin || limit.kind == Kind::SourceMax) && limit.source >= 0 &&
           static_cast<size_t>(limit.source) < input.sources.size();
}

// Whether a line of that source sets the limit's value: the source's minimum is the largest minimum of
// its lines, its maximum the smallest maximum of them and its tonnes.
bool LineSets(const TonnageLine& line, const ExplainedLimit& limit, const ModelInput& input) {
    if (line.name != input.sources[static_cast<size_t>(limit.source)].name)
        return false;
    const bool min = limit.bound != Bound::Max && Same(line.min, limit.value);
    const bool max = limit.bound != Bound::Min && Same(line.max, limit.value);
    return min || max;
}

// A source's tonnage moved to `to`: the lines that would hold it elsewhere follow, and where it is held
// at one tonnage, the lines that hold it stay on it.
void MoveSource(std::vector<std::string>& lines, const ExplainedLimit& limit, double to,
                const ModelInput& input) {
    const std::string& name = input.sources[static_cast<size_t>(limit.source)].name;
    const bool up = to > limit.value;
    const double rounded = std::max(0.0, up ? std::ceil(to * 100.0) / 100.0 : std::floor(to * 100.0) / 100.0);
    for (std::string& text : lines) {
        std::optional<TonnageLine> line = ParseTonnageLine(text);
        if (!line || line->name != name)
            continue;
        if (up) {
            if (line->max < rounded)
                line->max = rounded;
            if (limit.bound == Bound::Equal && Same(line->min, limit.value))
                line->min = rounded;
        } else {
            if (line->min > rounded)
                line->min = rounded;
            if (limit.bound == Bound::Equal && Same(line->max, limit.value))
                line->max = rounded;
        }
        text = FormatTonnageLine(line->min, line->name, line->max);
    }
}

} // namespace

bool EditsLimit(const EditableLimits& limits, const ExplainedLimit& limit, const ModelInput& input) {
    switch (limit.kind) {
    case Kind::Element:
    case Kind::LeftElement: {
        const ElementConstraints* group = GroupOf(limits, limit.kind);
        return group && limit.element >= 0 && group->IsSet(static_cast<size_t>(limit.element));
    }
    case Kind::SourceMin:
    case Kind::SourceMax:
        if (!limits.tonnageLines || !IsSourceLimit(limit, input))
            return false;
        return std::any_of(limits.tonnageLines->begin(), limits.tonnageLines->end(),
                           [&](const std::string& text) {
                               const std::optional<TonnageLine> line = ParseTonnageLine(text);
                               return line && LineSets(*line, limit, input);
                           });
    case Kind::Tonnage:
        return true;
    case Kind::Target:
        break;
    }
    return false;
}

void ApplyRelaxation(EditableLimits& limits, const std::vector<ExplainedRelaxation>& changes,
                     const ModelInput& input) {
    // Which limits are edited is asked of the limits as they were, before any change of this set.
    const EditableLimits before = limits;
    for (const ExplainedRelaxation& r : changes) {
        if (!EditsLimit(before, r.limit, input))
            continue;
        switch (r.limit.kind) {
        case Kind::Element:
        case Kind::LeftElement: {
            ElementConstraints& group = *GroupOf(limits, r.limit.kind);
            const auto e = static_cast<size_t>(r.limit.element);
            if (r.limit.bound != Bound::Max)
                group.min[e] = r.to;
            if (r.limit.bound != Bound::Min)
                group.max[e] = r.to;
            break;
        }
        case Kind::SourceMin:
        case Kind::SourceMax:
            MoveSource(*limits.tonnageLines, r.limit, r.to, input);
            break;
        case Kind::Tonnage:
            limits.tonnage = r.to;
            break;
        case Kind::Target:
            break;
        }
    }
}

} // namespace kalvera
