/*
 * Builds the two default fixed-column layouts, one for blasts and one for stockpiles, that say
 * which columns of a text line feed which table field. Both functions pass a list of name,
 * position and length to Layout, which packs it into the first slots of an IMPORTSPEC.
 */
#include "import/ImportSpec.h"

#include <initializer_list>
#include <string_view>

namespace kalvera {

namespace {

struct Column {
    std::string_view name;
    int position;
    int length;
};

// The list may hold at most kImportSpecSlots entries, as n indexes the fixed arrays directly.
// Slots from n on keep their defaults, which the defaulted == compares too.
IMPORTSPEC Layout(std::initializer_list<Column> columns) {
    IMPORTSPEC spec;
    for (const Column& c : columns) {
        spec.name[spec.n] = std::string(c.name);
        spec.position[spec.n] = c.position;
        spec.length[spec.n] = c.length;
        ++spec.n;
    }
    return spec;
}

} // namespace

// Fields adjoin: East at 7 with 8 columns puts North at 15. A changed length moves all later
// positions.
IMPORTSPEC DefaultBlastImportSpec() {
    return Layout({{"Name", 1, 6},
                   {"East", 7, 8},
                   {"North", 15, 10},
                   {"Elevation", 25, 10},
                   {"Quantity", 35, 10},
                   {"Titration", 45, 10},
                   {"SiO2", 55, 10},
                   {"Al2O3", 65, 10},
                   {"Fe2O3", 75, 10},
                   {"CaO", 85, 10},
                   {"MgO", 95, 10},
                   {"LOI", 105, 10},
                   {"SO3", 115, 10},
                   {"K2O", 125, 10},
                   {"Na2O", 135, 10},
                   {"TiO2", 145, 10},
                   {"P2O5", 155, 10},
                   {"CostFactor", 165, 10}});
}

// Source takes columns 7 to 14, so Quantity starts at 15 here, not at 35 as for blasts.
IMPORTSPEC DefaultStockpileImportSpec() {
    return Layout({{"Name", 1, 6},
                   {"Source", 7, 8},
                   {"Quantity", 15, 10},
                   {"Titration", 25, 10},
                   {"SiO2", 35, 10},
                   {"Al2O3", 45, 10},
                   {"Fe2O3", 55, 10},
                   {"CaO", 65, 10},
                   {"MgO", 75, 10},
                   {"LOI", 85, 10},
                   {"SO3", 95, 10},
                   {"K2O", 105, 10},
                   {"Na2O", 115, 10},
                   {"TiO2", 125, 10},
                   {"P2O5", 135, 10}});
}

} // namespace kalvera
