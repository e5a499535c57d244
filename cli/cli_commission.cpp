/*
 * Carries one device through the two halves of commissioning: commission_compare reads the
 * device's image and records field changes, and commission_write acts only on a compared result,
 * writing, reading back and checking the bytes. Each step's status texts go onto messages, and the
 * last one becomes status. fail adds one text of its own. run_jobs spreads indexed work over
 * threads that share one atomic counter.
 */
#include "cli/cli_commission.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/text/text.h"

namespace {

void fail(commission_result* r, std::string text)
{
    // The copy goes onto messages before the text is moved into status, so this order keeps
    // messages from getting a moved-from string.
    r->messages.push_back(text);
    r->status = std::move(text);
    r->outcome = commission_outcome::failed;
}

void take(commission_result* r, const std::vector<std::string>& statuses)
{
    r->messages.insert(r->messages.end(), statuses.begin(), statuses.end());
    // An empty list leaves the earlier status as it was.
    if (!statuses.empty())
        r->status = statuses.back();
}

} // namespace

std::string verify_failure_text(const device_config& written, const device_config& read_back)
{
    size_t first = 0, count = 0;
    for (size_t i = 0; i < DEVICE_CONFIG_SIZE; ++i)
        if (written.raw[i] != read_back.raw[i] && count++ == 0)
            first = i;
    return c_format("the device does not hold the image written: %zu bytes differ, the first at offset %zu", count,
                    first);
}

void commission_compare(cli_session& s, const device_config& target, commission_result* r)
{
    const device_image_read before = read_device_image(s);
    take(r, before.statuses);
    if (!before.ok) {
        r->outcome = commission_outcome::failed;
        return;
    }
    r->changes = field_changes(before.image, target);
    r->outcome = before.image.raw == target.raw ? commission_outcome::unchanged : commission_outcome::compared;
}

void commission_write(cli_session& s, const device_config& target, commission_result* r)
{
    // Failed, unchanged and written results pass through untouched, so a device already holding
    // the image is never written.
    if (r->outcome != commission_outcome::compared)
        return;
    const device_image_write w = write_device_image(s, target);
    take(r, w.statuses);
    if (!w.ok) {
        r->outcome = commission_outcome::failed;
        return;
    }
    // The reply says the device took the bytes; only reading them back says
    // it holds them.
    const device_image_read after = read_device_image(s);
    if (!after.ok) {
        // The read-back's texts are added only when it fails; a good read-back adds none.
        take(r, after.statuses);
        r->outcome = commission_outcome::failed;
        return;
    }
    if (after.image.raw != target.raw) {
        fail(r, verify_failure_text(target, after.image));
        // The write itself was reported as taken; only the verification failed.
        r->unverified = true;
        return;
    }
    r->outcome = commission_outcome::written;
}

void run_jobs(size_t jobs, size_t count, const std::function<void(size_t)>& fn)
{
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // Each index is taken once from the shared atomic counter, so no two workers run the same
        // i.
        for (size_t i = next++; i < count; i = next++)
            fn(i);
    };
    // jobs 0 counts as 1, and there are never more workers than items. For example, jobs 8 and
    // count 3 give n 3: two threads plus the caller. Count 0 gives n 0: no thread starts, and the
    // caller's loop ends at once.
    const size_t n = std::min(std::max<size_t>(jobs, 1), count);
    std::vector<std::thread> threads;
    for (size_t t = 1; t < n; ++t)
        threads.emplace_back(worker);
    // The calling thread is one of the n workers.
    worker();
    for (std::thread& t : threads)
        t.join();
}
