#include "export/gsdml/gsdml_family.h"

namespace {

// Device type codes 35..49, 53..55 and 59..63 are the RK86XX line.
bool is_rk86xx(uint8_t t)
{
    return (t >= 35 && t <= 49) || (t >= 53 && t <= 55) || (t >= 59 && t <= 63);
}

// Family 3 (RK7309W4) keeps the RK7300 words and the two-port subslot list
// but has three port submodules.
constexpr gsdml_family_words family_table[4] = {
    {"RK7300", "RK73XX IO Module", "RK73XX-PN", "RK73XX-PN-", "RK73XX Digital/Analog Input and Output Module",
     "RK7300", false, 2},
    {"RK8600", "RK8600 IO Module", "RK8600-PN", "RK8600-PN-", "RK8600 Digital/Analog Input and Output Module",
     "RK8600", true, 3},
    {"RK8800", "RK8800 IO Module", "RK8800-PN", "RK8800-PN-", "RK8800 Digital/Analog/PID Module", "RK8800", true, 3},
    {"RK7300", "RK7309W4 IO Module", "RK73XX-PN", "RK73XX-PN-", "RK73XX Digital/Analog Input and Output Module",
     "RK7300", false, 3},
};

} // namespace

int gsdml_family(uint8_t device_type)
{
    if (is_rk86xx(device_type))
        return 1;
    if (device_type == 70 || device_type == 71)
        return 2;
    if (device_type == 56)
        return 3;
    return 0;
}

const gsdml_family_words& gsdml_words(int family)
{
    return family_table[family >= 0 && family < 4 ? family : 0];
}
