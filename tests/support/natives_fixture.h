// A GoogleTest fixture for calling the natives through a fake JNI
// environment: blocks made in a test are freed with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "fake_jni.h"
#include "sultra_natives.h"

struct NativesTest : ::testing::Test {
    fake_jni jni;
    JNIEnv* env = jni.get();
    std::vector<jlong> blocks;

    ~NativesTest() override {
        for (const jlong b : blocks) Java_com_nuvaro_security_gost_SultraC_mem_1free(env, nullptr, b);
    }
    // Frees the block with the test.
    jlong keep(jlong block) {
        blocks.push_back(block);
        return block;
    }
    jlong alloc(jint size) {
        return keep(Java_com_nuvaro_security_gost_SultraC_mem_1alloc(env, nullptr, size));
    }
    std::vector<std::uint8_t> read_at(jlong block, jint offset, jint size) {
        jbyteArray a = jni.make(static_cast<std::size_t>(size));
        Java_com_nuvaro_security_gost_SultraC_mem_1read(env, nullptr, block, offset, a, 0, size);
        return fake_jni::contents(a);
    }
    std::vector<std::uint8_t> read(jlong block, jint size) {
        return read_at(block, 0, size);
    }
    void write(jlong block, jint offset, std::vector<std::uint8_t> bytes) {
        const auto n = static_cast<jint>(bytes.size());
        Java_com_nuvaro_security_gost_SultraC_mem_1write(env, nullptr, block, offset, jni.make(std::move(bytes)), 0, n);
    }
};
