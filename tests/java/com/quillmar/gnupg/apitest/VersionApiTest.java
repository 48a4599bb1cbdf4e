package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.EngineInfo;
import com.quillmar.gnupg.GnuPGContext;
import java.io.File;
import java.util.jar.JarFile;
import org.junit.jupiter.api.Test;

/** The version the loaded native library reports is the one in the manifest of the classes' jar. */
class VersionApiTest {
    @Test
    void libraryVersionIsTheManifestsVersion() throws Exception {
        // Read from the jar itself: the package's Implementation-Version comes from whichever jar
        // of the package loaded first, and the test jars share the package.
        File jar = new File(GnuPGContext.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        String manifest;
        try (JarFile file = new JarFile(jar)) {
            manifest = file.getManifest().getMainAttributes().getValue("Implementation-Version");
        }
        assertNotNull(manifest, jar + " names no Implementation-Version");
        String version = EngineInfo.libraryVersion();
        assertEquals(manifest, version);
        assertTrue(version.matches("[0-9]+\\.[0-9]+\\.[0-9]+([-+][0-9A-Za-z.-]+)?"), version);
    }
}
