/** Encrypts a file for a recipient's key with gpgmebridge. */
module com.quillmar.examples.encryptfile {
    requires com.quillmar.gnupg;
}
