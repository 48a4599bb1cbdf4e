package com.quillmar.gnupg.keyinfo;

import com.quillmar.gnupg.TestHome;
import java.io.UncheckedIOException;
import java.nio.file.NoSuchFileException;

/**
 * A TestHome whose removal tolerates the agent: gpg-agent deletes its sockets as it exits, which
 * can race the walk that removes the home. A second walk removes what is left.
 */
final class Scratch implements AutoCloseable {
    final TestHome home;

    Scratch(TestHome home) {
        this.home = home;
    }

    static Scratch create() {
        return new Scratch(TestHome.create());
    }

    String path() {
        return home.path();
    }

    @Override
    public void close() {
        remove(home);
    }

    static void remove(TestHome home) {
        try {
            home.close();
        } catch (UncheckedIOException e) {
            if (!(e.getCause() instanceof NoSuchFileException)) {
                throw e;
            }
            home.close();
        }
    }
}
