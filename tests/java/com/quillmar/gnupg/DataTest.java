package com.quillmar.gnupg;

import static com.quillmar.gnupg.ScriptedInputStream.bytes;
import static com.quillmar.gnupg.ScriptedInputStream.count;
import static com.quillmar.gnupg.ScriptedInputStream.fail;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

class DataTest {
    private final GnuPGData data = GnuPGData.PEER;
    private long handle;

    private static byte[] randomBytes(int n, long seed) {
        byte[] b = new byte[n];
        new Random(seed).nextBytes(b);
        return b;
    }

    private static byte[] concat(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts) {
            out.writeBytes(p);
        }
        return out.toByteArray();
    }

    private byte[] contents() {
        RecordingOutputStream out = new RecordingOutputStream();
        data.gpgmeDataWrite(handle, out);
        return out.toByteArray();
    }

    @AfterEach
    void release() {
        data.gpgmeDataRelease(handle);
    }

    @Test
    void writeDeliversEveryByteInChunksAtOffsetZeroOfOneTo1024Bytes() {
        byte[] plain = randomBytes(2 * 1024 + 500, 1);
        handle = data.gpgmeDataNewFromMem(plain);
        assertNotEquals(0, handle);
        for (int round = 0; round < 2; round++) {  // a second write starts over at the beginning
            RecordingOutputStream out = new RecordingOutputStream();
            data.gpgmeDataWrite(handle, out);
            assertArrayEquals(plain, out.toByteArray(), "round " + round);
            assertTrue(out.calls().size() >= 3, out.calls().toString());
            for (RecordingOutputStream.Call c : out.calls()) {
                assertEquals(0, c.offset());
                assertTrue(c.length() >= 1 && c.length() <= 1024, c.toString());
            }
        }
    }

    @Test
    void emptyBuffersMakeNoWriteCall() {
        for (long h : new long[] {data.gpgmeDataNew(), data.gpgmeDataNewFromMem(new byte[0])}) {
            assertNotEquals(0, h);
            RecordingOutputStream out = new RecordingOutputStream();
            data.gpgmeDataWrite(h, out);
            assertEquals(List.of(), out.calls());
            data.gpgmeDataRelease(h);
        }
    }

    @Test
    void newFromMemKeepsItsOwnCopy() {
        byte[] plain = "held by GPGME".getBytes();
        handle = data.gpgmeDataNewFromMem(plain);
        Arrays.fill(plain, (byte) 0);
        assertArrayEquals("held by GPGME".getBytes(), contents());
    }

    @Test
    void nullPlainRaisesNullPointerException() {
        NullPointerException e = assertThrows(NullPointerException.class, () -> data.gpgmeDataNewFromMem(null));
        assertEquals("plain must not be null", e.getMessage());
    }

    @Test
    void readAsksFor1024BytesAtOffsetZeroAndSkipsZeroCounts() {
        byte[] a = randomBytes(1024, 2);
        byte[] b = randomBytes(7, 3);
        ScriptedInputStream in = new ScriptedInputStream(bytes(a), count(0), bytes(b), count(0));
        handle = data.gpgmeDataNew();
        data.gpgmeDataRead(handle, in);
        assertArrayEquals(concat(a, b), contents());
        assertEquals(5, in.calls().size());  // four steps, then the end of the stream
        for (ScriptedInputStream.Call c : in.calls()) {
            assertEquals(new ScriptedInputStream.Call(0, 1024), c);
        }
    }

    @Test
    void readWritesFromTheStartOfTheBuffer() {
        byte[] fresh = randomBytes(3000, 4);
        handle = data.gpgmeDataNewFromMem("old".getBytes());
        assertArrayEquals("old".getBytes(), contents());  // leaves the position at the end
        data.gpgmeDataRead(handle, new ByteArrayInputStream(fresh));
        assertArrayEquals(fresh, contents());

        // A longer old content is overwritten from its start; GPGME keeps the bytes beyond.
        byte[] old = new byte[5000];
        Arrays.fill(old, (byte) 'x');
        data.gpgmeDataRelease(handle);
        handle = data.gpgmeDataNewFromMem(old);
        data.gpgmeDataRead(handle, new ByteArrayInputStream(fresh));
        assertArrayEquals(concat(fresh, Arrays.copyOfRange(old, 3000, 5000)), contents());
    }

    @Test
    void streamAtItsEndAppendsNothing() {
        handle = data.gpgmeDataNew();
        ScriptedInputStream in = new ScriptedInputStream();
        data.gpgmeDataRead(handle, in);
        assertEquals(1, in.calls().size());
        assertArrayEquals(new byte[0], contents());
    }

    @Test
    void throwingWriteReachesTheCallerAfterTheEarlierChunks() {
        byte[] plain = randomBytes(5000, 5);
        handle = data.gpgmeDataNewFromMem(plain);
        RecordingOutputStream out = new RecordingOutputStream(2);
        IOException e = assertThrows(IOException.class, () -> data.gpgmeDataWrite(handle, out));
        assertEquals("write 2 refused", e.getMessage());
        assertEquals(2, out.calls().size());
        byte[] got = out.toByteArray();
        assertArrayEquals(Arrays.copyOf(plain, got.length), got);
        assertArrayEquals(plain, contents());  // the buffer itself is whole
    }

    @Test
    void throwingReadReachesTheCallerAfterTheEarlierChunks() {
        byte[] a = randomBytes(600, 6);
        ScriptedInputStream in = new ScriptedInputStream(bytes(a), fail("disk gone"), bytes(a));
        handle = data.gpgmeDataNew();
        IOException e = assertThrows(IOException.class, () -> data.gpgmeDataRead(handle, in));
        assertEquals("disk gone", e.getMessage());
        assertEquals(2, in.calls().size());
        assertArrayEquals(a, contents());
    }

    @Test
    void countsOutsideTheStreamContractEndTheTransfer() {
        byte[] a = randomBytes(100, 7);
        for (int bad : new int[] {-2, Integer.MIN_VALUE, 1025, Integer.MAX_VALUE}) {
            ScriptedInputStream in = new ScriptedInputStream(bytes(a), count(bad), bytes(a));
            handle = data.gpgmeDataNew();
            IllegalStateException e = assertThrows(IllegalStateException.class, () -> data.gpgmeDataRead(handle, in));
            assertEquals("input stream read returned " + bad + ", outside -1..1024", e.getMessage());
            assertEquals(2, in.calls().size());
            assertArrayEquals(a, contents(), "count " + bad);
            data.gpgmeDataRelease(handle);
        }
        handle = 0;
    }

    // 65536 chunks each way. The read side hands the stream one array for the whole call; the
    // write side gives up each chunk array as soon as it is written, which the probe sees when the
    // arrays of earlier calls can be collected while the native is still running.
    @Test
    void sixtyFourMebibytesTravelBothWaysWithConstantLocalReferences() {
        final long size = 64L << 20;
        handle = data.gpgmeDataNew();
        PatternInputStream in = new PatternInputStream(size);
        data.gpgmeDataRead(handle, in);
        assertTrue(in.sameArrayEveryCall());

        LeakProbeOutputStream out = new LeakProbeOutputStream(16384);
        data.gpgmeDataWrite(handle, out);
        assertEquals(size, out.received());
        assertEquals(-1, out.firstMismatch());
        assertEquals(4, out.probes());
        assertEquals(0, out.mostSurvivors());
    }
}
