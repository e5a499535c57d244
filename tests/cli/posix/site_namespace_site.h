// The 24-device site of the namespace test: what each simulated unit is
// when found, the plan, and reading what the runs leave (records, each
// unit's connections and logins).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_site_record_json.h"
#include "config/image_fields.h"
#include "link/discovery.h"
#include "platform/files/files.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/ops/iocheck/io_check_support.h"
#include "tests/sim/sim_discovery.h"
#include "tests/sim/sim_fleet.h"

namespace clitest::site_ns {

namespace fs = std::filesystem;

inline constexpr const char* FW_OLD = "RK7300 V1.0.0";
inline constexpr const char* FW_NEW = "RK7300 V2.0.0";
inline constexpr const char* SPARE_ADDRESS = "10.99.0.2"; // the adapter's plus one: where the assignment puts a unit
inline constexpr size_t UNITS = 24;
inline constexpr size_t SWAP_A = 0, SWAP_B = 1, BLANK = 2, UNPLANNED = 3, REFUSED = 9;
inline constexpr size_t CHECKED = 12; // its role ends with a loopback check on its module

// What each unit is when found; the rest are as planned.
enum class found { as_planned, swapped, blank, unplanned, behind, drift, refused };
inline constexpr found KIND[UNITS] = {found::swapped, found::swapped, found::blank, found::unplanned, found::behind,
                               found::behind,  found::drift,   found::drift, found::drift,     found::refused};

inline found kind_of(size_t i) { return i < std::size(KIND) ? KIND[i] : found::as_planned; }

inline std::array<uint8_t, 6> unit_mac(size_t i) { return {0x02, 0, 0, 0, 0x5E, static_cast<uint8_t>(0x10 + i)}; }

inline std::string unit_mac_text(size_t i)
{
    const auto m = unit_mac(i);
    mac_address a{};
    std::copy(m.begin(), m.end(), a.begin());
    return mac_text(a);
}

inline uint32_t site_host_address(const std::string& text)
{
    uint32_t a = 0;
    EXPECT_TRUE(parse_ipv4_strict(text.c_str(), &a)) << text;
    return a;
}

inline std::string role_of(size_t i) { return "unit-" + std::to_string(i); }

// The site's template: the factory's settings on a static address.
inline device_config site_template()
{
    device_config cfg = factory_workspace().config;
    EXPECT_TRUE(set_image_field(cfg, "wan.ip_mode", "StaticIP").ok);
    return cfg;
}

// A role's settings: its name, and the address it answers at.
inline device_config planned(const std::string& role, const std::string& address)
{
    device_config cfg = site_template();
    EXPECT_TRUE(set_image_field(cfg, "basic.device_name", role).ok);
    EXPECT_TRUE(set_image_field(cfg, "wan.ip_address", address).ok);
    return cfg;
}

// The unit found at unit i's place: the swapped pair each at the other's.
inline size_t other_of(size_t i) { return i == SWAP_A ? SWAP_B : i == SWAP_B ? SWAP_A : i; }

// The table line of a role, or for an unplanned device the line with its address.
inline std::string line_of(const std::string& out, const std::string& first)
{
    const bool address = first.find('.') != std::string::npos;
    const size_t at = out.find(address ? "  " + first + " " : "\n" + first + " ");
    if (at == std::string::npos)
        return {};
    const size_t from = out.rfind('\n', at) + 1;
    return out.substr(from, out.find('\n', at + 1) - from);
}

class SiteInNamespace {
public:
    void start()
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), UNITS)) << "no loopback addresses free";
        fs::create_directories(site / "fw" / "app");
        write_dev(site / "template.dev", site_template());
        std::ofstream(site / "fw" / "app" / "prog", std::ios::binary) << std::string(9000, 'p');
        std::ofstream(site / "fw" / "list.txt", std::ios::binary) << "cp -f /mnt/udisk/app/prog /usr/bin/\r\nreboot\r\n";
        std::ofstream(site / "check.txt", std::ios::binary)
            << "Q01>DI01 Q02>DI02 settle=" << montest::TEST_SETTLE_MS;
        std::string plan = "address,role,mac,firmware,patch,iocheck,basic.device_name,wan.ip_address\n";
        for (size_t i = 0; i < UNITS; ++i)
            home.push_back(devices[i].address);
        for (size_t i = 0; i < UNITS; ++i) {
            const found k = kind_of(i);
            // The swapped units are each other's: each holds its own role's
            // settings but for the address, which is the one it answers at
            // (the other's role's); at a restart it takes the address its
            // settings give it, as a unit on a static address does.
            const size_t unit = other_of(i);
            device_config image = planned(role_of(unit), home[i]);
            if (k == found::drift) {
                EXPECT_TRUE(set_image_field(image, "basic.device_name", "old-name").ok);
            }
            if (k == found::blank)
                image = factory_workspace().config;
            devices[i].dev.edit([&](sim::device_state& s) {
                s.image = bytes_of(image);
                s.version = k == found::behind ? FW_OLD : FW_NEW;
                s.version_after_restart = FW_NEW;
                s.password = k == found::refused ? "another" : "pw-ok";
            });
            sim::disc_identity id;
            id.mac = unit_mac(unit);
            id.ip = site_host_address(devices[i].address);
            id.name = "u" + std::to_string(i);
            id.takes_assignment = k == found::blank;
            responder.add_identity(id);
            if (k == found::swapped)
                devices.move_on_restart(i);
            if (k == found::blank || k == found::unplanned)
                continue;
            const std::string mac = k == found::swapped ? unit_mac_text(i) : "";
            plan += devices[i].address + "," + role_of(i) + "," + mac + "," + FW_NEW + ",fw/list.txt," +
                    (i == CHECKED ? "check.txt" : "") + "," + role_of(i) + "," + home[i] + "\n";
            role_units.push_back(i);
        }
        plan += std::string(SPARE_ADDRESS) + ",spare,,,,,spare," + SPARE_ADDRESS + "\n";
        role_units.push_back(SIZE_MAX);
        std::ofstream(site / "plan.csv", std::ios::binary) << plan;
        plan_text = plan;
        password = path_utf8(write_password_file(dir.path() / "pw", "pw-ok\n"));
    }
    // The job's connections and logins of each unit since the last call:
    // one of each on a unit the job touched. A unit restarted has two: the
    // patch (or the restart that moves a unit to its role's address) runs
    // in the session the survey opened, and the restart ends that
    // connection, so what is read after it needs the one session more.
    void expect_one_session_each(const char* job, const std::vector<size_t>& touched, bool restarted = false)
    {
        SCOPED_TRACE(job);
        for (size_t i = 0; i < UNITS; ++i) {
            const bool twice = restarted && (kind_of(i) == found::behind || kind_of(i) == found::swapped);
            const size_t t = std::find(touched.begin(), touched.end(), i) == touched.end() ? 0u
                             : twice                                                     ? 2u
                                                                                         : 1u;
            const size_t conns = devices[i].rec.conn_count(), logins = devices[i].dev.snapshot().login_fields.size();
            // A unit that moved may also show one connection that carried
            // no frame at all, made as it came up at its new address (seen
            // on a loaded machine); every connection with a frame counts.
            const size_t empty = twice && kind_of(i) == found::swapped ? empty_connections(i) : 0;
            EXPECT_LE(empty, 1u) << role_of(i);
            EXPECT_EQ(conns - conns_seen[i] - empty, t) << role_of(i);
            EXPECT_EQ(logins - logins_seen[i], t) << role_of(i);
            conns_seen[i] = conns;
            logins_seen[i] = logins;
        }
    }
    // Connections of unit i since the last call that received no frame.
    size_t empty_connections(size_t i)
    {
        const std::vector<sim::conn_record> all = devices[i].rec.conns();
        return static_cast<size_t>(std::count_if(all.begin() + static_cast<std::ptrdiff_t>(conns_seen[i]), all.end(),
                                                 [](const sim::conn_record& c) { return c.frames.empty(); }));
    }
    device_config image_of(sim::device& d)
    {
        const sim::device_state s = d.snapshot();
        device_config c;
        std::copy(s.image.begin(), s.image.end(), c.raw.begin());
        return c;
    }

    // The records of the runs so far whose name has `kind` (e.g.
    // "-commission.json"), read.
    std::vector<json_value> records(const std::string& kind) const
    {
        std::vector<json_value> out;
        for (const auto& e : fs::directory_iterator(site / "records")) {
            const std::string name = e.path().filename().string();
            if (name.size() < kind.size() || name.compare(name.size() - kind.size(), kind.size(), kind) != 0)
                continue;
            json_value v;
            std::string why;
            size_t line = 0;
            EXPECT_TRUE(json_parse(testsupport::read_file(e.path()), &v, &why, &line)) << why;
            out.push_back(std::move(v));
            paths.push_back(path_utf8(e.path()));
        }
        return out;
    }

    testsupport::temp_dir dir;
    const fs::path site = dir.path() / "site";
    std::string plan_text;
    std::vector<std::string> home; // per unit the address it answered at first: role i's is home[i]
    std::vector<size_t> role_units; // per role in plan order, the unit at its address (SIZE_MAX: none)
    mutable std::vector<std::string> paths; // of the records read
    sim::fleet devices;
    sim::disc_responder responder;
    std::string password;
    size_t conns_seen[UNITS] = {}, logins_seen[UNITS] = {};
};

inline std::vector<size_t> all_units()
{
    std::vector<size_t> v;
    for (size_t i = 0; i < UNITS; ++i)
        v.push_back(i);
    return v;
}

// The run's own members: its plan, program, host, times and counts.
void expect_run_members(const SiteInNamespace& s, const json_value& doc, bool dry_run,
                        std::initializer_list<std::pair<const char*, const char*>> counts);
// What the commission run's record says of each role, field by field.
void expect_commission_roles(SiteInNamespace& s, const json_value& doc);
// The dry run's record (the survey with the search behind it).
void expect_dry_run_record(SiteInNamespace& s);

} // namespace clitest::site_ns
