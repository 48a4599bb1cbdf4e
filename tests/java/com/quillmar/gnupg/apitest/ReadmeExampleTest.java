package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.KeyParameters;
import com.quillmar.gnupg.TestHome;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import java.util.stream.Stream;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;

/**
 * The usage example of README.md, taken from the README itself so that the two cannot drift:
 * it is compiled against the library's classes and run in a JVM of its own on a keyring with
 * Alice's key, exactly as a reader would run it.
 */
class ReadmeExampleTest {
    private static final String PASSPHRASE = "alice's own passphrase";

    /** The first java code block below the heading "## Usage". */
    static String example() throws Exception {
        return block("## Usage");
    }

    /** The first java code block below a heading of README.md. */
    private static String block(String title) throws Exception {
        Path readme = Paths.get(System.getProperty("gpgmebridge.fixtures"), "..", "..", "README.md").normalize();
        List<String> lines = Files.readAllLines(readme, StandardCharsets.UTF_8);
        int heading = lines.indexOf(title);
        assertTrue(heading >= 0, "README.md has a section \"" + title + "\"");
        int start = lines.subList(heading, lines.size()).indexOf("```java") + heading + 1;
        int end = lines.subList(start, lines.size()).indexOf("```") + start;
        assertTrue(start > heading && end > start, "the section " + title + " has a java code block");
        return String.join("\n", lines.subList(start, end)) + "\n";
    }

    /** Compiles a class of the README against the library's classes into dir; fails on any warning. */
    private static void compile(Path dir, String className, String source) throws Exception {
        Files.writeString(dir.resolve(className + ".java"), source);
        String library = Paths.get(GnuPGContext.class.getProtectionDomain().getCodeSource().getLocation().toURI())
                .toString();
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        assertNotNull(javac, "the JDK's compiler");
        ByteArrayOutputStream diagnostics = new ByteArrayOutputStream();
        int compiled = javac.run(null, diagnostics, diagnostics, "-Xlint:all", "-Werror", "-cp", library, "-d",
                dir.toString(), dir.resolve(className + ".java").toString());
        assertEquals(0, compiled, diagnostics.toString(StandardCharsets.UTF_8));
    }

    @Test
    void theReadmeSignerExampleCompiles() throws Exception {
        String example = block("### Checking who signed");
        assertTrue(example.contains("public class CheckRelease") && example.contains("VerifyOptions.signedBy"), example);
        Path dir = Files.createTempDirectory("gbreadme");
        try {
            compile(dir, "CheckRelease", example);
            assertTrue(Files.exists(dir.resolve("CheckRelease.class")));
        } finally {
            try (Stream<Path> walk = Files.walk(dir)) {
                walk.sorted(Comparator.reverseOrder()).forEach(f -> f.toFile().delete());
            }
        }
    }

    @Test
    void theReadmeExampleCompilesAndRuns() throws Exception {
        String example = example();
        assertTrue(example.contains("public class Example"), example);
        Path dir = Files.createTempDirectory("gbreadme");
        try (TestHome home = TestHome.create(true)) {
            compile(dir, "Example", example);
            String library = Paths.get(GnuPGContext.class.getProtectionDomain().getCodeSource().getLocation().toURI())
                    .toString();

            try (GnuPGContext ctx = Keyrings.on(home)) {
                ctx.keys().createKey(KeyParameters.ed25519("Alice", "alice@example.org").passphrase(PASSPHRASE));
            }
            // The example runs from a jar of its own, next to a copy of the library's classes,
            // started as "[options] -jar JAR" by the program that runs this test: java, or the
            // sanitizer build's launcher, which loads only jars and has the sanitizer runtime.
            Files.copy(Paths.get(library), dir.resolve("library.jar"));
            Manifest manifest = new Manifest();
            manifest.getMainAttributes().put(Attributes.Name.MANIFEST_VERSION, "1.0");
            manifest.getMainAttributes().put(Attributes.Name.MAIN_CLASS, "Example");
            manifest.getMainAttributes().put(Attributes.Name.CLASS_PATH, "library.jar");
            try (JarOutputStream jar = new JarOutputStream(Files.newOutputStream(dir.resolve("example.jar")), manifest)) {
                jar.putNextEntry(new JarEntry("Example.class"));
                jar.write(Files.readAllBytes(dir.resolve("Example.class")));
                jar.closeEntry();
            }
            String self = ProcessHandle.current().info().command()
                    .orElse(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
            List<String> command = new ArrayList<>(List.of(self, "-Xcheck:jni"));
            String named = System.getProperty("gpgmebridge.library");
            if (named != null) {
                command.add("-Dgpgmebridge.library=" + named);
            }
            command.addAll(List.of("-jar", dir.resolve("example.jar").toString()));
            ProcessBuilder run = new ProcessBuilder(command).redirectErrorStream(true);
            run.environment().put("GNUPGHOME", home.path());
            run.environment().put("ALICE_PASSPHRASE", PASSPHRASE);
            Process p = run.start();
            String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertTrue(p.waitFor(120, TimeUnit.SECONDS));
            assertEquals(0, p.exitValue(), output);
            assertEquals("Hello, Alice!\n", output, "nothing else, no JNI warning either");
        } finally {
            try (Stream<Path> walk = Files.walk(dir)) {
                walk.sorted(Comparator.reverseOrder()).forEach(f -> f.toFile().delete());
            }
        }
    }
}
