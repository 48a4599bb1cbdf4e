package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.EngineComponent;
import com.quillmar.gnupg.EngineConfiguration;
import com.quillmar.gnupg.EngineOption;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.VerifyOptions;
import com.quillmar.gnupg.TestHome;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;

/**
 * The engine's configuration read and changed through the API, compared with what
 * {@code gpgconf --homedir <home> --list-options} reports for the same home and with the home's
 * configuration files; the user's own ~/.gnupg stays untouched.
 */
class EngineConfigurationApiTest {
    private static final List<String> COMPONENTS = List.of("gpg", "gpg-agent", "dirmngr");

    /** Runs gpgconf on the home and returns its standard output. */
    private static String gpgconf(TestHome home, String... arguments) {
        List<String> command = new ArrayList<>(List.of("gpgconf", "--homedir", home.path()));
        command.addAll(List.of(arguments));
        try {
            Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertTrue(p.waitFor(60, TimeUnit.SECONDS));
            return out;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
    }

    private static String percentDecoded(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '%' && i + 2 < text.length()) {
                out.append((char) Integer.parseInt(text.substring(i + 1, i + 3), 16));
                i += 2;
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    /**
     * A value field of gpgconf's listing as the API's arguments, by the option's basic type; only
     * a list option's field is a list (a single value may hold a comma).
     */
    private static List<Object> values(String field, int basicType, boolean list) {
        List<Object> out = new ArrayList<>();
        if (field.isEmpty()) {
            return out;
        }
        for (String item : list ? field.split(",", -1) : new String[] {field}) {
            if (item.isEmpty()) {
                out.add(EngineOption.NO_ARGUMENT);
            } else if (basicType == 1) {
                out.add(percentDecoded(item.substring(1)));  // a string starts with a quote
            } else {
                out.add(Long.parseLong(item));
            }
        }
        return out;
    }

    /** gpgconf's listing of a component: the options by name, each with its group, fields split. */
    private static Map<String, String[]> listing(TestHome home, String component) {
        Map<String, String[]> options = new LinkedHashMap<>();
        String group = null;
        for (String line : gpgconf(home, "--list-options", component).split("\n")) {
            String[] f = line.split(":", -1);
            if ((Integer.parseInt(f[1]) & 1) != 0) {
                group = f[0];
                continue;
            }
            String[] withGroup = new String[f.length + 1];
            System.arraycopy(f, 0, withGroup, 0, f.length);
            withGroup[f.length] = group;
            options.put(f[0], withGroup);
        }
        return options;
    }

    private static int bits(EngineOption o) {
        int bits = 0;
        for (EngineOption.Flag f : o.getFlags()) {
            bits |= 1 << f.ordinal();
        }
        return bits;
    }

    /** The API's option against gpgconf's record of it, field by field. */
    private static void assertSameOption(String[] f, EngineOption o, String where) {
        int basic = Integer.parseInt(f[5]);
        boolean list = (Integer.parseInt(f[1]) & 4) != 0;
        assertEquals(f[10], o.getGroup(), where + " group");
        assertEquals(Integer.parseInt(f[1]), bits(o), where + " flags");
        assertEquals(Integer.parseInt(f[2]), o.getLevel().ordinal(), where + " level");
        assertEquals(percentDecoded(f[3]), o.getDescription() == null ? "" : o.getDescription(), where + " description");
        assertEquals(f[4], Integer.toString(typeCode(o.getType())), where + " type");
        assertEquals(basic, typeCode(o.getBasicType()), where + " basic type");
        assertEquals(percentDecoded(f[6]), o.getArgumentName() == null ? "" : o.getArgumentName(), where + " argument");
        boolean defaultDescribed = o.getFlags().contains(EngineOption.Flag.DEFAULT_DESC);
        assertEquals(defaultDescribed ? List.of() : values(f[7], basic, list), o.getDefaultValue(), where + " default");
        assertEquals(values(f[9], basic, list), o.getValue(), where + " value");
        assertEquals(!f[9].isEmpty(), o.isSet(), where + " set");
    }

    private static int typeCode(EngineOption.Type t) {
        int[] codes = {0, 1, 2, 3, 32, 33, 34, 35, 36, 37, -1};
        return codes[t.ordinal()];
    }

    /** The conf files of the user's own home, name by content (absent ones as null). */
    private static Map<String, String> ownConfFiles() {
        Map<String, String> files = new LinkedHashMap<>();
        Path own = Paths.get(System.getProperty("user.home"), ".gnupg");
        for (String name : List.of("gpg.conf", "gpg-agent.conf", "dirmngr.conf", "common.conf")) {
            Path p = own.resolve(name);
            try {
                files.put(name, Files.exists(p) ? Files.readString(p) + "@" + Files.getLastModifiedTime(p) : null);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
        return files;
    }

    private static String confFile(TestHome home, String name) {
        try {
            Path p = Paths.get(home.path(), name);
            return Files.exists(p) ? Files.readString(p) : "";
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    @Test
    void everyOptionOfGpgAgentAndDirmngrIsWhatGpgconfListsForTheHome() {
        Map<String, String> own = ownConfFiles();
        try (TestHome home = TestHome.create(true); GnuPGContext ctx = Keyrings.on(home)) {
            List<EngineComponent> components = ctx.engineConfiguration().components();
            Map<String, String> described = new LinkedHashMap<>();
            for (String line : gpgconf(home, "--list-components").split("\n")) {
                String[] f = line.split(":", -1);
                described.put(f[0], percentDecoded(f[1]) + ":" + percentDecoded(f[2]));
            }
            List<String> names = new ArrayList<>();
            for (EngineComponent c : components) {
                names.add(c.getName());
                assertEquals(described.get(c.getName()), c.getDescription() + ":" + c.getProgramName(), c.getName());
            }
            assertEquals(new ArrayList<>(described.keySet()), names, "the components in gpgconf's order");

            for (String name : COMPONENTS) {
                EngineComponent c = components.get(names.indexOf(name));
                Map<String, String[]> expected = listing(home, name);
                List<String> optionNames = new ArrayList<>();
                for (EngineOption o : c.getOptions()) {
                    optionNames.add(o.getName());
                    assertSameOption(expected.get(o.getName()), o, name + " " + o.getName());
                }
                assertEquals(new ArrayList<>(expected.keySet()), optionNames, name + ": the options in gpgconf's order");
            }
            // The test home's agent configuration, not the default: its cache lifetime is 0.
            EngineOption ttl = ctx.engineConfiguration().option("gpg-agent", "default-cache-ttl");
            assertEquals(List.of(0L), ttl.getValue());
            assertEquals(List.of(600L), ttl.getDefaultValue());
            assertEquals(EngineOption.Type.UINT32, ttl.getType());
        }
        assertEquals(own, ownConfFiles(), "~/.gnupg is untouched");
    }

    @Test
    void changesReachGpgconfGpgAndTheHomesFilesOnly() {
        Map<String, String> own = ownConfFiles();
        try (TestHome home = Keyrings.demo(false); GnuPGContext ctx = Keyrings.on(home)) {
            EngineConfiguration config = ctx.engineConfiguration();
            // component, option, values to set; gpgconf's value field afterwards; the conf file
            // and the line it must hold
            Object[][] cases = {
                {"gpg-agent", "default-cache-ttl", new Object[] {321}, "321", "gpg-agent.conf", "default-cache-ttl 321"},
                {"gpg", "default-key", new Object[] {ZULU}, "\"" + ZULU, "gpg.conf", "default-key " + ZULU},
                {"dirmngr", "keyserver", new Object[] {"hkp://127.0.0.1:11371"}, "\"hkp%3a//127.0.0.1%3a11371",
                    "dirmngr.conf", "keyserver hkp://127.0.0.1:11371"},
                {"gpg", "group", new Object[] {"friends=" + ZULU, "me=" + Keyrings.ALPHA},
                    "\"friends=" + ZULU + ",\"me=" + Keyrings.ALPHA, "gpg.conf", "group me=" + Keyrings.ALPHA},
                {"gpg", "no-greeting", new Object[0], "1", "gpg.conf", "no-greeting"},
            };
            for (Object[] c : cases) {
                String component = (String) c[0];
                String option = (String) c[1];
                EngineOption after = config.set(component, option, (Object[]) c[2]);
                String where = component + " " + option;
                assertEquals(c[3], listing(home, component).get(option)[9], where + ": gpgconf's value");
                assertSameOption(listing(home, component).get(option), after, where + " as returned");
                assertTrue(confFile(home, (String) c[4]).lines().anyMatch(c[5]::equals),
                        where + ": " + c[4] + " holds \"" + c[5] + "\": " + confFile(home, (String) c[4]));
            }

            // gpg signs with the default key now.
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            assertEquals(ZULU, ctx.verify(ctx.sign("text\n", SignOptions.clear()).getText(), VerifyOptions.any())
                    .getGoodSignatures().get(0).getPrimaryKeyFingerprint());

            EngineOption reset = config.reset("gpg", "default-key");
            assertFalse(reset.isSet());
            assertEquals("", listing(home, "gpg").get("default-key")[9]);
            assertFalse(confFile(home, "gpg.conf").contains("default-key"), confFile(home, "gpg.conf"));
            assertTrue(confFile(home, "gpg.conf").contains("group friends=" + ZULU), "the other options stay");
            assertEquals(List.of(321L), config.option("gpg-agent", "default-cache-ttl").getValue());
        }
        assertEquals(own, ownConfFiles(), "~/.gnupg is untouched");
    }

    @Test
    void refusedChangesSayWhyAndLeaveTheFileAlone() {
        try (TestHome home = TestHome.create(true); GnuPGContext ctx = Keyrings.on(home)) {
            EngineConfiguration config = ctx.engineConfiguration();
            config.set("gpg", "default-key", ZULU);
            String before = confFile(home, "gpg.conf");
            // the refused change and a word the message must hold
            Object[][] refusedHere = {
                {(Supplier<Object>) () -> config.set("no-such-component", "verbose"), "no-such-component"},
                {(Supplier<Object>) () -> config.set("gpg", "no-such-option", "x"), "no-such-option"},
                {(Supplier<Object>) () -> config.set("gpg-agent", "default-cache-ttl", "soon"), "number"},
                {(Supplier<Object>) () -> config.set("gpg-agent", "default-cache-ttl", -1), "number"},
                {(Supplier<Object>) () -> config.set("gpg-agent", "default-cache-ttl", 4294967296L), "number"},
                {(Supplier<Object>) () -> config.set("gpg", "default-key", "A", "B"), "one value"},
                {(Supplier<Object>) () -> config.set("gpg", "default-key"), "needs a value"},
                {(Supplier<Object>) () -> config.set("gpg", "default-key", EngineOption.NO_ARGUMENT), "argument"},
                {(Supplier<Object>) () -> config.set("gpg", "default-key", 1.5), "integer"},
                {(Supplier<Object>) () -> config.set("gpg", "default-key", "a\nverbose"), "line break"},
            };
            for (Object[] c : refusedHere) {
                @SuppressWarnings("unchecked")
                Supplier<Object> change = (Supplier<Object>) c[0];
                IllegalArgumentException e = assertThrows(IllegalArgumentException.class, change::get);
                assertTrue(e.getMessage().contains((String) c[1]), e.getMessage());
            }
            // gpg's own check of the new file refuses a trust model it does not know.
            GnuPGException refused = assertThrows(GnuPGException.class, () -> config.set("gpg", "trust-model", "nonsense"));
            assertTrue(String.valueOf(refused.getEngineReason()).contains("trust-model"),
                    refused.getMessage() + " / " + refused.getEngineReason());
            assertEquals(before, confFile(home, "gpg.conf"), "nothing was written");
            assertEquals(List.of(ZULU), config.option("gpg", "default-key").getValue());
        }
    }
}
