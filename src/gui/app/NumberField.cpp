/*
 * Converts single-precision values to text in the user's number format and back.
 */
#include "app/NumberField.h"

#include <QLocale>

#include <cmath>

namespace kalvera {

QString FormatFloat(float value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(value), 'g', 6);
}

std::optional<float> ParseFloat(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // The bound lies just under the largest float, about 3.4028e38, so the cast cannot overflow;
    // infinity and NaN are refused too.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return std::nullopt;
    return static_cast<float>(v);
}

} // namespace kalvera
