package com.quillmar.gnupg;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.security.Security;
import java.util.Arrays;
import java.util.Date;
import java.util.Iterator;
import org.bouncycastle.bcpg.ArmoredInputStream;
import org.bouncycastle.bcpg.ArmoredOutputStream;
import org.bouncycastle.bcpg.BCPGOutputStream;
import org.bouncycastle.bcpg.CompressionAlgorithmTags;
import org.bouncycastle.bcpg.HashAlgorithmTags;
import org.bouncycastle.bcpg.SymmetricKeyAlgorithmTags;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.bouncycastle.openpgp.PGPCompressedData;
import org.bouncycastle.openpgp.PGPCompressedDataGenerator;
import org.bouncycastle.openpgp.PGPEncryptedData;
import org.bouncycastle.openpgp.PGPEncryptedDataGenerator;
import org.bouncycastle.openpgp.PGPEncryptedDataList;
import org.bouncycastle.openpgp.PGPException;
import org.bouncycastle.openpgp.PGPLiteralData;
import org.bouncycastle.openpgp.PGPLiteralDataGenerator;
import org.bouncycastle.openpgp.PGPOnePassSignature;
import org.bouncycastle.openpgp.PGPOnePassSignatureList;
import org.bouncycastle.openpgp.PGPPrivateKey;
import org.bouncycastle.openpgp.PGPPublicKey;
import org.bouncycastle.openpgp.PGPPublicKeyEncryptedData;
import org.bouncycastle.openpgp.PGPPublicKeyRing;
import org.bouncycastle.openpgp.PGPSecretKeyRing;
import org.bouncycastle.openpgp.PGPSignature;
import org.bouncycastle.openpgp.PGPSignatureGenerator;
import org.bouncycastle.openpgp.PGPSignatureList;
import org.bouncycastle.openpgp.PGPUtil;
import org.bouncycastle.openpgp.jcajce.JcaPGPObjectFactory;
import org.bouncycastle.openpgp.operator.jcajce.JcaKeyFingerprintCalculator;
import org.bouncycastle.openpgp.operator.jcajce.JcaPGPContentSignerBuilder;
import org.bouncycastle.openpgp.operator.jcajce.JcaPGPContentVerifierBuilderProvider;
import org.bouncycastle.openpgp.operator.jcajce.JcePGPDataEncryptorBuilder;
import org.bouncycastle.openpgp.operator.jcajce.JcePublicKeyDataDecryptorFactoryBuilder;
import org.bouncycastle.openpgp.operator.jcajce.JcePublicKeyKeyEncryptionMethodGenerator;

/**
 * Bouncy Castle's OpenPGP doing what the bridge's operations do, with the choices gpg makes for
 * the benchmark key: AES-256 with an integrity packet and SHA-256 signatures; armored, ZLIB
 * compression and clear-text signatures over canonical text, or binary, uncompressed and normal
 * signatures (one-pass signature, literal data, signature). Curve25519 key agreement and Ed25519
 * run in the Bouncy Castle provider, the bulk AES in the JDK's own provider (SunJCE).
 */
final class BcOpenPgp {
    private static final String BC = "BC";
    private static final String JDK_AES = "SunJCE";

    private final PGPPublicKey encryptionKey;
    private final PGPPublicKey signingPublicKey;
    private final PGPPrivateKey decryptionKey;
    private final PGPPrivateKey signingKey;
    private final SecureRandom random = new SecureRandom();
    private final boolean binary;

    /** Reads the exported key pair: {@code pub} and {@code sec} as written by gpg --export. */
    BcOpenPgp(Path pub, Path sec, boolean binary) throws IOException, PGPException {
        this.binary = binary;
        if (Security.getProvider(BC) == null) {
            Security.addProvider(new BouncyCastleProvider());
        }
        JcaKeyFingerprintCalculator fp = new JcaKeyFingerprintCalculator();
        PGPPublicKeyRing pubRing;
        try (InputStream in = PGPUtil.getDecoderStream(Files.newInputStream(pub))) {
            pubRing = new PGPPublicKeyRing(in, fp);
        }
        PGPSecretKeyRing secRing;
        try (InputStream in = PGPUtil.getDecoderStream(Files.newInputStream(sec))) {
            secRing = new PGPSecretKeyRing(in, fp);
        }
        PGPPublicKey enc = null;
        for (Iterator<PGPPublicKey> it = pubRing.getPublicKeys(); it.hasNext();) {
            PGPPublicKey k = it.next();
            if (!k.isMasterKey() && k.isEncryptionKey()) {
                enc = k;
            }
        }
        if (enc == null) {
            throw new PGPException("no encryption subkey");
        }
        encryptionKey = enc;
        signingPublicKey = pubRing.getPublicKey();
        // The keys carry no passphrase.
        decryptionKey = secRing.getSecretKey(enc.getKeyID()).extractPrivateKey(null);
        signingKey = secRing.getSecretKey().extractPrivateKey(null);
    }

