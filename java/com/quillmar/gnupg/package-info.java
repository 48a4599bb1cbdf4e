/**
 * GnuPG for Java: the keyring, agent and engine of a local GnuPG installation, through GPGME.
 *
 * <p>{@link com.quillmar.gnupg.GnuPGContext} is where everything starts: it lists and looks up
 * {@linkplain com.quillmar.gnupg.GnuPGKey keys}, encrypts, signs, decrypts and verifies in
 * String, byte[], stream and {@linkplain com.quillmar.gnupg.GnuPGData buffer} forms, imports,
 * exports, deletes and {@linkplain com.quillmar.gnupg.KeyParameters generates} keys, and
 * changes passphrases. Verification and decryption report every signature with its signer
 * ({@link com.quillmar.gnupg.Verification}, {@link com.quillmar.gnupg.Decryption}); demand the
 * expected signer with {@link com.quillmar.gnupg.Verification#requireSignedBy(String...)}.
 * Passphrases come from a {@link com.quillmar.gnupg.PassphraseProvider};
 * failures arrive as {@link com.quillmar.gnupg.GnuPGException}s whose message says what failed
 * and why, with GPGME's error code as an {@link com.quillmar.gnupg.ErrorCode}.
 *
 * <p>What operations return ({@link com.quillmar.gnupg.KeyInfo}, {@link com.quillmar.gnupg.Verification},
 * {@link com.quillmar.gnupg.ImportResult} and the other results) are immutable values: final
 * classes that hold copies and need no closing, equal when their content is (bytes compared by
 * value), with a {@code toString()} of the form {@code Subkey[fingerprint=..., algorithm=EdDSA]}
 * that names their key fields. Points in time are {@link java.time.Instant}s; a time that is
 * unknown, or an expiry that never comes, is {@code null}.
 *
 * <p>Contexts, keys and buffers are {@link java.lang.AutoCloseable}: closing frees the GPGME
 * object at once, and one that was forgotten is freed after it becomes unreachable. A closed
 * object raises {@link java.lang.IllegalStateException}.
 *
 * <p>The native library is loaded when the first class of the package is used, from the first
 * of: the file named by the system property {@code gpgmebridge.library}; a
 * {@code libgpgmebridge.so} in a directory of {@code java.library.path}; the library for the
 * JVM's architecture (x86-64 or 32-bit x86) that the jar carries, extracted to a private
 * temporary file. A failed load raises {@link java.lang.UnsatisfiedLinkError} naming the file
 * it tried and why it failed.
 */
package com.quillmar.gnupg;
