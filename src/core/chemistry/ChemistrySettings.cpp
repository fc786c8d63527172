/*
 * Turns a set of chemistry coefficients into readable equation text and checks the kept
 * percentages of the clinker process. EquationsText sends each line's template and its numbers
 * through Fill, which formats them with Fixed3. The functions work on their arguments alone and
 * share no state, so values still being edited can be shown or checked without touching the
 * current coefficients.
 */
#include "chemistry/ChemistrySettings.h"

#include <charconv>
#include <initializer_list>
#include <string_view>

namespace kalvera {

namespace {

// "%.3f" without the locale: the text must not change with the user's decimal separator.
std::string Fixed3(float value) {
    // The longest finite float needs 44 characters here: a sign, 39 digits, the point and three
    // decimals.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                   std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// Fills each "%.3f" of the format in turn and prints "%%" as "%".
std::string Fill(std::string_view format, std::initializer_list<float> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // With 2.8 as the next value, "%.3f CaO" becomes "2.800 CaO". Once the values run out, a
        // further "%.3f" is copied as it stands instead of reading past the list.
        if (format.compare(i, 4, "%.3f") == 0 && next != values.end()) {
            out += Fixed3(*next++);
            i += 3;
        } else if (format.compare(i, 2, "%%") == 0) {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

ChemistryCoefficients ResetCoefficientValues() {
    ChemistryCoefficients defaults;
    defaults.c3sUseFreeLime = true;
    defaults.c2sUseFreeLime = true;
    return defaults;
}

std::string EquationsText(const ChemistryCoefficients& c) {
    std::string text;
    text += Fill("MS = %%SiO2 / (%%Al2O3 + %%Fe2O3)\r\n", {});
    text += Fill("MA = %%Al2O3 / %%Fe2O3\r\n", {});
    text += Fill("LSF = %.3f CaO / (%.3f %%SiO2 + %.3f %%Al2O3 + %.3f %%Fe2O3)\r\n",
                 {c.lsfCaO, c.lsfSiO2, c.lsfAl2O3, c.lsfFe2O3});
    // Both variants take the same four values in the same order, so the list must match either
    // one. C3S ends with SiO2, while C2S has it second.
    text += Fill(c.c3sUseFreeLime
                     ? "C3S = %.3f (%%CaO - FreeLime) + %.3f %%Al2O3 + %.3f %%Fe2O3 + %.3f %%SiO2\r\n"
                     : "C3S = %.3f %%CaO + %.3f %%Al2O3 + %.3f %%Fe2O3 + %.3f %%SiO2\r\n",
                 {c.c3sCaO, c.c3sAl2O3, c.c3sFe2O3, c.c3sSiO2});
    text += Fill(c.c2sUseFreeLime
                     ? "C2S = %.3f (%%CaO - FreeLime) + %.3f %%SiO2 + %.3f %%Al2O3 + %.3f %%Fe2O3\r\n"
                     : "C2S = %.3f %%CaO + %.3f %%SiO2 + %.3f %%Al2O3 + %.3f %%Fe2O3\r\n",
                 {c.c2sCaO, c.c2sSiO2, c.c2sAl2O3, c.c2sFe2O3});
    text += Fill("C3A = %.3f %%Al2O3 + %.3f %%Fe2O3\r\n", {c.c3aAl2O3, c.c3aFe2O3});
    text += Fill("C4AF = %.3f %%Fe2O3\r\n", {c.c4afFe2O3});
    text += Fill("NaEq = %.3f %%K2O + %.3f %%Na2O\r\n", {c.naEqK2O, c.naEqNa2O});
    return text;
}

// NaN fails both comparisons and so counts as invalid.
bool IsValidKeptPercent(float value) {
    return value >= 0.0f && value <= 100.0f;
}

// Checks in a fixed order, so with several bad fields the first one is reported: SO3, then K2O,
// then Na2O.
std::optional<ClinkerProcessField> ValidateClinkerProcess(const ClinkerProcessParameters& values) {
    if (!IsValidKeptPercent(values.so3Kept))
        return ClinkerProcessField::So3Kept;
    if (!IsValidKeptPercent(values.k2oKept))
        return ClinkerProcessField::K2oKept;
    if (!IsValidKeptPercent(values.na2oKept))
        return ClinkerProcessField::Na2oKept;
    return std::nullopt;
}

} // namespace kalvera
