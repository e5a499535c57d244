// Data folders by rule, the file-name sanitiser and path containment.
#include "platform/files/files.h"
#include "platform/files/files_os.h"

#include <mutex>

namespace {

std::mutex g_mutex;
// This name is used when set_program_name gets an empty name. It is copied under the lock in
// data_folder_for.
std::string g_program_name = "rovd_route"; // guarded by g_mutex

constexpr const char* DATA_FOLDER_NAME = "dezavidadeze";

// A lexically normal, absolute path without a trailing empty element.
fs::path normal_absolute(const fs::path& p)
{
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec)
        a = p;
    // When absolute fails, the path is normalised as given. Dropping the empty last element makes
    // "/a/b/" compare like "/a/b" in path_within.
    a = a.lexically_normal();
    if (!a.empty() && a.filename().empty())
        a = a.parent_path();
    return a;
}

} // namespace

fs::path data_folder_for(const fs::path& program_dir)
{
    // The folder beside the program is skipped when the program folder is empty or is an installed
    // program folder. After that comes the user data home with the program name, then an empty
    // path.
    fs::path beside = program_dir.empty() || os_installed_program_folder(normal_absolute(program_dir))
                          ? fs::path()
                          : program_dir / DATA_FOLDER_NAME;
    if (!beside.empty() && os_usable_folder(beside))
        return beside;
    fs::path home = os_user_data_home();
    std::string name;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        name = g_program_name;
    }
    fs::path fallback = home.empty() ? fs::path() : home / name / DATA_FOLDER_NAME;
    if (os_usable_folder(fallback))
        return fallback;
    return {};
}

fs::path data_folder()
{
    return data_folder_for(program_folder());
}

fs::path data_folder_at(const fs::path& folder)
{
    return os_usable_folder(folder) ? folder : fs::path();
}

void set_program_name(std::string_view name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_program_name = name.empty() ? "rovd_route" : sanitize_file_component(name);
}

std::string sanitize_file_component(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        // Separators, control characters, DEL and the platform's reserved characters each become
        // '_': "a/b\tc" gives "a_b_c".
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F || os_reserved_name_char(u))
            c = '_';
    }
    // This keeps the result from naming the current or parent folder.
    if (out.empty() || out == "." || out == "..")
        return "_";
    if (os_reserved_name(out))
        os_make_name_harmless(&out);
    return out;
}

fs::path utf8_path(std::string_view utf8)
{
    // The bytes are taken as UTF-8 through u8string, not in the locale's narrow encoding.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_utf8(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

bool path_within(const fs::path& root, const fs::path& p)
{
    fs::path r = normal_absolute(root);
    fs::path q = normal_absolute(p);
    auto ri = r.begin();
    auto qi = q.begin();
    // The paths are compared element by element, without following links. The result is true only
    // when p goes on past root: with root "/a", "/a/b" is within, while "/ab" and "/a" are not.
    for (; ri != r.end(); ++ri, ++qi) {
        if (qi == q.end() || *ri != *qi)
            return false;
    }
    return qi != q.end();
}
