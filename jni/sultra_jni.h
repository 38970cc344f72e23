// The frame shared by every native: handles, native blocks with a size
// header, exceptions, and the one helper that hands Java byte arrays to a
// core operation.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "sultra_block.h"
#include "sultra_status.h"
#include "sultra_types.h"
#include "sultra_wipe.h"

// Every native is exported under its JNI short name: the Java method name
// with each underscore written "_1", e.g.
// SULTRA_NATIVE(jint, sultra_1GOST_128147_1ecb_1init)(JNIEnv*, jclass, ...).
#define SULTRA_NATIVE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_com_nuvaro_security_gost_SultraC_##name
// The natives of the provider's engine class, whose names have no underscore.
#define SULTRA_ENGINE_NATIVE(ret, name) \
    extern "C" JNIEXPORT ret JNICALL Java_com_nuvaro_security_gost_provider_NativeEngine_##name

// ---- Handles and native blocks ------------------------------------------

[[nodiscard]] inline jlong sultra_handle(const void* p) noexcept {
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(p));
}

template <class T>
[[nodiscard]] inline T* sultra_pointer(jlong handle) noexcept {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(handle));
}

// Allocates a zero-filled block of `size` bytes behind a small header that
// records the size. Null for a negative size or when the heap is exhausted.
[[nodiscard]] void* sultra_block_alloc(std::int64_t size) noexcept;

// Wipes and releases a block of sultra_block_alloc; null and a built-in
// context do nothing.
void sultra_block_free(void* block) noexcept;

// The recorded size of a block of sultra_block_alloc or of a built-in context.
[[nodiscard]] std::size_t sultra_block_size(const void* block) noexcept;

// The block is one of the library's built-in contexts.
[[nodiscard]] bool sultra_block_builtin(const void* block) noexcept;

// Allocates a block for a native: on failure raises OutOfMemoryError without
// a message and returns 0.
[[nodiscard]] jlong sultra_new_block(JNIEnv* env, std::int64_t size) noexcept;

template <class Context>
[[nodiscard]] inline jlong sultra_new_context(JNIEnv* env) noexcept {
    return sultra_new_block(env, static_cast<std::int64_t>(sizeof(Context)));
}

// ---- Handles of contexts -------------------------------------------------

// A non-zero handle names a block of sultra_block_alloc. The block can hold
// a context of the kind when it is at least the kind's size; a smaller one
// (a fresh block of a smaller kind, a short mem_alloc block) carries no tag
// yet and would otherwise be taken over as fresh memory and written past its
// end. Every native of a kind answers 14 for such a block and writes nothing.
// Handle 0 fits: it reaches the core as null (15) or selects a default.
template <class Kind>
[[nodiscard]] inline bool sultra_block_fits(jlong handle) noexcept {
    return handle == 0 || sultra_block_size(sultra_pointer<const void>(handle)) >= sizeof(Kind);
}

// As sultra_block_fits, for the natives that write into a block that
// carries their kind's tag (the parameters' clear, init and set) and for a
// Random_State, which every draw writes: a built-in context is refused as a
// block too small would be, so the library's own contexts are only read.
template <class Kind>
[[nodiscard]] inline bool sultra_block_writable(jlong handle) noexcept {
    return sultra_block_fits<Kind>(handle) &&
           (handle == 0 || !sultra_block_builtin(sultra_pointer<const void>(handle)));
}

// A parameters context that no init accepts (first word 0, flag 0).
template <class Params>
inline Params sultra_unready_params{};

// The parameters an init hands its core. A parameters block too small for
// its kind, or a random block too small for a Random_State or built in
// (keyed kinds draw from it later), is replaced by a parameters context that the init
// refuses with 15 where it checks its parameters, as for any parameters
// context that is not an initialised one of the required kind.
template <class Params>
[[nodiscard]] inline const Params* sultra_init_params(jlong params, jlong random) noexcept {
    if (!sultra_block_fits<Params>(params) || !sultra_block_writable<Random_State>(random))
        return &sultra_unready_params<Params>;
    return sultra_pointer<const Params>(params);
}

// Raises an exception of the given class (slash-separated name).
void sultra_throw(JNIEnv* env, const char* class_name, const char* message) noexcept;

// ---- Java byte arrays -----------------------------------------------------

enum class sultra_access : std::uint8_t {
    read,          // pinned, released without copy-back
    write,         // pinned, copied back
    read_secret,   // copied into a local that is wiped afterwards, never pinned
    write_secret,  // as read_secret, then copied back into the array
};

// One array argument of a native. `length` is the number of bytes the core
// reads or writes from `offset`: a fixed buffer size or the data length.
struct sultra_array {
    jbyteArray array;
    jint offset;
    jint length;
    sultra_access access;
};

