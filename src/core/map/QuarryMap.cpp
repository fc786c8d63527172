/*
 * Reads the blasts from the database once and then works in memory on that vector, so the drawing
 * and picking steps need no further query. ShownBlasts turns the elevation and name choice into a
 * list of indexes, and the scale, extent, pick and largest-quantity functions take that list
 * beside the vector it came from. The indexes hold only while that vector keeps its order and
 * size. ScaleOf, ColourScale::Position and RampColour follow one another to colour a mark;
 * LargestQuantity feeds MarkRadius to size it.
 */
#include "map/QuarryMap.h"

#include "database/Database.h"
#include "database/Statement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace kalvera {

std::vector<MapBlast> ReadMapBlasts(Database& db) {
    std::string sql = "SELECT [Name], [East], [North], [Elevation], [Quantity]";
    for (int e = 0; e < kElementCount; ++e)
        sql += ", " + QuoteName(ElementFieldName(e));
    sql += " FROM [Blast] ORDER BY [Name]";
    Statement statement(db, sql);
    std::vector<MapBlast> blasts;
    while (statement.Step()) {
        MapBlast blast;
        blast.name = statement.ColumnText(0);
        blast.east = statement.ColumnDouble(1);
        blast.north = statement.ColumnDouble(2);
        blast.elevation = statement.ColumnDouble(3);
        blast.quantity = statement.ColumnDouble(4);
        // Element e is read from column 5 + e because the SELECT appends the elements in this same
        // loop order after five fixed columns; another fixed column would shift the offset.
        for (int e = 0; e < kElementCount; ++e)
            blast.values[static_cast<size_t>(e)] = static_cast<float>(statement.ColumnDouble(5 + e));
        blasts.push_back(std::move(blast));
    }
    return blasts;
}

std::vector<double> DistinctElevations(const std::vector<MapBlast>& blasts) {
    std::vector<double> elevations;
    elevations.reserve(blasts.size());
    for (const MapBlast& blast : blasts)
        elevations.push_back(blast.elevation);
    std::sort(elevations.begin(), elevations.end());
    // std::unique drops only neighbouring equals, hence the sort before it. Equality is exact, as
    // in ShownBlasts, so each elevation listed here matches at least one blast there.
    elevations.erase(std::unique(elevations.begin(), elevations.end()), elevations.end());
    return elevations;
}

std::vector<size_t> ShownBlasts(const std::vector<MapBlast>& blasts, std::optional<double> elevation,
                                const std::vector<std::string>* onlyNames) {
    std::unordered_set<std::string> names;
    if (onlyNames)
        names.insert(onlyNames->begin(), onlyNames->end());
    std::vector<size_t> shown;
    shown.reserve(blasts.size());
    for (size_t i = 0; i < blasts.size(); ++i) {
        if (elevation && blasts[i].elevation != *elevation)
            continue;
        // A null list means no name filter, while a list that is present but empty hides every
        // blast.
        if (onlyNames && !names.contains(blasts[i].name))
            continue;
        shown.push_back(i);
    }
    return shown;
}

std::optional<double> ColourScale::Position(float value) const {
    if (IsMissing(value) || !any)
        return std::nullopt;
    // With a single measured value the span is zero, and the division below would have no meaning.
    // Otherwise a scale of 2 to 6 puts 3 at 0.25, and a value of 8 is clamped to 1.
    if (max <= min)
        return 0.5;
    return std::clamp((static_cast<double>(value) - min) / (static_cast<double>(max) - min), 0.0, 1.0);
}

ColourScale ScaleOf(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown, int element) {
    ColourScale scale;
    // An element out of range leaves any false, so Position then gives nothing for whatever value
    // it is asked about.
    if (element < 0 || element >= kElementCount)
        return scale;
    for (size_t i : shown) {
        const float v = blasts[i].values[static_cast<size_t>(element)];
        if (IsMissing(v) || std::isnan(v))
            continue;
        // The first measured value seeds both ends; starting from the default 0 would stretch a
        // scale of 40 to 45 into 0 to 45.
        if (!scale.any) {
            scale.any = true;
            scale.min = scale.max = v;
        } else {
            scale.min = std::min(scale.min, v);
            scale.max = std::max(scale.max, v);
        }
    }
    return scale;
}

Rgb RampColour(double position) {
    struct Stop {
        double at;
        Rgb colour;
    };
    static constexpr Stop kStops[] = {
        {0.0, {43, 76, 200}}, {0.33, {40, 170, 90}}, {0.66, {240, 210, 40}}, {1.0, {210, 40, 30}}};
    // std::clamp lets a NaN through, and rounding one to an integer has no defined result, so it
    // is taken as the low end first.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    for (size_t s = 1; s < std::size(kStops); ++s) {
        if (p > kStops[s].at)
            continue;
        const Stop& a = kStops[s - 1];
        const Stop& b = kStops[s];
        // t is the share of the way from stop a to stop b. Position 0.5 lies between 0.33 and
        // 0.66, so t is about 0.515 and the colour comes out as {143, 191, 64}.
        const double t = (p - a.at) / (b.at - a.at);
        auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
        return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b)};
    }
    return kStops[std::size(kStops) - 1].colour;
}

