#include "gost28147.h"

#include "sultra_checks.h"

namespace {

constexpr GOST_28147_Params make_default_params() noexcept {
    GOST_28147_Params params{};
    params.tag = GOST_28147_PARAMS_TAG;
    params.flag = 1;
    GOST_28147_expand(GOST_28147_pack(GOST_28147_TEST_SBOX).bytes, params.tables);
    return params;
}

}  // namespace

constinit const sultra_builtin<GOST_28147_Params> GOST_28147_builtin_params = {
    {sizeof(GOST_28147_Params), SULTRA_BLOCK_BUILTIN}, make_default_params()};

sultra_status GOST_28147_params_clear(GOST_28147_Params* ctx) noexcept {
    const sultra_status status = sultra_clear_check(ctx, GOST_28147_PARAMS_TAG);
    if (status != STATUS_OK) return status;
    // The boxes are not secret; the next init overwrites them.
    ctx->tag = GOST_28147_PARAMS_TAG;
    ctx->flag = 0;
    return STATUS_OK;
}

sultra_status GOST_28147_params_init(GOST_28147_Params* ctx, const std::uint8_t* packed) noexcept {
    const sultra_status status =
        sultra_init_begin(ctx, packed != nullptr, GOST_28147_PARAMS_TAG, ~0u, GOST_28147_params_clear);
    if (status != STATUS_OK) return status;
    GOST_28147_expand(packed, ctx->tables);
    ctx->flag = 1;
    return STATUS_OK;
}
