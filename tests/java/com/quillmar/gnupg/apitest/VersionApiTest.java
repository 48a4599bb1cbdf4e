package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import org.junit.jupiter.api.Test;

/** The version the loaded native library reports is the one in the classes' jar manifest. */
class VersionApiTest {
    @Test
    void libraryVersionIsTheManifestsVersion() {
        String manifest = GnuPGContext.class.getPackage().getImplementationVersion();
        assertNotNull(manifest, "the classes' jar names no Implementation-Version");
        String version = GnuPGContext.getLibraryVersion();
        assertEquals(manifest, version);
        assertTrue(version.matches("[0-9]+\\.[0-9]+\\.[0-9]+([-+][0-9A-Za-z.-]+)?"), version);
    }
}
