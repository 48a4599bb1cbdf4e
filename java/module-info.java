/**
 * GnuPG for Java programs through GPGME: contexts, keys, data buffers and the operations on them.
 */
module com.quillmar.gnupg {
    exports com.quillmar.gnupg;
}
