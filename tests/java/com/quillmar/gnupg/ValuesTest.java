package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Array;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Equality, hash and text of every value class, made as the natives make them: the same content
 * twice is equal, a change of any one constructor argument makes it unequal, and the text names
 * the key fields.
 */
class ValuesTest {
    private static final String FPR = "0123456789ABCDEF0123456789ABCDEF01234567";
    private static final long SECONDS = 1_700_000_000L;  // 2023-11-14T22:13:20Z
    private static final String WHEN = "2023-11-14T22:13:20Z";

    /** One value class: fresh constructor arguments on each call, the constructor, what its text holds. */
    private static final class Row {
        final String name;
        final Supplier<Object[]> arguments;
        final Function<Object[], Object> make;
        final List<String> text;

        Row(String name, Supplier<Object[]> arguments, Function<Object[], Object> make, String... text) {
            this.name = name;
            this.arguments = arguments;
            this.make = make;
            this.text = List.of(text);
        }

        @Override
        public String toString() {
            return name;
        }
    }

    private static Notation notation() {
        return new Notation("release@example.org", "1.0".getBytes(StandardCharsets.UTF_8), true, false);
    }

    private static KeySignature keySignature() {
        return new KeySignature(FPR.substring(24), "Alice <alice@example.org>", "Alice", "alice@example.org", "",
                SECONDS, 0, 0x13, KeyFlags.EXPORTABLE, 0, 303, new Notation[] {notation()});
    }

    private static Subkey subkey() {
        return new Subkey(FPR, FPR.substring(24), "GRIP", 303, "EdDSA", 255, "ed25519", SECONDS, SECONDS + 86400,
                KeyFlags.CAN_SIGN, null);
    }

    private static UserId userId() {
        return new UserId("Alice <alice@example.org>", "Alice", "alice@example.org", "", 3, 0, true,
                new KeySignature[] {keySignature()}, 4, SECONDS);
    }

    private static KeyInfo keyInfo() {
        return new KeyInfo(0, 2, KeyFlags.CAN_SIGN, FPR, new Subkey[] {subkey()}, new UserId[] {userId()}, 1, SECONDS);
    }

    private static DataSignature dataSignature() {
        return new DataSignature(FPR, FPR, "Alice <alice@example.org>", 0, true, "Success", 1, 4, 0, SECONDS, 0,
                "EdDSA", "SHA512", false, new Notation[] {notation()});
    }

    private static Verification verification() {
        return new Verification(new DataSignature[] {dataSignature()}, "release.txt");
    }

    private static CreatedSignature createdSignature() {
        return new CreatedSignature(FPR, "EdDSA", "SHA512", 0, SECONDS, 1);
    }

    private static EngineOption engineOption() {
        return new EngineOption("default-cache-ttl", "Configuration", "cache time", 2, 1, 1, 1, "N",
                new Object[] {"600"}, "ten minutes", new Object[] {"1"}, "once", new Object[] {"900"});
    }

