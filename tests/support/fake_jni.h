// A minimal JNI environment for calling the natives from C++: byte arrays,
// pinning, region copies, direct buffers and exceptions, with the checks the real virtual
// machine makes under -Xcheck:jni and a few more. Used by the native tests
// and by the fuzz driver; nothing here is part of the library.
//
// Arrays are test-owned objects behind jbyteArray. A pin hands out a copy of
// exactly the array's length in its own heap block (as a checking virtual
// machine does), so AddressSanitizer sees any access outside it; release
// copies back for mode 0 and frees. Every misuse the environment can see is
// recorded in `faults` and makes `clean()` false.
//
// Direct buffers are test-owned objects too, over memory the test provides;
// a heap buffer is one without an address.
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct fake_jni {
    struct array {
        std::vector<jbyte> bytes;
    };
    struct buffer {
        void* address;  // null: a heap buffer
        jlong capacity;
    };

    JNINativeInterface_ table{};
    JNIEnv env{};
    std::vector<std::unique_ptr<array>> arrays;
    std::vector<std::unique_ptr<buffer>> buffers;
    std::map<jbyte*, array*> pins;  // copy handed out -> its array
    std::string pending;            // class of the pending exception, empty if none
    std::string pending_message;
    std::vector<std::string> faults;
    bool fail_pins = false;  // GetByteArrayElements returns null (out of memory)
    int fail_region_after = -1;  // this many region copies succeed, the next raises (-1: never)
    std::int64_t region_bytes = 0;  // bytes copied by the region functions so far
    int element_pins = 0;           // GetByteArrayElements calls so far

    fake_jni() {
        table.GetArrayLength = &get_array_length;
        table.GetByteArrayElements = &get_byte_array_elements;
        table.ReleaseByteArrayElements = &release_byte_array_elements;
        table.GetByteArrayRegion = &get_byte_array_region;
        table.SetByteArrayRegion = &set_byte_array_region;
        table.FindClass = &find_class;
        table.ThrowNew = &throw_new;
        table.DeleteLocalRef = &delete_local_ref;
        table.ExceptionCheck = &exception_check;
        table.IsSameObject = &is_same_object;
        table.GetDirectBufferAddress = &get_direct_buffer_address;
        table.GetDirectBufferCapacity = &get_direct_buffer_capacity;
        env.functions = &table;
        table.reserved0 = this;
    }
    ~fake_jni() {
        for (auto& [copy, a] : pins) std::free(copy);
    }
    fake_jni(const fake_jni&) = delete;
    fake_jni& operator=(const fake_jni&) = delete;

    JNIEnv* operator->() { return &env; }
    JNIEnv* get() { return &env; }

    // A new Java byte array holding `bytes`.
    jbyteArray make(std::vector<std::uint8_t> bytes) {
        auto a = std::make_unique<array>();
        a->bytes.resize(bytes.size());
        if (!bytes.empty()) std::memcpy(a->bytes.data(), bytes.data(), bytes.size());
        arrays.push_back(std::move(a));
        return reinterpret_cast<jbyteArray>(arrays.back().get());
    }
    jbyteArray make(std::size_t n, std::uint8_t fill = 0) {
        return make(std::vector<std::uint8_t>(n, fill));
    }

    // A direct buffer over `capacity` bytes at `address`; a heap buffer for null.
    jobject direct(void* address, jlong capacity) {
        buffers.push_back(std::make_unique<buffer>(buffer{address, address != nullptr ? capacity : -1}));
        return reinterpret_cast<jobject>(buffers.back().get());
    }

    static std::vector<std::uint8_t> contents(jbyteArray a) {
        const auto& b = reinterpret_cast<array*>(a)->bytes;
        std::vector<std::uint8_t> out(b.size());
        if (!b.empty()) std::memcpy(out.data(), b.data(), b.size());
        return out;
    }
    // The array's bytes in place, without a copy.
    static const std::vector<jbyte>& view(jbyteArray a) { return reinterpret_cast<array*>(a)->bytes; }

    // Takes the pending exception's class (empty if none) and clears it.
    std::string take_exception() {
        std::string c = pending;
        pending.clear();
        pending_message.clear();
        return c;
    }

    // No misuse seen and no pin left open.
    bool clean() const {
        return faults.empty() && pins.empty();
    }

private:
    static fake_jni& self(JNIEnv* e) {
        return *static_cast<fake_jni*>(const_cast<void*>(e->functions->reserved0));
    }
    static array* of(jarray a) {
        return reinterpret_cast<array*>(a);
    }
    void fault(const char* what) {
        faults.emplace_back(what);
    }
    // Most JNI functions may not be called while an exception is pending.
    void no_exception(const char* function) {
        if (!pending.empty()) fault((std::string(function) + " called with an exception pending").c_str());
    }
    bool range_ok(array* a, jsize start, jsize len) {
        const auto size = static_cast<std::int64_t>(a->bytes.size());
        return start >= 0 && len >= 0 && static_cast<std::int64_t>(start) + len <= size;
    }
    void throw_class(const char* name, const char* message) {
        pending = name;
        pending_message = message != nullptr ? message : "";
    }

    static jsize JNICALL get_array_length(JNIEnv* e, jarray a) {
        fake_jni& f = self(e);
        f.no_exception("GetArrayLength");
        if (a == nullptr) {
            f.fault("GetArrayLength of null");
            return 0;
        }
        return static_cast<jsize>(of(a)->bytes.size());
    }
    // The next region copy may go ahead (false: it raises instead).
    bool region_allowed(jsize len) {
        if (fail_region_after == 0) {
            throw_class("java/lang/ArrayIndexOutOfBoundsException", "injected");
            return false;
        }
        if (fail_region_after > 0) --fail_region_after;
        region_bytes += len;
        return true;
    }
    buffer* buffer_of(jobject b) {
        for (const auto& p : buffers)
            if (reinterpret_cast<jobject>(p.get()) == b) return p.get();
        fault("direct buffer function on an object that is not a buffer");
        return nullptr;
    }

    static jbyte* JNICALL get_byte_array_elements(JNIEnv* e, jbyteArray a, jboolean* is_copy) {
        fake_jni& f = self(e);
        ++f.element_pins;
        f.no_exception("GetByteArrayElements");
        if (is_copy != nullptr) f.fault("GetByteArrayElements with a copy indicator");
        if (a == nullptr) {
            f.fault("GetByteArrayElements of null");
            return nullptr;
        }
        if (f.fail_pins) {
            f.throw_class("java/lang/OutOfMemoryError", nullptr);
            return nullptr;
        }
        const std::size_t n = of(a)->bytes.size();
        auto* copy = static_cast<jbyte*>(std::malloc(n == 0 ? 1 : n));
        if (n != 0) std::memcpy(copy, of(a)->bytes.data(), n);
        f.pins[copy] = of(a);
        return copy;
    }
    static void JNICALL release_byte_array_elements(JNIEnv* e, jbyteArray a, jbyte* elems, jint mode) {
        fake_jni& f = self(e);
        const auto it = f.pins.find(elems);
        if (it == f.pins.end() || it->second != of(a)) {
            f.fault("ReleaseByteArrayElements of a pointer not pinned from this array");
            return;
        }
        if (mode != 0 && mode != JNI_ABORT) f.fault("ReleaseByteArrayElements with a mode other than 0 or JNI_ABORT");
        if (mode == 0 && !of(a)->bytes.empty()) std::memcpy(of(a)->bytes.data(), elems, of(a)->bytes.size());
        std::free(elems);
        f.pins.erase(it);
    }
    static void JNICALL get_byte_array_region(JNIEnv* e, jbyteArray a, jsize start, jsize len, jbyte* buf) {
        fake_jni& f = self(e);
        f.no_exception("GetByteArrayRegion");
        if (a == nullptr) {
            f.fault("GetByteArrayRegion of null");
            return;
        }
        if (!f.range_ok(of(a), start, len)) {
            f.throw_class("java/lang/ArrayIndexOutOfBoundsException", "region");
            return;
        }
        if (!f.region_allowed(len)) return;
        if (len != 0) std::memcpy(buf, of(a)->bytes.data() + start, static_cast<std::size_t>(len));
    }
    static void JNICALL set_byte_array_region(JNIEnv* e, jbyteArray a, jsize start, jsize len, const jbyte* buf) {
        fake_jni& f = self(e);
        f.no_exception("SetByteArrayRegion");
        if (a == nullptr) {
            f.fault("SetByteArrayRegion of null");
            return;
        }
        if (!f.range_ok(of(a), start, len)) {
            f.throw_class("java/lang/ArrayIndexOutOfBoundsException", "region");
            return;
        }
        if (!f.region_allowed(len)) return;
        if (len != 0) std::memcpy(of(a)->bytes.data() + start, buf, static_cast<std::size_t>(len));
    }
    // Classes are their own names: a jclass is a pointer to a string that
    // lives as long as the environment.
    static jclass JNICALL find_class(JNIEnv* e, const char* name) {
        fake_jni& f = self(e);
        f.no_exception("FindClass");
        auto a = std::make_unique<array>();
        a->bytes.assign(name, name + std::strlen(name) + 1);
        f.arrays.push_back(std::move(a));
        return reinterpret_cast<jclass>(f.arrays.back().get());
    }
    static jint JNICALL throw_new(JNIEnv* e, jclass c, const char* message) {
        fake_jni& f = self(e);
        f.no_exception("ThrowNew");
        f.throw_class(reinterpret_cast<const char*>(of(reinterpret_cast<jarray>(c))->bytes.data()), message);
        return 0;
    }
    static void JNICALL delete_local_ref(JNIEnv*, jobject) {
    }
    static jboolean JNICALL is_same_object(JNIEnv* e, jobject a, jobject b) {
        self(e).no_exception("IsSameObject");
        return a == b ? JNI_TRUE : JNI_FALSE;
    }
    static void* JNICALL get_direct_buffer_address(JNIEnv* e, jobject b) {
        fake_jni& f = self(e);
        f.no_exception("GetDirectBufferAddress");
        const buffer* p = f.buffer_of(b);
        return p != nullptr ? p->address : nullptr;
    }
    static jlong JNICALL get_direct_buffer_capacity(JNIEnv* e, jobject b) {
        fake_jni& f = self(e);
        f.no_exception("GetDirectBufferCapacity");
        const buffer* p = f.buffer_of(b);
        return p != nullptr ? p->capacity : -1;
    }
    static jboolean JNICALL exception_check(JNIEnv* e) {
        return self(e).pending.empty() ? JNI_FALSE : JNI_TRUE;
    }
};
