// FormatNumber and friends with the fixed settings we run under: "." as the
// decimal point, "," between groups of three, two digits after the point.
#include "scripthost/vbscript/builtin_args.h"

#include <cmath>
#include <cstdio>

namespace wdl::vbs {

std::string FormatNumberText(double value, int digits, int leadingDigit, int parens, int group) {
    if (digits == -1) digits = 2;
    if (digits < -1 || digits > 99) Raise(5);
    if (!std::isfinite(value)) Raise(6);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", digits, std::fabs(value));
    std::string text = buf;
    size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string frac = point == std::string::npos ? "" : text.substr(point);
    if (group != 0) {
        std::string grouped;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (i && (whole.size() - i) % 3 == 0) grouped += ',';
            grouped += whole[i];
        }
        whole = grouped;
    }
    if (whole == "0" && leadingDigit == 0 && !frac.empty()) whole.clear();
    std::string out = whole + frac;
    bool negative = value < 0 && out.find_first_of("123456789") != std::string::npos;
    if (!negative) return out;
    return parens == -1 ? "(" + out + ")" : "-" + out;
}

} // namespace wdl::vbs
