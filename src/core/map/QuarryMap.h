#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

class Database;

// One blast as the quarry map draws it: where it stands, how much it holds and its analysis.
struct MapBlast {
    std::string name;
    double east = 0.0, north = 0.0, elevation = 0.0;
    double quantity = 0.0;
    std::array<float, kElementCount> values{};
};

// Every blast of the Blast table, by name.
std::vector<MapBlast> ReadMapBlasts(Database& db);

// The distinct elevations, lowest first: the choices besides "all".
std::vector<double> DistinctElevations(const std::vector<MapBlast>& blasts);

// Which blasts are shown: those at the chosen elevation (all when none is chosen) and, when a list is
// given, only those named in it (the list of "Optimize Blasts"). Indexes into blasts, in their order.
std::vector<size_t> ShownBlasts(const std::vector<MapBlast>& blasts, std::optional<double> elevation,
                                const std::vector<std::string>* onlyNames = nullptr);

// The colour scale of one element over the blasts shown, from its smallest to its largest measured
// value; a value of -1 was never measured and takes no part.
struct ColourScale {
    bool any = false; // false when no shown blast has the element measured
    float min = 0.0f, max = 0.0f;
    // Where a value sits on the scale, 0..1; nothing for a missing value. A scale of one value puts it
    // in the middle.
    std::optional<double> Position(float value) const;
};
ColourScale ScaleOf(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown, int element);

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// The colour of a scale position: blue (low) through green and yellow to red (high).
Rgb RampColour(double position);

// An East/North rectangle in mine-grid units, bounds included.
struct MapRect {
    double eastMin = 0.0, eastMax = 0.0;
    double northMin = 0.0, northMax = 0.0;
    bool operator==(const MapRect&) const = default;
};
// The rectangle spanned by two corners in any order.
MapRect RectOf(double east1, double north1, double east2, double north2);

// The extent of the blasts shown; nothing when none is shown.
std::optional<MapRect> ExtentOf(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown);

// The shown blasts inside the rectangle, its edges included as the coordinate filter includes them.
std::vector<size_t> PickInRect(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown,
                               const MapRect& rect);
// The lowest and highest elevation of a set of blasts, bounds included.
struct ElevationRange {
    double min = 0.0, max = 0.0;
    bool operator==(const ElevationRange&) const = default;
};
// The elevation range that a box drawn on the map gives the coordinate filter, so that the box never
// leaves the list empty by its elevation bounds: the range of the blasts inside the rectangle, at the
// map's elevation when one is chosen; of those, the ones inside `within` (the range the filter had) when
// there are any. Nothing when no blast lies inside.
std::optional<ElevationRange> ElevationsInBox(const std::vector<MapBlast>& blasts, const MapRect& rect,
                                              std::optional<double> elevation,
                                              std::optional<ElevationRange> within);
// The shown blast nearest to the point within the tolerance (mine-grid units); the first by name wins a tie.
std::optional<size_t> PickNearest(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown,
                                  double east, double north, double tolerance);

// The largest quantity among the shown blasts (0 when none has any).
double LargestQuantity(const std::vector<MapBlast>& blasts, const std::vector<size_t>& shown);
// A mark's radius: its area grows with the quantity, from minRadius (nothing in it) to maxRadius (the
// largest shown).
double MarkRadius(double quantity, double largest, double minRadius, double maxRadius);

// Round axis marks (1, 2 or 5 times a power of ten apart) within [min, max], at most about maxCount.
std::vector<double> AxisTicks(double min, double max, int maxCount);

} // namespace kalvera
