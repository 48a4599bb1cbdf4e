package com.quillmar.gnupg;

/** The crypto protocols of GPGME, each served by its own engine. */
public enum Protocol {
    /** OpenPGP, served by gpg: the protocol of every operation of this library. */
    OPENPGP(0),
    /** CMS (S/MIME), served by gpgsm. */
    CMS(1),
    /** The gpgconf configuration tool. */
    GPGCONF(2),
    /** Raw Assuan connections. */
    ASSUAN(3),
    /** The g13 container tool. */
    G13(4),
    /** A UI server. */
    UISERVER(5),
    /** Spawned helper programs. */
    SPAWN(6),
    /** GPGME's default protocol. */
    DEFAULT(254),
    /** A protocol this library does not know. */
    UNKNOWN(255);

    private final int code;

    Protocol(int code) {
        this.code = code;
    }

    /**
     * Returns GPGME's number for the protocol.
     *
     * @return the {@code gpgme_protocol_t} value
     */
    public int code() {
        return code;
    }

    /**
     * Returns the protocol with GPGME's number.
     *
     * @param code a {@code gpgme_protocol_t} value
     * @return the protocol, {@link #UNKNOWN} for a number not listed here
     */
    public static Protocol fromCode(int code) {
        for (Protocol p : values()) {
            if (p.code == code) {
                return p;
            }
        }
        return UNKNOWN;
    }
}
