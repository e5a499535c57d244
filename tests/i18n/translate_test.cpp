// The display-time lookup: exact texts, texts made from formats, runs of
// Chinese inside other text, and the choice of the language.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/translate.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/i18n/window_texts.h"
#include "tests/system_support.h"

namespace i18ntest {
namespace {

// Each case is translated under the English catalogue of rovd_route. Afterwards the language goes
// back to zh, which makes the same input show unchanged and leaves later tests in Chinese.
TEST(Translate, ShownTextsInEnglish)
{
    ui::ensure_application();
    use_language("en", "rovd_route");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"读取OK", "Read OK"},
        {"保存<到文件>", "Save <to file>"},
        {"网口扩展模块<3>掩码", "Ethernet expansion module <3> netmask"}, // an exact entry wins over its shape
        {"当前设备名称 <rovd-sim>", "Current device name <rovd-sim>"},
        {"当前设备名称 <车间一号>", "Current device name <车间一号>"},       // a device's name is kept as it is
        {"当前设备名称 <>", "Current device name <>"},
        {"更新失败: 2/3", "Update failed: 2/3"},
        {"导入有12个错误,参考</tmp/a b/rtu.txt>", "Import found 12 errors, see </tmp/a b/rtu.txt>"},
        {"LAN 服务器连接过多, 已拒绝 17", "LAN server: too many connections, refused 17"},
        {"电脑将会给eth0分配地址段<192.168.1.0>的IP地址\r\n如果eth0已经和PLC组态这样会造成eth0和PLC通讯失败!!!",
         "The computer will give eth0 an IP address in the range <192.168.1.0>\r\nIf eth0 is already configured with "
         "a PLC, eth0 will fail to communicate with the PLC!!!"},
        {"删除 RK5XXX 端口", "Delete RK5XXX Port"}, // run by run
        {"删除RK5XXX端口", "Delete RK5XXX Port"},
        {"成功\r\n更新失败: 1/2\r\n", "Done\r\nUpdate failed: 1/2\r\n"}, // a status log line by line
        {"RK5XXX 127.0.0.2 成功", "RK5XXX 127.0.0.2 Done"},
        {"Connect OK", "Connect OK"},
        {"未知的文字", "未知的文字"}, // no entry: shown as it is
        {"", ""},
    };
    // The input is streamed into the failure message, so a failing row names its Chinese text.
    for (const auto& c : cases)
        EXPECT_EQ(ui::tr_text(std::string_view(c.in)).toStdString(), c.out) << c.in;
    use_language("zh", "rovd_route");
    EXPECT_EQ(ui::tr_text(std::string_view("读取OK")).toStdString(), "读取OK");
}

TEST(Translate, LanguageWithoutCatalogueStaysChinese)
{
    ui::ensure_application();
    // set_language reports false for a language that has no catalogue, and the test expects the
    // language to stay zh with texts shown as the code holds them.
    EXPECT_FALSE(ui::set_language("de", "rovd_route", ROVD_TRANSLATIONS_DIR));
    EXPECT_EQ(ui::language(), "zh");
    EXPECT_EQ(ui::tr_text(std::string_view("读取OK")).toStdString(), "读取OK");
}

class scoped_env {
public:
    // The variable's old value is saved before it is overwritten, so the destructor can put it
    // back. name_ stores only the pointer, so the name must outlive the object; here it is a
    // string literal.
    scoped_env(const char* name, const char* value) : name_(name)
    {
        if (const char* v = std::getenv(name))
            old_ = v;
        testsupport::set_environment(name, value);
    }
    // When the variable had no value before, nullptr is passed on restore.
    ~scoped_env() { testsupport::set_environment(name_, old_ ? old_->c_str() : nullptr); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The expectations give the order of choice. A --lang value beats the locale. A non-empty LC_ALL
// beats LC_MESSAGES, which beats LANG, while an empty LC_ALL is passed over. An unset locale, C or
// POSIX gives zh. The part before "_" is lower-cased, so "EN" gives "en", and "de" is kept even
// without a catalogue.
TEST(Translate, LanguageFromOptionAndLocale)
{
    const struct {
        std::vector<const char*> argv;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* want;
    } cases[] = {
        {{"p"}, nullptr, nullptr, nullptr, "zh"},
        {{"p"}, nullptr, nullptr, "en_US.UTF-8", "en"},
        {{"p"}, nullptr, nullptr, "zh_CN.UTF-8", "zh"},
        {{"p"}, nullptr, nullptr, "C.UTF-8", "zh"},
        {{"p"}, nullptr, nullptr, "POSIX", "zh"},
        {{"p"}, nullptr, "en_GB", "zh_CN.UTF-8", "en"},
        {{"p"}, "zh_TW.UTF-8", "en_GB", "en_US", "zh"},
        {{"p"}, "", "en_GB", "zh_CN", "en"},
        {{"p"}, nullptr, nullptr, "de_DE.UTF-8", "de"},
        {{"p", "--lang", "en"}, "zh_CN.UTF-8", nullptr, nullptr, "en"},
        {{"p", "--lang=zh"}, nullptr, nullptr, "en_US.UTF-8", "zh"},
        {{"p", "--lang"}, nullptr, nullptr, "en_US.UTF-8", "en"}, // no value: the locale decides
        {{"p", "x", "--lang", "EN"}, nullptr, nullptr, nullptr, "en"},
    };
    for (const auto& c : cases) {
        // All three variables are set for each case, nullptr included, and are restored when the
        // iteration ends, so no case's locale leaks into the next.
        scoped_env a("LC_ALL", c.lc_all), m("LC_MESSAGES", c.lc_messages), l("LANG", c.lang);
        EXPECT_EQ(ui::language_from(static_cast<int>(c.argv.size()), c.argv.data()), c.want)
            << (c.lang ? c.lang : "-") << " argc " << c.argv.size();
    }
}

} // namespace
} // namespace i18ntest
