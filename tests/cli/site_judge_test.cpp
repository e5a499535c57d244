// The verdicts of a site survey from what answered where: a role with a
// MAC is that unit wherever it answers, one without is what answers at its
// address, and a device no role names is not in the plan.
#include <gtest/gtest.h>

#include "cli/cli_site.h"
#include "config/image_fields.h"
#include "tests/cli/rovd_program.h"

namespace clitest {
namespace {

mac_address site_mac(uint8_t last) { return mac_address{0x02, 0, 0, 0, 0, last}; }

struct judge_case {
    const char* what;
    // The units found: address index (1-based: 10.0.0.N), MAC last byte (0: not
    // known), image kind ('p' as planned for the role at that address,
    // 'd' drifted, 'f' factory), version, login refused.
    struct unit {
        int at;
        uint8_t mac;
        char image;
        const char* version;
        bool refused;
    };
    std::vector<unit> units;
    std::vector<const char*> verdicts;  // per role (roles at 10.0.0.1, .2, .3; MACs 1, 2, none)
    std::vector<const char*> unplanned; // addresses of the devices not in the plan
};

device_config role_image(int k)
{
    device_config cfg = factory_workspace().config;
    EXPECT_TRUE(set_image_field(cfg, "basic.device_name", "role-" + std::to_string(k)).ok);
    return cfg;
}

TEST(SiteJudge, EachVerdictFromWhatAnsweredWhere)
{
    const std::vector<judge_case> cases = {
        {"all as planned", {{1, 1, 'p', "V2", false}, {2, 2, 'p', "V2", false}, {3, 0, 'p', "V2", false}},
         {"as planned", "as planned", "as planned"}, {}},
        {"two swapped: both moved",
         {{1, 2, 'p', "V2", false}, {2, 1, 'p', "V2", false}, {3, 0, 'p', "V2", false}},
         {"moved", "moved", "as planned"}, {}},
        {"another unit at the address, and a blank one",
         {{1, 7, 'd', "V2", false}, {2, 8, 'f', "V2", false}, {3, 0, 'p', "V2", false}},
         {"replaced", "blank", "as planned"}, {}},
        {"the MAC unknown at the address: the unit there is taken",
         {{1, 0, 'd', "V2", false}, {2, 2, 'p', "V1", false}, {3, 0, 'p', "V2", false}},
         {"settings differ", "firmware differs", "as planned"}, {}},
        {"nothing answers, a refused login, an unplanned device",
         {{2, 2, 'p', "V2", true}, {3, 0, 'p', "V2", false}, {9, 9, 'p', "V2", false}},
         {"missing", "login refused", "as planned"}, {"10.0.0.9"}},
        {"a unit moved to the address of a role without MAC: not that role's too",
         {{3, 1, 'p', "V2", false}, {2, 2, 'p', "V2", false}},
         {"moved", "as planned", "replaced"}, {}},
        {"a moved unit leaves its address free",
         {{4, 1, 'p', "V2", false}, {2, 2, 'p', "V2", false}, {3, 0, 'p', "V2", false}},
         {"moved", "as planned", "as planned"}, {}},
    };
    site_plan plan;
    for (int k = 1; k <= 3; ++k) {
        site_role r;
        r.line = size_t(k + 1);
        r.role = "role-" + std::to_string(k);
        r.ipv4 = 0x0A000000u + uint32_t(k);
        r.address = ipv4_text(r.ipv4);
        if (k < 3)
            r.mac = site_mac(uint8_t(k));
        r.firmware = "V2";
        r.target = role_image(k);
        plan.roles.push_back(r);
    }
    for (const judge_case& c : cases) {
        SCOPED_TRACE(c.what);
        site_survey s;
        for (const judge_case::unit& u : c.units) {
            site_found f;
            f.ipv4 = 0x0A000000u + uint32_t(u.at);
            f.address = ipv4_text(f.ipv4);
            f.mac = u.mac ? mac_text(site_mac(u.mac)) : std::string();
            f.answered = true;
            f.login_refused = u.refused;
            f.image_ok = f.version_ok = !u.refused;
            // The image a unit holds: its own role's plan (by its MAC when
            // known, else by where it is), a drifted one or the factory's.
            const int own = u.mac >= 1 && u.mac <= 2 ? u.mac : u.at;
            f.image = u.image == 'f' ? factory_workspace().config : role_image(own);
            if (u.image == 'd') {
                EXPECT_TRUE(set_image_field(f.image, "basic.device_name", "drifted").ok);
            }
            f.version = u.version;
            s.found.push_back(f);
        }
        judge_site(plan, &s);
        ASSERT_EQ(s.roles.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(site_verdict_text(s.roles[k].verdict), std::string(c.verdicts[k])) << "role " << k + 1;
        ASSERT_EQ(s.unplanned.size(), c.unplanned.size());
        for (size_t k = 0; k < c.unplanned.size(); ++k) {
            EXPECT_EQ(s.unplanned[k].address, c.unplanned[k]);
            EXPECT_STREQ(site_verdict_text(s.unplanned[k].verdict), "not in the plan");
        }
    }
}

} // namespace
} // namespace clitest
