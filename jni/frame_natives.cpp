// Constructors, the Random_State clone, raw memory and the plain random
// output: the natives of the frame itself.
#include <cstring>

#include "random.h"
#include "random_secure.h"
#include "sultra_contexts.h"
#include "sultra_jni.h"
#include "sultra_natives.h"

// One constructor per kind: a zero-filled block of the kind's size.
#define SULTRA_CONSTRUCTOR(type, constructor, tag, role, size) \
    SULTRA_NATIVE(jlong, constructor)(JNIEnv * env, jclass) { return sultra_new_context<type>(env); }
SULTRA_SULTRAC_KINDS(SULTRA_CONSTRUCTOR)
#undef SULTRA_CONSTRUCTOR
#define SULTRA_ENGINE_CONSTRUCTOR(type, constructor, tag, role, size) \
    SULTRA_ENGINE_NATIVE(jlong, constructor)(JNIEnv * env, jclass) { return sultra_new_context<type>(env); }
SULTRA_ENGINE_KINDS(SULTRA_ENGINE_CONSTRUCTOR)
#undef SULTRA_ENGINE_CONSTRUCTOR

namespace {

// The random natives return nothing, so a block too small for a
// Random_State cannot be answered with a status. Filling nothing silently
// would leave the caller's array as it was, to be used as key material:
// raise IllegalArgumentException instead, before anything is read or written.
// A built-in context is never a Random_State.
bool random_block_fits(JNIEnv* env, jlong handle) {
    if (sultra_block_writable<Random_State>(handle)) return true;
    sultra_throw(env, "java/lang/IllegalArgumentException", "block too small for a Random_State");
    return false;
}

}  // namespace

SULTRA_NATIVE(jlong, clone_1Sultra_1Random_1State)(JNIEnv* env, jclass, jlong source) {
    const auto* from = sultra_pointer<const Random_State>(source);
    if (from == nullptr) return 0;  // addresses no block: nothing to copy
    if (!random_block_fits(env, source)) return 0;
    const jlong handle = sultra_new_context<Random_State>(env);
    if (handle != 0) std::memcpy(sultra_pointer<Random_State>(handle), from, sizeof(Random_State));
    return handle;
}

SULTRA_NATIVE(jlong, mem_1alloc)(JNIEnv* env, jclass, jint size) {
    return sultra_new_block(env, size);
}

namespace {

// The block side of a raw copy: a range outside the block copies nothing
// and raises IndexOutOfBoundsException. The Java side of the copy is guarded
// by the region functions themselves. A built-in context has no raw bytes
// open to Java: only an empty range fits.
bool block_range_ok(JNIEnv* env, const void* block, jint offset, jint length) {
    const std::int64_t end = static_cast<std::int64_t>(offset) + length;
    const std::size_t size = sultra_block_builtin(block) ? 0 : sultra_block_size(block);
    if (offset < 0 || length < 0 || end > static_cast<std::int64_t>(size)) {
        sultra_throw(env, "java/lang/IndexOutOfBoundsException", "range outside the native block");
        return false;
    }
    return true;
}

bool array_present(JNIEnv* env, jbyteArray array) {
    if (array == nullptr) {
        sultra_throw(env, "java/lang/NullPointerException", "array is null");
        return false;
    }
    return true;
}

}  // namespace

SULTRA_NATIVE(void, mem_1write)
(JNIEnv* env, jclass, jlong handle, jint offset, jbyteArray source, jint source_offset, jint length) {
    auto* block = sultra_pointer<std::uint8_t>(handle);
    if (block == nullptr || !array_present(env, source) || !block_range_ok(env, block, offset, length)) return;
    env->GetByteArrayRegion(source, source_offset, length, reinterpret_cast<jbyte*>(block + offset));
}

SULTRA_NATIVE(void, mem_1read)
(JNIEnv* env, jclass, jlong handle, jint offset, jbyteArray destination, jint destination_offset, jint length) {
    const auto* block = sultra_pointer<const std::uint8_t>(handle);
    if (block == nullptr || !array_present(env, destination) || !block_range_ok(env, block, offset, length)) return;
    env->SetByteArrayRegion(destination, destination_offset, length, reinterpret_cast<const jbyte*>(block + offset));
}

SULTRA_NATIVE(void, mem_1free)(JNIEnv*, jclass, jlong handle) {
    sultra_block_free(sultra_pointer<void>(handle));
}

SULTRA_NATIVE(void, sultra_1Random)(JNIEnv* env, jclass, jlong state, jbyteArray out) {
    if (!random_block_fits(env, state)) return;
    sultra_fill_whole(env, out, [&](std::uint8_t* p, jint n) { Random(sultra_pointer<Random_State>(state), p, n); });
}

SULTRA_NATIVE(void, sultra_1Random_1Secure)(JNIEnv* env, jclass, jlong state, jbyteArray out) {
    if (!random_block_fits(env, state)) return;
    sultra_fill_whole(env, out,
                      [&](std::uint8_t* p, jint n) { Random_Secure(sultra_pointer<Random_State>(state), p, n); });
}
