// Setting one field of a settings image by its name and a text, as
// rovd set does: any field, any text (and now and then any name). A
// refusal names the field and changes no byte; an accepted text changes
// only the field's own bytes, the page's rule agrees with the verdict, and
// what the field then shows is taken again and stores the same bytes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/device_config.h"
#include "config/image_fields.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    const std::vector<image_field>& fields = image_fields();
    const uint8_t mode = in.u8();
    const image_field& f = fields[in.u16() % fields.size()];
    // The image's bytes: a pattern from the input, so a field starts from
    // some value other than zero.
    // Made once per process: a byte loop over the image in every run is
    // most of a run's time under coverage instrumentation.
    static const std::vector<device_config> patterns = [] {
        std::vector<device_config> p(256);
        for (size_t fill = 0; fill < p.size(); ++fill)
            for (size_t i = 0; i < p[fill].raw.size(); ++i)
                p[fill].raw[i] = static_cast<uint8_t>(fill * (i + 1));
        return p;
    }();
    device_config cfg = patterns[in.u8()];
    const device_config before = cfg;

    std::string name = f.name;
    if (mode & 1)
        name = std::string(in.take(in.u8()));
    const std::string text(in.rest());
    const field_set_result r = set_image_field(cfg, name, text);
    const image_field* named = find_image_field(name);
    if (!named) {
        FUZZ_CHECK(!r.ok, "a name that is no field was taken");
        FUZZ_CHECK(cfg == before, "a refused name changed the image");
        return 0;
    }
    FUZZ_CHECK(r.message.empty() || r.message.rfind(named->name + ": ", 0) == 0, "a message that names no field");
    const field_verdict v = field_accept(named->rule, text);
    FUZZ_CHECK(v.ok == r.ok, "the command line and the page's rule disagree");
    if (!r.ok) {
        FUZZ_CHECK(!r.message.empty(), "a refusal without a reason");
        FUZZ_CHECK(cfg == before, "a refused text changed the image");
        return 0;
    }
    const size_t begin = named->offset, end = named->offset + std::max<size_t>(named->rule.width, 1);
    FUZZ_CHECK(std::memcmp(cfg.data(), before.data(), begin) == 0 &&
                   std::memcmp(cfg.data() + end, before.data() + end, cfg.raw.size() - end) == 0,
               "a byte outside the field changed");

    const std::string shown = field_show(named->rule, cfg.data() + named->offset);
    device_config again = cfg;
    const field_set_result r2 = set_image_field(again, name, shown);
    FUZZ_CHECK(r2.ok, "what a field shows is refused when set again");
    FUZZ_CHECK(again == cfg, "what a field shows stores other bytes when set again");
    FUZZ_CHECK(field_show(named->rule, again.data() + named->offset) == shown, "the shown text changed");
    return 0;
}