    byte[] encrypt(byte[] plain) throws IOException, PGPException {
        JcePGPDataEncryptorBuilder cipher = new JcePGPDataEncryptorBuilder(SymmetricKeyAlgorithmTags.AES_256)
                .setWithIntegrityPacket(true).setSecureRandom(random).setProvider(JDK_AES);
        PGPEncryptedDataGenerator generator = new PGPEncryptedDataGenerator(cipher);
        generator.addMethod(new JcePublicKeyKeyEncryptionMethodGenerator(encryptionKey).setProvider(BC)
                .setSecureRandom(random));
        ByteArrayOutputStream sink = new ByteArrayOutputStream(binary ? plain.length + 1024 : 0);
        try (OutputStream armor = binary ? sink : new ArmoredOutputStream(sink)) {
            OutputStream encrypted = generator.open(armor, new byte[1 << 16]);
            PGPCompressedDataGenerator compressor = binary ? null
                    : new PGPCompressedDataGenerator(CompressionAlgorithmTags.ZLIB);
            OutputStream compressed = binary ? encrypted : compressor.open(encrypted);
            PGPLiteralDataGenerator literal = new PGPLiteralDataGenerator();
            try (OutputStream out = literal.open(compressed, PGPLiteralData.BINARY, "", plain.length, new Date())) {
                out.write(plain);
            }
            if (compressor != null) {
                compressor.close();
            }
            generator.close();
        }
        return sink.toByteArray();
    }

    byte[] decrypt(byte[] message) throws IOException, PGPException {
        JcaPGPObjectFactory factory = new JcaPGPObjectFactory(PGPUtil.getDecoderStream(new ByteArrayInputStream(message)));
        Object o = factory.nextObject();
        if (!(o instanceof PGPEncryptedDataList)) {
            o = factory.nextObject();
        }
        PGPPublicKeyEncryptedData encrypted = null;
        for (PGPEncryptedData d : (PGPEncryptedDataList) o) {
            if (d instanceof PGPPublicKeyEncryptedData p && p.getKeyID() == encryptionKey.getKeyID()) {
                encrypted = p;
            }
        }
        if (encrypted == null) {
            throw new PGPException("not encrypted to the benchmark key");
        }
        InputStream clear = encrypted.getDataStream(new JcePublicKeyDataDecryptorFactoryBuilder()
                .setProvider(BC).setContentProvider(JDK_AES).build(decryptionKey));
        Object content = new JcaPGPObjectFactory(clear).nextObject();
        if (content instanceof PGPCompressedData c) {
            content = new JcaPGPObjectFactory(c.getDataStream()).nextObject();
        }
        byte[] plain = ((PGPLiteralData) content).getInputStream().readAllBytes();
        if (encrypted.isIntegrityProtected() && !encrypted.verify()) {
            throw new PGPException("integrity check failed");
        }
        return plain;
    }

    /** A clear-text signature, the text's lines dash-escaped by the armor; binary: a normal signature. */
    byte[] sign(byte[] text) throws IOException, PGPException {
        if (binary) {
            return signBinary(text);
        }
        PGPSignatureGenerator generator = new PGPSignatureGenerator(
                new JcaPGPContentSignerBuilder(signingKey.getPublicKeyPacket().getAlgorithm(), HashAlgorithmTags.SHA256)
                        .setProvider(BC));
        generator.init(PGPSignature.CANONICAL_TEXT_DOCUMENT, signingKey);
        ByteArrayOutputStream sink = new ByteArrayOutputStream(text.length + 1024);
        try (ArmoredOutputStream armor = new ArmoredOutputStream(sink)) {
            armor.beginClearText(HashAlgorithmTags.SHA256);
            int lines = forEachLine(text, (start, end, first) -> {
                if (!first) {
                    generator.update(CRLF);
                }
                generator.update(text, start, trimmedEnd(text, start, end) - start);
            });
            armor.write(text);
            if (lines > 0 && text[text.length - 1] != '\n') {
                armor.write('\n');
            }
            armor.endClearText();
            generator.generate().encode(new BCPGOutputStream(armor));
        }
        return sink.toByteArray();
    }