    private static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    static Stream<Row> values() {
        return Stream.of(
                new Row("Notation", () -> new Object[] {"release@example.org", bytes("1.0"), true, false},
                        a -> new Notation((String) a[0], (byte[]) a[1], (Boolean) a[2], (Boolean) a[3]),
                        "Notation[", "name=release@example.org", "value=1.0"),
                new Row("KeySignature",
                        () -> new Object[] {FPR.substring(24), "Alice <alice@example.org>", "Alice",
                            "alice@example.org", "", SECONDS, SECONDS + 60, 0x13, KeyFlags.EXPORTABLE, 0, 303,
                            new Notation[] {notation()}},
                        a -> new KeySignature((String) a[0], (String) a[1], (String) a[2], (String) a[3],
                                (String) a[4], (Long) a[5], (Long) a[6], (Integer) a[7], (Integer) a[8],
                                (Integer) a[9], (Integer) a[10], (Notation[]) a[11]),
                        "KeySignature[", "keyId=" + FPR.substring(24), "userId=Alice <alice@example.org>",
                        "class=0x13", "created=" + WHEN),
                new Row("Subkey",
                        () -> new Object[] {FPR, FPR.substring(24), "GRIP", 303, "EdDSA", 255, "ed25519", SECONDS,
                            SECONDS + 86400, KeyFlags.CAN_SIGN | KeyFlags.EXPIRED, "D2760001"},
                        a -> new Subkey((String) a[0], (String) a[1], (String) a[2], (Integer) a[3], (String) a[4],
                                (Integer) a[5], (String) a[6], (Long) a[7], (Long) a[8], (Integer) a[9],
                                (String) a[10]),
                        "Subkey[", "fingerprint=" + FPR, "algorithm=EdDSA", "created=" + WHEN,
                        "expires=2023-11-15T22:13:20Z", "state=expired"),
                new Row("UserId",
                        () -> new Object[] {"Alice <alice@example.org>", "Alice", "alice@example.org", "", 3,
                            KeyFlags.REVOKED, true, new KeySignature[] {keySignature()}, 4, SECONDS},
                        a -> new UserId((String) a[0], (String) a[1], (String) a[2], (String) a[3], (Integer) a[4],
                                (Integer) a[5], (Boolean) a[6], (KeySignature[]) a[7], (Integer) a[8],
                                (Long) a[9]),
                        "UserId[", "text=Alice <alice@example.org>", "validity=MARGINAL", "state=revoked"),
                new Row("KeyInfo",
                        () -> new Object[] {0, 2, KeyFlags.CAN_SIGN, FPR, new Subkey[] {subkey()},
                            new UserId[] {userId()}, 1, SECONDS},
                        a -> new KeyInfo((Integer) a[0], (Integer) a[1], (Integer) a[2], (String) a[3],
                                (Subkey[]) a[4], (UserId[]) a[5], (Integer) a[6], (Long) a[7]),
                        "KeyInfo[", "fingerprint=" + FPR, "userId=Alice <alice@example.org>", "validity=MARGINAL"),
                new Row("KeySearchResult", () -> new Object[] {new KeyInfo[] {keyInfo()}, true},
                        a -> new KeySearchResult((KeyInfo[]) a[0], (Boolean) a[1]),
                        "KeySearchResult[", "fingerprint=" + FPR, "truncated=true"),
                new Row("DataSignature",
                        () -> new Object[] {FPR, FPR, "Alice <alice@example.org>", 0, true, "Success", 1, 4, 0,
                            SECONDS, SECONDS + 60, "EdDSA", "SHA512", false, new Notation[] {notation()}},
                        a -> new DataSignature((String) a[0], (String) a[1], (String) a[2], (Integer) a[3],
                                (Boolean) a[4], (String) a[5], (Integer) a[6], (Integer) a[7], (Integer) a[8],
                                (Long) a[9], (Long) a[10], (String) a[11], (String) a[12], (Boolean) a[13],
                                (Notation[]) a[14]),
                        "DataSignature[", "fingerprint=" + FPR, "userId=Alice <alice@example.org>", "good=true",
                        "status=Success", "created=" + WHEN),
                new Row("Verification",
                        () -> new Object[] {new DataSignature[] {dataSignature()}, "release.txt", bytes("signed")},
                        a -> new Verification((DataSignature[]) a[0], (String) a[1]).withData((byte[]) a[2]),
                        "Verification[", "signatures=[DataSignature[fingerprint=" + FPR, "fileName=release.txt"),
                new Row("Recipient", () -> new Object[] {FPR.substring(24), "ECDH", 17, "No secret key"},
                        a -> new Recipient((String) a[0], (String) a[1], (Integer) a[2], (String) a[3]),
                        "Recipient[", "keyId=" + FPR.substring(24), "algorithm=ECDH", "status=No secret key"),
                new Row("Decryption",
                        () -> new Object[] {new Recipient[] {new Recipient(FPR.substring(24), "ECDH", 0, "Success")},
                            "plain.txt", "AES256.CFB", "IDEA", true, false, verification(), bytes("plaintext")},
                        a -> new Decryption((Recipient[]) a[0], (String) a[1], (String) a[2], (String) a[3],
                                (Boolean) a[4], (Boolean) a[5], (Verification) a[6]).withData((byte[]) a[7]),
                        "Decryption[", "recipients=[Recipient[keyId=" + FPR.substring(24), "fileName=plain.txt",
                        "signatures=[DataSignature[fingerprint=" + FPR),
                new Row("ImportStatus", () -> new Object[] {FPR, 1, 9},
                        a -> new ImportStatus((String) a[0], (Integer) a[1], (Integer) a[2]),
                        "ImportStatus[", "fingerprint=" + FPR, "status=1", "error=9"),
                new Row("ImportResult",
                        () -> new Object[] {new int[] {3, 0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                            new ImportStatus[] {new ImportStatus(FPR, 1, 0)}},
                        a -> new ImportResult((int[]) a[0], (ImportStatus[]) a[1]),
                        "ImportResult[", "considered=3", "imported=2", "unchanged=1"),
                new Row("TofuInfo",
                        () -> new Object[] {"alice@example.org", 2, 1, 5L, 7L, SECONDS, SECONDS + 1, SECONDS + 2,
                            SECONDS + 3, "seen before"},
                        a -> new TofuInfo((String) a[0], (Integer) a[1], (Integer) a[2], (Long) a[3], (Long) a[4],
                                (Long) a[5], (Long) a[6], (Long) a[7], (Long) a[8], (String) a[9]),
                        "TofuInfo[", "userId=alice@example.org", "policy=AUTO", "signCount=5", "encryptCount=7"),
                new Row("CreatedSignature", () -> new Object[] {FPR, "EdDSA", "SHA512", 1, SECONDS, 1},
                        a -> new CreatedSignature((String) a[0], (String) a[1], (String) a[2], (Integer) a[3],
                                (Long) a[4], (Integer) a[5]),
                        "CreatedSignature[", "fingerprint=" + FPR, "mode=DETACHED", "hash=SHA512", "class=0x01",
                        "created=" + WHEN),
                new Row("Signing",
                        () -> new Object[] {new CreatedSignature[] {createdSignature()}, bytes("signature")},
                        a -> new Signing((CreatedSignature[]) a[0]).withData((byte[]) a[1]),
                        "Signing[", "signatures=[CreatedSignature[fingerprint=" + FPR),
                new Row("EngineInfo", () -> new Object[] {"2.2.40", "/usr/bin/gpg", "1.4.0", Protocol.OPENPGP},
                        a -> new EngineInfo((String) a[0], (String) a[1], (String) a[2], (Protocol) a[3]),
                        "EngineInfo[", "protocol=OPENPGP", "fileName=/usr/bin/gpg", "version=2.2.40"),
                new Row("EngineOption",
                        () -> new Object[] {"default-cache-ttl", "Configuration", "cache time", 2, 1, 1, 1, "N",
                            new Object[] {"600"}, "ten minutes", new Object[] {"1"}, "once", new Object[] {"900"}},
                        a -> new EngineOption((String) a[0], (String) a[1], (String) a[2], (Integer) a[3],
                                (Integer) a[4], (Integer) a[5], (Integer) a[6], (String) a[7], (Object[]) a[8],
                                (String) a[9], (Object[]) a[10], (String) a[11], (Object[]) a[12]),
                        "EngineOption[", "name=default-cache-ttl", "type=STRING", "value=[900]"),
                new Row("EngineComponent",
                        () -> new Object[] {"gpg-agent", "Private Keys", "/usr/bin/gpg-agent",
                            new EngineOption[] {engineOption()}},
                        a -> new EngineComponent((String) a[0], (String) a[1], (String) a[2],
                                (EngineOption[]) a[3]),
                        "EngineComponent[", "name=gpg-agent", "programName=/usr/bin/gpg-agent"),
                new Row("GnuPGGenkeyResult", () -> new Object[] {FPR, true, false}, a -> {
                    GnuPGGenkeyResult r = new GnuPGGenkeyResult();
                    r._fpr = (String) a[0];
                    r._primary = (Boolean) a[1];
                    r._sub = (Boolean) a[2];
                    return r;
                }, "GnuPGGenkeyResult[", "fingerprint=" + FPR, "primary=true", "subkey=false"));
    }

    /** Another value of an argument's type; an array of values becomes empty. */
    private static Object changed(Object argument) {
        if (argument instanceof String) {
            return argument + "'";
        } else if (argument instanceof Integer) {
            return (Integer) argument + 1;
        } else if (argument instanceof Long) {
            return (Long) argument + 1;
        } else if (argument instanceof Boolean) {
            return !(Boolean) argument;
        } else if (argument instanceof byte[]) {
            return Arrays.copyOf((byte[]) argument, ((byte[]) argument).length + 1);
        } else if (argument instanceof int[]) {
            int[] counts = ((int[]) argument).clone();
            counts[0]++;
            return counts;
        } else if (argument instanceof Object[]) {
            return Array.newInstance(argument.getClass().getComponentType(), 0);
        } else if (argument instanceof Protocol) {
            return argument == Protocol.CMS ? Protocol.OPENPGP : Protocol.CMS;
        } else if (argument instanceof Verification) {
            return new Verification(new DataSignature[0], null);
        }
        throw new IllegalArgumentException("no change known for " + argument);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("values")
    void equalByContentUnequalByAnyFieldAndNamedByItsKeyFields(Row row) {
        Object value = row.make.apply(row.arguments.get());
        Object same = row.make.apply(row.arguments.get());
        assertEquals(value, same);
        assertEquals(value.hashCode(), same.hashCode());
        assertNotEquals(null, value);
        assertNotEquals(value, row.name);

        int count = row.arguments.get().length;
        for (int i = 0; i < count; i++) {
            Object[] arguments = row.arguments.get();
            arguments[i] = changed(arguments[i]);
            Object other = row.make.apply(arguments);
            assertNotEquals(value, other, row.name + " with argument " + i + " changed: " + other);
            assertNotEquals(other, value, row.name + " with argument " + i + " changed: " + other);
        }

        String text = value.toString();
        for (String part : row.text) {
            assertTrue(text.contains(part), text + " should hold " + part);
        }
        assertTrue(text.startsWith(row.name + "[") && text.endsWith("]"), text);
    }
}
