// rovd(1), written from the command table at build time: each command's
// usage, summary and help as `rovd help` shows them, so the manual cannot
// name a command, an option or a value that the program does not take. The
// prose that belongs to no one command (what rovd is, the options every
// command shares, the environment, the exit status, the files, examples)
// is fixed text around them.
#include <ostream>
#include <string>
#include <string_view>

#include "cli/cli_commands.h"
#include "cli/cli_text.h"
#include "platform/text/text.h"

#ifndef ROVD_VERSION
#error "ROVD_VERSION comes from the project version (CMakeLists.txt)"
#endif
#ifndef ROVD_RELEASE_DATE
#error "ROVD_RELEASE_DATE comes from the project's release date (CMakeLists.txt)"
#endif

namespace {

constexpr const char* MAN_HEAD = R"(.SH NAME
rovd \- the settings of the network I/O devices from the command line
.SH SYNOPSIS
.B rovd
\fIcommand\fR [\fIoperands\fR] [\fIoptions\fR]
.br
.B rovd help
[\fIcommand\fR|\fBfields\fR]
.br
.B rovd \-\-version
.SH DESCRIPTION
.B rovd
works on the same 6618\-byte settings images as the configuration tool
.BR rovd_route (1),
by field name and without a window: for scripts, for reviewing a change before it is written, and for
setting up many devices at once. It writes the same files under the same names as the tool and reports a
device's answers with the tool's own status texts.
.PP
A \fISOURCE\fR is a \fI.dev\fR settings file, a GSDML or ESI file written by the tool (its settings backup
block is read as the tool's XML import reads it), or the IPv4 address of a device (read from the device on
its command port 65333).
.SH COMMANDS
)";

constexpr const char* MAN_TAIL = R"(.SH OPTIONS
.TP
.B \-\-json
Output that a script can parse. Where it carries a status text, the text is in the run's language and
\fBstatus_code\fR beside it is the same in every language.
.TP
\fB\-\-password\-file\fR \fIFILE\fR
The device password is the first line of \fIFILE\fR. A file that its group or others may read or
write is refused (\fBchmod 600\fR \fIFILE\fR) when the command starts, before any device is contacted,
as \fBssh\fR(1) refuses such a key. A password is never taken from the command line.
.TP
.B \-\-as\-page
For \fBset\fR and \fBapply\fR: read the values as the settings page's cells do (a number keeps its low
bits, a text is cut to its field, what follows a MAC or the sixteenth filter entry is not read); what
is stored otherwise than written is told on standard error.
.TP
.B \-\-dry\-run
Compare only; write nothing.
.TP
.B \-\-yes
Go on without asking.
.TP
\fB\-\-jobs\fR \fIN\fR
Devices handled at once.
.TP
\fB\-\-new\-password\-file\fR \fIFILE\fR
The new password of \fBpasswd\fR is the first line of \fIFILE\fR, refused as for \fB\-\-password\-file\fR
when others may read it.
.TP
\fB\-\-lang\fR \fIen\fR|\fIzh\fR
The language of the messages. Results (values, JSON, files) are the same in every language.
.TP
.BR \-h ", " \-\-help
The help of a command.
.SH ENVIRONMENT
.TP
.B ROVD_PASSWORD
The device password when \fB\-\-password\-file\fR is not given. Without either, a password is asked for
on the terminal without echo.
.TP
.BR LC_ALL ", " LC_MESSAGES ", " LANG
The first that is set chooses the language when \fB\-\-lang\fR is not given: a value beginning with "zh"
gives Chinese, anything else (\fBC\fR, \fBPOSIX\fR and none set included) English, in which \fBrovd\fR
writes its help and its own messages.
.TP
.B SOURCE_DATE_EPOCH
The generation time of exported files (reproducible names and time codes).
.TP
.B ROVD_SCHEMA_DIR
Where \fBcheck\fR and \fBexport\fR find the ESI and GSDML schemas (the folders \fIesi\fR and \fIgsdml\fR); set,
no other place is looked at.
.SH EXIT STATUS
0 success, 1 a difference, a failed check or a failed device, 2 a usage or input error. Results go to
standard output, messages to standard error.
.SH FILES
.TP
.I /usr/share/rovd/schemas
The ESI and GSDML schemas (folders \fIesi\fR and \fIgsdml\fR) that \fBcheck\fR and \fBexport\fR
validate with when \fBROVD_SCHEMA_DIR\fR is not set.
.TP
.I /usr/share/rovd/translations
The catalogues of the messages' languages.
.SH EXAMPLES
.nf
rovd read 127.0.0.2 \-o unit.dev
rovd set unit.dev basic.device_name=line\-4 \-o line4.dev
rovd diff unit.dev line4.dev
rovd write 127.0.0.2 line4.dev \-\-dry\-run
ROVD_PASSWORD=... rovd apply line4.dev targets.csv \-\-jobs 8 \-\-yes
rovd listen \-\-for 60 \-\-then version
echo ver | rovd console 127.0.0.2
.fi
.SH SEE ALSO
.BR rovd_route (1),
.BR quar_RWQ_monitor (1)
)";