// A fixed-size buffer read from index 0.
[[nodiscard]] constexpr sultra_array sultra_in(jbyteArray a, jint size) noexcept {
    return {a, 0, size, sultra_access::read};
}
// A fixed-size buffer written from index 0.
[[nodiscard]] constexpr sultra_array sultra_out(jbyteArray a, jint size) noexcept {
    return {a, 0, size, sultra_access::write};
}
[[nodiscard]] constexpr sultra_array sultra_secret_in(jbyteArray a, jint size) noexcept {
    return {a, 0, size, sultra_access::read_secret};
}
[[nodiscard]] constexpr sultra_array sultra_secret_out(jbyteArray a, jint size) noexcept {
    return {a, 0, size, sultra_access::write_secret};
}
// A data range: offset and length as the Java side passed them.
[[nodiscard]] constexpr sultra_array sultra_data_in(jbyteArray a, jint offset, jint length) noexcept {
    return {a, offset, length, sultra_access::read};
}
[[nodiscard]] constexpr sultra_array sultra_data_out(jbyteArray a, jint offset, jint length) noexcept {
    return {a, offset, length, sultra_access::write};
}

// Largest secret buffer handed over through a wiped local.
inline constexpr jint SULTRA_SECRET_MAX = 64;

// What the core sees: per array, the pointer (null for a null Java array)
// and the length that was checked.
template <std::size_t N>
struct sultra_pinned {
    std::uint8_t* ptr[N];
    jint length[N];
};

namespace sultra_detail {

struct slot {
    jbyte* elements;  // from GetByteArrayElements, or null
    alignas(16) std::uint8_t secret[SULTRA_SECRET_MAX];
};

// Checks every non-null array's range: offset not negative, length not
// negative, offset + length within the array (no overflow: 64-bit sums),
// and a secret no longer than the local that carries it.
bool ranges_ok(JNIEnv* env, const sultra_array* arrays, std::size_t n) noexcept;

// Pins or copies array i; false if the virtual machine could not pin it.
bool acquire(JNIEnv* env, const sultra_array& a, slot& s, std::uint8_t*& ptr) noexcept;

// Releases array i with its mode; secret locals are copied back if written
// and wiped in every case.
void release(JNIEnv* env, const sultra_array& a, slot& s) noexcept;

}  // namespace sultra_detail

// Hands the arrays to one core call. Checks every range first and returns
// STATUS_BAD_ARGUMENT without calling the core on a violation or a failed
// pin; a null array is not pinned and reaches the core as a null pointer.
// Pins in parameter order, calls `core(pinned)` once, releases in reverse
// order (mode 0 for written arrays, JNI_ABORT for read ones, whatever the
// status) and returns the core's status.
template <std::size_t N, class Core>
[[nodiscard]] sultra_status sultra_call(JNIEnv* env, const sultra_array (&arrays)[N], Core&& core) noexcept {
    if (!sultra_detail::ranges_ok(env, arrays, N)) return STATUS_BAD_ARGUMENT;
    sultra_detail::slot slots[N];
    sultra_pinned<N> pinned{};
    std::size_t acquired = 0;
    bool ok = true;
    for (; acquired < N; ++acquired) {
        pinned.length[acquired] = arrays[acquired].length;
        if (!sultra_detail::acquire(env, arrays[acquired], slots[acquired], pinned.ptr[acquired])) {
            ok = false;
            break;
        }
    }
    const sultra_status status = ok ? core(pinned) : STATUS_BAD_ARGUMENT;
    while (acquired > 0) {
        --acquired;
        sultra_detail::release(env, arrays[acquired], slots[acquired]);
    }
    return status;
}

// A native whose array is filled whole (the random natives): pins it, calls
// `fill(pointer, length)` with the length taken after pinning, writes back.
template <class Fill>
inline void sultra_fill_whole(JNIEnv* env, jbyteArray array, Fill&& fill) noexcept {
    if (array == nullptr) {
        fill(static_cast<std::uint8_t*>(nullptr), jint{0});
        return;
    }
    jbyte* elements = env->GetByteArrayElements(array, nullptr);
    if (elements == nullptr) return;  // OutOfMemoryError pending
    const jint length = env->GetArrayLength(array);
    fill(reinterpret_cast<std::uint8_t*>(elements), length);
    env->ReleaseByteArrayElements(array, elements, 0);
}

// ---- Ranges of Java arrays and direct buffers, in bounded pieces -------------

// The largest piece of a range copied into a local at a time: a whole
// number of 28147-89 blocks, so that chunked ECB calls see whole blocks.
inline constexpr jint SULTRA_CHUNK = 16384;
static_assert(SULTRA_CHUNK % 32 == 0);

// A range of a Java array: not null, offset and length not negative, end
// within the array (64-bit sum).
[[nodiscard]] bool sultra_range_ok(JNIEnv* env, jbyteArray array, jint offset, jint length) noexcept;

