// The record of a `rovd site commission` or `replace` run: one JSON
// document in the plan folder's records/ that says, per role, what the unit
// held before and after and what each step did, and for the run where and
// when it ran. It carries digests over its own content so that
// `rovd site verify` can tell which entry was changed since.
//
// The canonical form a digest is taken over is the value serialized by
// json_compact (members in the order the record writes them, no blanks,
// strings as json_quote writes them, numbers as their text). Each entry,
// that is each top-level member but the lists (`roles`, `unplanned`),
// `digests` and `digest`, and each element of a list, has the SHA-256 of
// its canonical form in `digests` (`digests.roles[i]` for a role,
// `digests.unplanned[i]` for an unplanned device). `digest` is the SHA-256
// of the canonical form of the whole document without its `digest` member.
// Anyone can recompute these: they show that a file was changed, not by
// whom. What the devices themselves hold is what an edit cannot change.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "cli/cli_site.h"
#include "cli/cli_site_record_json.h"
#include "platform/pdf/pdf_lines.h"

inline constexpr const char* SITE_RECORD_FOLDER = "records";
inline constexpr const char* SITE_RECORD_FORMAT = "rovd site record 1";
// The top-level members whose elements are entries of their own: each has
// its own digest and its own line in the file.
inline constexpr const char* SITE_RECORD_LISTS[] = {"roles", "unplanned"};
bool site_record_list(std::string_view member);

// One run: made when it starts, written when it ends.
class site_record_run {
public:
    site_record_run(const site_plan& plan, const char* kind, bool dry_run);
    // Builds the record of what `s` holds and writes it under a name of its
    // own; tells the path on io.err. The path, or empty when it could not be
    // written (said on io.err too).
    std::string write(const site_survey& s, bool interrupted, cli_io& io) const;
    json_value document(const site_survey& s, bool interrupted, std::time_t ended) const;

private:
    const site_plan& plan_;
    const char* kind_;
    bool dry_run_;
    std::time_t started_;
};

// One role's outcome as the record names it.
std::string site_role_outcome(const role_result& r, bool dry_run);

// The digest members of a document whose other members are all there:
// `digests` and `digest` (re)made.
void seal_site_record(json_value* doc);
// The file's text: one line per top-level member, one per role.
std::string site_record_text(const json_value& doc);

// The UTC time as 2026-01-31T12:00:00Z.
std::string utc_text(std::time_t t);
// The UTC time now to the millisecond: 2026-01-31T12:00:00.250Z.
std::string utc_now_text();

// The record's PDF: its lines, and the file (false when it could not be
// drawn or this build has no PDF).
std::vector<pdf_line> site_record_pdf_lines(const json_value& doc);
bool write_site_record_pdf(const std::filesystem::path& file, const json_value& doc);

int run_site_verify(const cli_args& a, cli_io& io);
