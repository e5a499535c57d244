// `rovd site`: a site's plan (a folder under version control with one CSV
// file in the `apply` targets format and a few columns of its own), the
// survey of what is found against it and the commissioning that brings
// every role to it. The per-role result holds everything a record of the
// run needs: the plan row, the unit, each step with its status and time.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_device.h"
#include "cli/cli_diff.h"
#include "config/device_config.h"
#include "link/discovery.h"

// The plan's own columns; every other column but `address` is a field.
inline constexpr const char* SITE_COLUMNS[] = {"role", "mac", "template", "firmware", "patch", "iocheck"};
inline constexpr const char* SITE_DEFAULT_TEMPLATE = "template.dev";
inline constexpr const char* SITE_PLAN_FILE = "plan.csv";
inline constexpr size_t SITE_MAX_TEMPLATES = 64;
inline constexpr size_t SITE_SIDE_FILE_MAX_BYTES = size_t{1} << 20;

struct site_role {
    size_t line = 0; // in the plan file, 1-based
    std::string role;
    std::string address;
    uint32_t ipv4 = 0;
    std::optional<mac_address> mac;
    std::string template_name;   // as written in the plan
    std::string firmware;        // wanted version text; empty: any
    std::string patch_folder;    // UTF-8, resolved; empty: no patch
    std::string patch_list;      // its name inside patch_folder
    std::string patch_script;    // the list file's text
    std::string iocheck;         // resolved path of the loopback check plan; empty: none
    std::string iocheck_text;    // its text, checked as a plan
    device_config target;        // the template with the row's values
};

struct site_plan {
    std::filesystem::path file;   // the CSV file, resolved
    std::filesystem::path folder; // its folder, resolved
    std::vector<site_role> roles;
};

// One refusal of a plan: where, and why.
struct plan_problem {
    size_t line = 0;     // 0: the file as a whole
    std::string column;  // empty: the row as a whole
    std::string text;
};
std::string plan_problem_text(const plan_problem& p);

// Reads and checks the plan named by `operand` (its CSV file, or a folder
// holding plan.csv). Every path of a cell is resolved on the file system,
// links followed, and must lie inside the plan folder. false with every
// problem found (not only the first) when the plan is not sound.
bool load_site_plan(const std::string& operand, field_reading reading, site_plan* out,
                    std::vector<plan_problem>* problems);

// What a survey found for a role (or an unplanned device).
enum class site_verdict {
    as_planned,
    settings_differ,
    firmware_differs,
    missing,
    replaced,
    blank,
    moved,
    login_refused,
    unreadable, // it answers, but a read failed otherwise
    not_in_plan,
};
const char* site_verdict_text(site_verdict v);
enum class step_state;
const char* site_step_state_text(step_state s);

enum class step_state { done, failed, skipped, not_started };
struct site_step {
    std::string name;   // "firmware", "version", "settings", "loopback check"
    step_state state = step_state::not_started;
    std::string status; // the device's or the step's last status text
    double seconds = 0;
    std::string at;     // when it began, UTC (ISO 8601 to the millisecond); empty: it never began
};

// One loopback channel's verdict, once the check ran.
struct loopback_channel {
    std::string channel;
    std::string verdict;
};

// Where the loopback check's report (the one `rovd iocheck --report`
// writes) lies, relative to the plan folder so the folder can be handed
// over whole; empty: not written.
struct loopback_report {
    std::string csv, pdf;
};

struct role_result {
    const site_role* plan = nullptr; // null for an unplanned device
    std::string address;             // where the unit answered (or the role's address)
    std::string mac;                 // empty: not known
    std::string device_type;
    std::string firmware_before, firmware_after;
    std::string crc_before, crc_after;
    std::vector<field_change> changes; // device -> plan
    site_verdict verdict = site_verdict::missing;
    std::string status;                // the text that says why, for a verdict that is not as planned
    std::vector<site_step> steps;
    std::vector<loopback_channel> loopback;
    loopback_report report;
    bool completed = false;            // every step needed was done and verified
    bool stopped = false;              // a stop came before its work ended
    size_t found_index = SIZE_MAX;     // the unit in site_survey::found, when one answered
};

// What one address answered with.
struct site_found {
    std::string address;
    uint32_t ipv4 = 0;
    std::string mac;       // empty: not known
    bool from_search = false;
    bool answered = false;
    bool login_refused = false;
    bool image_ok = false;
    bool version_ok = false;
    device_config image;
    std::string version;
    std::string status;    // the failure's text, or the read's
};

// More devices than this are not kept connected from the survey to the
// commissioning (each would hold a descriptor): they connect again.
inline constexpr size_t SITE_MAX_KEPT_SESSIONS = 256;

struct site_survey {
    std::vector<site_found> found;   // one per address read
    // The session each was read in, kept open for the commissioning's
    // steps when asked (null otherwise): one connection and one login per
    // device for the whole job.
    std::vector<std::unique_ptr<cli_session>> sessions;
    std::vector<role_result> roles;  // in plan order
    std::vector<role_result> unplanned;
};

// Reads every address of the plan (and, with --search, every device that
// answers one) up to `jobs` at once and gives each role its verdict.
int survey_site(const site_plan& plan, const cli_args& a, cli_io& io, size_t jobs, password_source& pw,
                bool keep_sessions, site_survey* out);
// The verdicts from what was found (no device is touched).
void judge_site(const site_plan& plan, site_survey* s);
// The CRC-16/MODBUS of an image as a CRC tool prints it.
std::string image_crc_text(const device_config& image);

// Printing: one line per role, or JSON.
void print_site_table(const site_survey& s, bool with_steps, cli_io& io);
void print_site_json(const site_survey& s, bool ok, cli_io& io);

// Reading one unit in its session; whether an image is the factory's.
void read_site_unit(cli_session& s, site_found* f);
bool factory_settings(const device_config& image);

// One role brought to its plan on the unit of r (its address, its verdict
// and firmware as found): the steps of `commission`. `kept` is the session
// the unit was read in (null: none). The loopback check's report goes into
// the plan folder's records/.
void commission_role(role_result& r, cli_session* kept, password_source& pw, const std::atomic<bool>& stop,
                     bool dry_run, const std::filesystem::path& plan_folder);

// The plan's file with the `mac` cell of the role's row replaced by `mac`,
// every other byte as it was, through a temporary file and a rename. false
// with *why when the file changed since it was read or has no mac column.
bool update_plan_mac(const site_plan& plan, const site_role& role, const std::string& mac, std::string* why);

int run_site(const cli_args& a, cli_io& io);
int run_site_replace(const site_plan& plan, const std::string& role, const cli_args& a, cli_io& io);
int run_site_commission(const site_plan& plan, const cli_args& a, cli_io& io, size_t jobs);