MapRect RectOf(double east1, double north1, double east2, double north2) {
    return {std::min(east1, east2), std::max(east1, east2), std::min(north1, north2),
            std::max(north1, north2)};
}

std::optional<MapRect> ExtentOf(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown) {
    if (shown.empty())
        return std::nullopt;
    // Seeding from a real blast keeps the origin out of the extent, which matters when mine-grid
    // coordinates lie far from 0. A single blast gives a rectangle of no width or height.
    const MapBlast& first = blasts[shown.front()];
    MapRect rect{first.east, first.east, first.north, first.north};
    for (size_t i : shown) {
        rect.eastMin = std::min(rect.eastMin, blasts[i].east);
        rect.eastMax = std::max(rect.eastMax, blasts[i].east);
        rect.northMin = std::min(rect.northMin, blasts[i].north);
        rect.northMax = std::max(rect.northMax, blasts[i].north);
    }
    return rect;
}

std::vector<size_t> PickInRect(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown,
                               const MapRect& rect) {
    std::vector<size_t> picked;
    for (size_t i : shown) {
        const MapBlast& b = blasts[i];
        if (b.east >= rect.eastMin && b.east <= rect.eastMax && b.north >= rect.northMin &&
            b.north <= rect.northMax)
            picked.push_back(i);
    }
    return picked;
}

std::optional<ElevationRange> ElevationsInBox(const std::vector<MapBlast>& blasts, const MapRect& rect,
                                              std::optional<double> elevation,
                                              std::optional<ElevationRange> within) {
    // One pass keeps two ranges: all covers each blast that passes the box and elevation tests,
    // inside only those also within the earlier filter range. With blasts at 100, 110 and 120, a
    // filter of 105 to 130 gives 110 to 120, while one of 200 to 210 matches none and falls back
    // to 100 to 120.
    std::optional<ElevationRange> all, inside;
    auto widen = [](std::optional<ElevationRange>& range, double value) {
        if (!range)
            range = ElevationRange{value, value};
        range->min = std::min(range->min, value);
        range->max = std::max(range->max, value);
    };
    for (const MapBlast& b : blasts) {
        if (b.east < rect.eastMin || b.east > rect.eastMax || b.north < rect.northMin ||
            b.north > rect.northMax)
            continue;
        if (elevation && b.elevation != *elevation)
            continue;
        widen(all, b.elevation);
        if (within && b.elevation >= within->min && b.elevation <= within->max)
            widen(inside, b.elevation);
    }
    return inside ? inside : all;
}

std::optional<size_t> PickNearest(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown,
                                  double east, double north, double tolerance) {
    std::optional<size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i : shown) {
        const double d = std::hypot(blasts[i].east - east, blasts[i].north - north);
        // The strict comparison with bestDistance keeps the earlier index on a tie, which is the
        // first by name only while shown follows the order of ReadMapBlasts. A blast exactly at
        // the tolerance still counts.
        if (d <= tolerance && d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

double LargestQuantity(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown) {
    double largest = 0.0;
    for (size_t i : shown)
        largest = std::max(largest, blasts[i].quantity);
    return largest;
}

double MarkRadius(double quantity, double largest, double minRadius, double maxRadius) {
    // Written as negated comparisons so that a NaN also ends here, along with zero and negative
    // quantities.
    if (!(quantity > 0.0) || !(largest > 0.0))
        return minRadius;
    // The square root makes the radius above minRadius grow with the root of the quantity: 25 out
    // of 100 with radii 4 to 20 gives 4 + 16 * 0.5 = 12. The cap keeps a quantity above largest
    // from passing maxRadius.
    const double share = std::min(quantity / largest, 1.0);
    return minRadius + (maxRadius - minRadius) * std::sqrt(share);
}

std::vector<double> AxisTicks(double min, double max, int maxCount) {
    std::vector<double> ticks;
    if (!(max > min) || maxCount < 1 || !std::isfinite(min) || !std::isfinite(max))
        return ticks;
    // The step is the first of 1, 2, 5 or 10 times the power of ten that is not below the rough
    // spacing. For 3 to 47 and maxCount 5, rough is 8.8 and power 1, so the step is 10 and the
    // marks are 10, 20, 30 and 40.
    const double rough = (max - min) / maxCount;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10.0;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (power * m >= rough) {
            step = power * m;
            break;
        }
    }
    // Repeated addition gathers rounding error, so the small allowance keeps a last mark that
    // should fall on max. When both ends are marks there is one more than maxCount: 0 to 50 with 5
    // gives six.
    for (double t = std::ceil(min / step) * step; t <= max + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

} // namespace kalvera
