package com.quillmar.gnupg.apitest;

import com.quillmar.gnupg.GnuPGContext;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * A program for the loading checks: makes a context, prints the engine's version and the file
 * the native library was mapped from, as the kernel reports it.
 */
public final class LoadProbe {
    private LoadProbe() {
    }

    public static void main(String[] args) throws IOException {
        try (GnuPGContext ctx = new GnuPGContext()) {
            System.out.println("engine " + ctx.getEngineInfo().getVersion());
        }
        Files.readAllLines(Paths.get("/proc/self/maps")).stream()
                .filter(line -> line.contains("libgpgmebridge"))
                .map(line -> line.substring(line.indexOf('/')))
                .distinct()
                .forEach(path -> System.out.println("mapped " + path));
    }
}
