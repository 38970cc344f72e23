package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;

/** A hash engine as {@link EngineDigestSpi} drives it. */
interface DigestEngine extends InputBuffers.Sink {
    int digestLength();

    /** Hashes the buffer's remaining bytes and moves its position to its limit. */
    void update(ByteBuffer data);

    /** The digest; starts a new message. */
    byte[] digest();

    /** Writes the digest into {@code out} from {@code off} and starts a new message. */
    void digest(byte[] out, int off);

    void reset();

    /** An engine in the same state, with a native context of its own. */
    DigestEngine copy();
}