    /** One-pass signature, literal data, signature: what gpg --sign makes without compression. */
    private byte[] signBinary(byte[] data) throws IOException, PGPException {
        PGPSignatureGenerator generator = new PGPSignatureGenerator(
                new JcaPGPContentSignerBuilder(signingKey.getPublicKeyPacket().getAlgorithm(), HashAlgorithmTags.SHA256)
                        .setProvider(BC));
        generator.init(PGPSignature.BINARY_DOCUMENT, signingKey);
        ByteArrayOutputStream sink = new ByteArrayOutputStream(data.length + 1024);
        BCPGOutputStream packets = new BCPGOutputStream(sink);
        generator.generateOnePassVersion(false).encode(packets);
        PGPLiteralDataGenerator literal = new PGPLiteralDataGenerator();
        try (OutputStream out = literal.open(packets, PGPLiteralData.BINARY, "", data.length, new Date())) {
            out.write(data);
        }
        generator.update(data);
        generator.generate().encode(packets);
        packets.flush();
        return sink.toByteArray();
    }

    /** Verifies a normal signed message and returns its data. */
    private byte[] verifyBinary(byte[] message) throws IOException, PGPException {
        JcaPGPObjectFactory factory = new JcaPGPObjectFactory(new ByteArrayInputStream(message));
        Object o = factory.nextObject();
        if (o instanceof PGPCompressedData c) {
            factory = new JcaPGPObjectFactory(c.getDataStream());
            o = factory.nextObject();
        }
        PGPOnePassSignature onePass = ((PGPOnePassSignatureList) o).get(0);
        onePass.init(new JcaPGPContentVerifierBuilderProvider().setProvider(BC), signingPublicKey);
        byte[] data = ((PGPLiteralData) factory.nextObject()).getInputStream().readAllBytes();
        onePass.update(data);
        PGPSignatureList signatures = (PGPSignatureList) factory.nextObject();
        if (!onePass.verify(signatures.get(0))) {
            throw new PGPException("bad signature");
        }
        return data;
    }

    /** Verifies a clear-signed message and returns its text; binary: a normal signed message. */
    byte[] verify(byte[] message) throws IOException, PGPException {
        if (binary) {
            return verifyBinary(message);
        }
        ArmoredInputStream armor = new ArmoredInputStream(new ByteArrayInputStream(message));
        ByteArrayOutputStream textOut = new ByteArrayOutputStream(message.length);
        byte[] chunk = new byte[1];
        while (armor.isClearText()) {
            int c = armor.read();
            if (c < 0) {
                break;
            }
            chunk[0] = (byte) c;
            textOut.write(chunk, 0, 1);
        }
        byte[] read = textOut.toByteArray();
        // The stream leaves clear-text mode only after the first byte of the armor line.
        int textEnd = read.length;
        while (textEnd > 0 && read[textEnd - 1] != '\n') {
            textEnd--;
        }
        byte[] text = Arrays.copyOf(read, textEnd);
        PGPSignatureList signatures = (PGPSignatureList) new JcaPGPObjectFactory(armor).nextObject();
        PGPSignature signature = signatures.get(0);
        signature.init(new JcaPGPContentVerifierBuilderProvider().setProvider(BC), signingPublicKey);
        // The line end before the signature armor belongs to the framing, not to the text.
        int length = text.length;
        if (length > 0 && text[length - 1] == '\n') {
            length--;
            if (length > 0 && text[length - 1] == '\r') {
                length--;
            }
        }
        byte[] signed = text;
        int signedLength = length;
        forEachLine(signed, 0, signedLength, (start, end, first) -> {
            if (!first) {
                signature.update(CRLF);
            }
            signature.update(signed, start, trimmedEnd(signed, start, end) - start);
        });
        if (!signature.verify()) {
            throw new PGPException("bad signature");
        }
        return text;
    }

    private static final byte[] CRLF = "\r\n".getBytes(StandardCharsets.US_ASCII);

    private interface LineVisitor {
        void line(int start, int end, boolean first) throws PGPException;
    }

    private static int forEachLine(byte[] b, LineVisitor v) throws PGPException {
        int n = b.length;
        if (n > 0 && b[n - 1] == '\n') {
            n--; // the text's final line end is not signed
        }
        return forEachLine(b, 0, n, v);
    }

    /** Calls {@code v} for each line of {@code b[from, to)}, without its line end. */
    private static int forEachLine(byte[] b, int from, int to, LineVisitor v) throws PGPException {
        int start = from;
        int count = 0;
        for (int i = from; i <= to; i++) {
            if (i == to || b[i] == '\n') {
                int end = (i > start && b[i - 1] == '\r') ? i - 1 : i;
                v.line(start, end, count == 0);
                count++;
                start = i + 1;
            }
        }
        return count;
    }

    /** Trailing blanks are not part of a clear-signed line. */
    private static int trimmedEnd(byte[] b, int start, int end) {
        while (end > start && (b[end - 1] == ' ' || b[end - 1] == '\t' || b[end - 1] == '\r')) {
            end--;
        }
        return end;
    }
}
