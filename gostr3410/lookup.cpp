// The baseline form of the constant-time table read and the choice of form.
#include "lookup.h"

#include <atomic>

#include "lookup_scan.h"
#include "sultra_cpu.h"

namespace {

using u32x4 = std::uint32_t __attribute__((vector_size(16)));

ec_lookup_form best() noexcept {
    const sultra_cpu_features f = sultra_cpu_detect();
    if (f.avx512) return ec_lookup_form::avx512;
    if (f.avx2) return ec_lookup_form::avx2;
    return ec_lookup_form::baseline;
}

// The form in use, chosen on first use and not at load (loading the
// library runs nothing of its own): 0 not chosen yet, else the form + 1.
std::atomic<int> lookup_code{0};

[[gnu::noinline]] int choose_lookup_code() noexcept {
    int expected = 0;
    lookup_code.compare_exchange_strong(expected, static_cast<int>(best()) + 1, std::memory_order_relaxed);
    return lookup_code.load(std::memory_order_relaxed);
}

ec_lookup_form current() noexcept {
    int code = lookup_code.load(std::memory_order_relaxed);
    if (code == 0) [[unlikely]]
        code = choose_lookup_code();
    return static_cast<ec_lookup_form>(code - 1);
}

}  // namespace

void ec_table_lookup(const void* table, std::size_t stride, int count, std::uint32_t index,
                     EC_Affine* out) noexcept {
#if defined(__x86_64__)
    switch (current()) {
        case ec_lookup_form::avx512:
            ec_table_lookup_avx512(table, stride, count, index, out);
            return;
        case ec_lookup_form::avx2:
            ec_table_lookup_avx2(table, stride, count, index, out);
            return;
        case ec_lookup_form::baseline:
            break;
    }
#endif
    ec_lookup::scan<u32x4>(static_cast<const unsigned char*>(table), stride, count, index, out);
}

bool ec_table_lookup_available(ec_lookup_form form) noexcept {
    return static_cast<int>(form) <= static_cast<int>(best());
}

ec_lookup_form ec_table_lookup_force(ec_lookup_form form) noexcept {
    const ec_lookup_form before = current();
    if (ec_table_lookup_available(form)) lookup_code.store(static_cast<int>(form) + 1, std::memory_order_relaxed);
    return before;
}
