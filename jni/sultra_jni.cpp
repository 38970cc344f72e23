#include "sultra_jni.h"

#include <cstdlib>
#include <cstring>

#include "sultra_wipe.h"

namespace {

sultra_block_header* header_of(const void* block) noexcept {
    return reinterpret_cast<sultra_block_header*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - sizeof(sultra_block_header));
}

}  // namespace

void* sultra_block_alloc(std::int64_t size) noexcept {
    if (size < 0) return nullptr;
    const auto bytes = static_cast<std::size_t>(size);
    void* raw = std::calloc(1, sizeof(sultra_block_header) + bytes);
    if (raw == nullptr) return nullptr;
    auto* header = static_cast<sultra_block_header*>(raw);
    header->size = bytes;
    header->owner = SULTRA_BLOCK_HEAP;
    return header + 1;
}

void sultra_block_free(void* block) noexcept {
    if (block == nullptr) return;
    sultra_block_header* header = header_of(block);
    if (header->owner == SULTRA_BLOCK_BUILTIN) return;
    // A freed Random_State or key context would otherwise stay readable on
    // the heap: wipe before release.
    sultra_wipe(block, header->size);
    sultra_wipe(header, sizeof *header);
    std::free(header);
}

std::size_t sultra_block_size(const void* block) noexcept {
    return header_of(block)->size;
}

bool sultra_block_builtin(const void* block) noexcept {
    return header_of(block)->owner == SULTRA_BLOCK_BUILTIN;
}

void sultra_throw(JNIEnv* env, const char* class_name, const char* message) noexcept {
    jclass cls = env->FindClass(class_name);
    if (cls != nullptr) {
        env->ThrowNew(cls, message);
        env->DeleteLocalRef(cls);
    }
}

jlong sultra_new_block(JNIEnv* env, std::int64_t size) noexcept {
    void* block = sultra_block_alloc(size);
    if (block == nullptr) {
        sultra_throw(env, "java/lang/OutOfMemoryError", nullptr);
        return 0;
    }
    return sultra_handle(block);
}

bool sultra_range_ok(JNIEnv* env, jbyteArray array, jint offset, jint length) noexcept {
    if (array == nullptr || offset < 0 || length < 0) return false;
    return static_cast<std::int64_t>(offset) + length <= env->GetArrayLength(array);
}

bool sultra_ranges_ok(JNIEnv* env, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset,
                      jint length) noexcept {
    if (!sultra_range_ok(env, in, in_offset, length) || !sultra_range_ok(env, out, out_offset, length)) return false;
    return !(env->IsSameObject(in, out) && sultra_partly_overlap(in_offset, out_offset, length));
}

std::uint8_t* sultra_direct_range(JNIEnv* env, jobject buffer, jint index, jint length) noexcept {
    if (buffer == nullptr || index < 0 || length < 0) return nullptr;
    auto* address = static_cast<std::uint8_t*>(env->GetDirectBufferAddress(buffer));
    if (address == nullptr) return nullptr;
    const jlong capacity = env->GetDirectBufferCapacity(buffer);
    if (capacity < 0 || static_cast<std::int64_t>(index) + length > capacity) return nullptr;
    return address + index;
}

namespace sultra_detail {

bool ranges_ok(JNIEnv* env, const sultra_array* arrays, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const sultra_array& a = arrays[i];
        if (a.array == nullptr) continue;
        if (a.offset < 0 || a.length < 0) return false;
        const std::int64_t end = static_cast<std::int64_t>(a.offset) + a.length;
        if (end > env->GetArrayLength(a.array)) return false;
        const bool secret = a.access == sultra_access::read_secret || a.access == sultra_access::write_secret;
        if (secret && a.length > SULTRA_SECRET_MAX) return false;
    }
    return true;
}

bool acquire(JNIEnv* env, const sultra_array& a, slot& s, std::uint8_t*& ptr) noexcept {
    s.elements = nullptr;
    ptr = nullptr;
    if (a.array == nullptr) return true;
    if (a.access == sultra_access::read_secret || a.access == sultra_access::write_secret) {
        env->GetByteArrayRegion(a.array, a.offset, a.length, reinterpret_cast<jbyte*>(s.secret));
        ptr = s.secret;
        return true;
    }
    s.elements = env->GetByteArrayElements(a.array, nullptr);
    if (s.elements == nullptr) return false;
    ptr = reinterpret_cast<std::uint8_t*>(s.elements) + a.offset;
    return true;
}

void release(JNIEnv* env, const sultra_array& a, slot& s) noexcept {
    if (a.array == nullptr) return;
    switch (a.access) {
        case sultra_access::read:
            env->ReleaseByteArrayElements(a.array, s.elements, JNI_ABORT);
            break;
        case sultra_access::write:
            env->ReleaseByteArrayElements(a.array, s.elements, 0);
            break;
        case sultra_access::write_secret:
            env->SetByteArrayRegion(a.array, a.offset, a.length, reinterpret_cast<const jbyte*>(s.secret));
            sultra_wipe(s.secret, sizeof s.secret);
            break;
        case sultra_access::read_secret:
            sultra_wipe(s.secret, sizeof s.secret);
            break;
    }
}

}  // namespace sultra_detail