// One character of running text in roff: the escape character and the
// minus sign escaped, anything beyond ASCII by its code point (troff reads
// its input byte by byte), a byte that is not UTF-8 as the replacement.
void put_char(std::string& o, std::string_view s, size_t* i)
{
    uint32_t cp = 0;
    const size_t n = utf8_char_at(s, *i, &cp);
    if (n == 0) {
        o += "\\[uFFFD]";
        ++*i;
        return;
    }
    *i += n;
    if (cp == '\\')
        o += "\\e";
    else if (cp == '-')
        o += "\\-";
    else if (cp >= 0x80)
        o += c_format("\\[u%04X]", static_cast<unsigned>(cp));
    else if (cp >= 0x20 || cp == '\n')
        o += static_cast<char>(cp);
}

// Help text as roff: its line breaks kept as input lines (troff fills
// them), a line that would read as a request made plain, `words` in bold.
std::string roff_text(std::string_view s)
{
    std::string o;
    bool line_start = true, bold = false;
    for (size_t i = 0; i < s.size();) {
        if (line_start && (s[i] == '.' || s[i] == '\''))
            o += "\\&";
        line_start = false;
        if (s[i] == '`') {
            o += bold ? "\\fR" : "\\fB";
            bold = !bold;
            ++i;
            continue;
        }
        line_start = s[i] == '\n';
        if (line_start && bold) { // a quote does not run past its line
            o += "\\fR";
            bold = false;
        }
        put_char(o, s, &i);
    }
    if (bold)
        o += "\\fR";
    if (!o.empty() && o.back() != '\n')
        o += '\n';
    return o;
}

// A usage line as a tag: the words typed as they are in bold, the
// placeholders (upper case: SOURCE, FILE.dev, ADDRESS...) in italics, the
// brackets and bars of the grammar in the regular font.
std::string roff_usage(std::string_view usage)
{
    std::string o;
    for (size_t i = 0; i < usage.size();) {
        const char c = usage[i];
        if (c == ' ' || c == '[' || c == ']' || c == '|') {
            o += c;
            ++i;
            continue;
        }
        size_t end = usage.find_first_of(" []|", i);
        if (end == std::string_view::npos)
            end = usage.size();
        const std::string_view word = usage.substr(i, end - i);
        o += word[0] >= 'A' && word[0] <= 'Z' ? "\\fI" : "\\fB";
        for (size_t k = 0; k < word.size();)
            put_char(o, word, &k);
        o += "\\fR";
        i = end;
    }
    return o;
}

// The first word of a summary in capitals, as the sentence it begins.
std::string sentence(std::string_view summary)
{
    std::string s(summary);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s + ".";
}

// One entry: the usage as the tag (a usage of alternatives, "... | rovd
// ...", one tag line each), the summary, then the help.
void put_entry(std::ostream& out, std::string_view usage, std::string_view summary, std::string_view help)
{
    const std::string_view bar = " | rovd ";
    const char* tag = ".TP\n";
    for (size_t at = 0;;) {
        const size_t next = usage.find(bar, at);
        out << tag << roff_usage(usage.substr(at, next == std::string_view::npos ? usage.npos : next - at)) << "\n";
        if (next == std::string_view::npos)
            break;
        at = next + 3; // the next alternative begins with "rovd"
        tag = ".TQ\n";
    }
    out << roff_text(sentence(summary));
    if (!help.empty())
        out << ".br\n" << roff_text(help);
}

} // namespace

void print_man_page(std::ostream& out)
{
    out << ".TH ROVD 1 \"" << ROVD_RELEASE_DATE << "\" \"rovd " << ROVD_VERSION << "\" \"User Commands\"\n";
    out << MAN_HEAD;
    for (const cli_command& c : file_commands())
        put_entry(out, c.usage, c.summary, c.help);
    for (const cli_builtin& b : builtin_commands())
        put_entry(out, b.usage, b.summary, "");
    out << MAN_TAIL;
}
