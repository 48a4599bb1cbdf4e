package com.quillmar.gnupg;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;

/**
 * Tests of the key and signature natives on the shared certified keyring: a context of its own
 * for each test, and a key and a signature object to call the natives through.
 */
abstract class CertifiedKeyringTest {
    static CertifiedKeyring ring;
    GnuPGContext ctx;
    final GnuPGKey keys = GnuPGKey.PEER;
    final GnuPGSignature sigs = GnuPGSignature.PEER;

    @BeforeAll
    static void useKeyring() {
        ring = CertifiedKeyring.shared();
    }

    @BeforeEach
    void openContext() {
        ctx = ring.context();
    }

    @AfterEach
    void closeContext() {
        ctx.close();
    }
}