// Input and output ranges of one transform: both valid, and either
// identical (in place), in different arrays or disjoint.
[[nodiscard]] bool sultra_ranges_ok(JNIEnv* env, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset,
                                    jint length) noexcept;

// [a, a + n) and [b, b + n) share a byte but do not start together.
[[nodiscard]] constexpr bool sultra_partly_overlap(std::int64_t a, std::int64_t b, std::int64_t n) noexcept {
    return a != b && a < b + n && b < a + n;
}

namespace sultra_detail {

// A local that carries one piece of a range; it may hold plaintext.
struct chunk {
    alignas(64) std::uint8_t bytes[SULTRA_CHUNK];
};

// Streams the range through `core(bytes, n)` piece by piece, in place in the
// local; writes each piece to `out` when `out` is not null. The core runs at
// least once (length 0 reaches it as 0, for its status) and the first
// non-zero status ends the work. A Java exception raised by a region copy
// ends it with STATUS_BAD_ARGUMENT. The used part of the local is wiped.
template <class Core>
[[nodiscard]] sultra_status stream(JNIEnv* env, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset,
                                   jint length, Core&& core) noexcept {
    chunk local;
    sultra_status status = STATUS_OK;
    jint done = 0;
    do {
        const jint n = length - done < SULTRA_CHUNK ? length - done : SULTRA_CHUNK;
        env->GetByteArrayRegion(in, in_offset + done, n, reinterpret_cast<jbyte*>(local.bytes));
        if (env->ExceptionCheck()) {
            status = STATUS_BAD_ARGUMENT;
            break;
        }
        status = core(local.bytes, n);
        if (status != STATUS_OK) break;
        if (out != nullptr) {
            env->SetByteArrayRegion(out, out_offset + done, n, reinterpret_cast<const jbyte*>(local.bytes));
            if (env->ExceptionCheck()) {
                status = STATUS_BAD_ARGUMENT;
                break;
            }
        }
        done += n;
    } while (done < length);
    sultra_wipe(local.bytes, static_cast<std::size_t>(length < SULTRA_CHUNK ? length : SULTRA_CHUNK));
    return status;
}

}  // namespace sultra_detail

// A transform of a range into a range of the same length (in place or
// disjoint): `core(in, out, n)` on successive pieces, which it sees as one
// buffer, so a streaming mode sees the same bytes as in one call. 15 for a
// bad or partly overlapping range, before the core runs.
template <class Core>
[[nodiscard]] sultra_status sultra_transform_range(JNIEnv* env, jbyteArray in, jint in_offset, jbyteArray out,
                                                   jint out_offset, jint length, Core&& core) noexcept {
    if (!sultra_ranges_ok(env, in, in_offset, out, out_offset, length)) return STATUS_BAD_ARGUMENT;
    return sultra_detail::stream(env, in, in_offset, out, out_offset, length,
                                 [&](std::uint8_t* p, jint n) { return core(p, p, n); });
}

// The data of an update: `core(data, n)` on successive pieces.
template <class Core>
[[nodiscard]] sultra_status sultra_update_range(JNIEnv* env, jbyteArray data, jint offset, jint length,
                                                Core&& core) noexcept {
    if (!sultra_range_ok(env, data, offset, length)) return STATUS_BAD_ARGUMENT;
    return sultra_detail::stream(env, data, offset, nullptr, 0, length,
                                 [&](std::uint8_t* p, jint n) { return core(p, n); });
}

// The address of [index, index + length) of a direct buffer; null for a null
// or heap buffer or a range outside its capacity.
[[nodiscard]] std::uint8_t* sultra_direct_range(JNIEnv* env, jobject buffer, jint index, jint length) noexcept;

// A transform between two direct buffers, in place without a copy: 15 for a
// bad range or ranges that partly overlap in memory, otherwise the core's
// status for the whole range in one call.
template <class Core>
[[nodiscard]] sultra_status sultra_transform_direct(JNIEnv* env, jobject in, jint in_index, jobject out,
                                                    jint out_index, jint length, Core&& core) noexcept {
    std::uint8_t* from = sultra_direct_range(env, in, in_index, length);
    std::uint8_t* to = sultra_direct_range(env, out, out_index, length);
    if (from == nullptr || to == nullptr) return STATUS_BAD_ARGUMENT;
    const auto a = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(from));
    const auto b = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(to));
    if (sultra_partly_overlap(a, b, length)) return STATUS_BAD_ARGUMENT;
    return core(from, to, length);
}

// The data of an update from a direct buffer, in one call.
template <class Core>
[[nodiscard]] sultra_status sultra_update_direct(JNIEnv* env, jobject data, jint index, jint length,
                                                 Core&& core) noexcept {
    const std::uint8_t* p = sultra_direct_range(env, data, index, length);
    if (p == nullptr) return STATUS_BAD_ARGUMENT;
    return core(p, length);
}
