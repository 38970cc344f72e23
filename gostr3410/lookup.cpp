// The baseline form of the constant-time table read and the choice of form.
#include "lookup.h"

#include <atomic>

#include "lookup_scan.h"
#include "sultra_cpu.h"

namespace {

using u32x4 = std::uint32_t __attribute__((vector_size(16)));

// 0 not chosen yet, 1 baseline, 2 AVX2; chosen on first use, not at load.
std::atomic<int> lookup_code{0};

[[gnu::noinline]] int choose_lookup_code() noexcept {
    int expected = 0;
    lookup_code.compare_exchange_strong(expected, sultra_cpu_detect().avx2 ? 2 : 1, std::memory_order_relaxed);
    return lookup_code.load(std::memory_order_relaxed);
}

}  // namespace

void ec_table_lookup(const void* table, std::size_t stride, int count, std::uint32_t index,
                     EC_Affine* out) noexcept {
    int code = lookup_code.load(std::memory_order_relaxed);
    if (code == 0) [[unlikely]]
        code = choose_lookup_code();
#if defined(__x86_64__)
    if (code == 2) {
        ec_table_lookup_avx2(table, stride, count, index, out);
        return;
    }
#endif
    ec_lookup::scan<u32x4>(static_cast<const unsigned char*>(table), stride, count, index, out);
}

bool ec_table_lookup_fast_path(bool enable) noexcept {
    int code = lookup_code.load(std::memory_order_relaxed);
    if (code == 0) code = choose_lookup_code();
    lookup_code.store(enable && sultra_cpu_detect().avx2 ? 2 : 1, std::memory_order_relaxed);
    return code == 2;
}
