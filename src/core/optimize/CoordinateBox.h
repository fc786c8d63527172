#pragma once

namespace kalvera {

// A box of East, North and Elevation, bounds included; the blast optimization and the combination
// analysis both narrow their blast lists to one.
struct CoordinateBox {
    double eastMin = 0.0, eastMax = 0.0;
    double northMin = 0.0, northMax = 0.0;
    double elevMin = 0.0, elevMax = 0.0;
    bool operator==(const CoordinateBox&) const = default;
};

// The parameter objects keep the box as six fields of these names.
template <class Parameters> CoordinateBox BoxOf(const Parameters& p) {
    return {p.eastMin, p.eastMax, p.northMin, p.northMax, p.elevMin, p.elevMax};
}

template <class Parameters> void StoreBox(const CoordinateBox& box, Parameters& p) {
    p.eastMin = box.eastMin;
    p.eastMax = box.eastMax;
    p.northMin = box.northMin;
    p.northMax = box.northMax;
    p.elevMin = box.elevMin;
    p.elevMax = box.elevMax;
}

} // namespace kalvera
