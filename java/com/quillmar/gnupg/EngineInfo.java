package com.quillmar.gnupg;

/**
 * GPGME's report of the engine it uses by default: the first engine of its list, which is the
 * OpenPGP engine gpg. The report reflects GPGME's defaults, not the file name or home
 * directory set on a context with {@link GnuPGContext#setEngineInfo}. Two are equal when every
 * field is.
 */
public final class EngineInfo extends Value {
    private final String version;
    private final String fileName;
    private final String requiredVersion;
    private final Protocol protocol;

    EngineInfo(String version, String fileName, String requiredVersion, Protocol protocol) {
        this.version = version;
        this.fileName = fileName;
        this.requiredVersion = requiredVersion;
        this.protocol = protocol;
    }

    /**
     * Returns the version of the engine, such as {@code "2.2.40"}.
     *
     * @return the engine's version, or null when GPGME reported no engine
     */
    public String getVersion() {
        return version;
    }

    /**
     * Returns the file name of the engine, such as {@code "/usr/bin/gpg"}.
     *
     * @return the engine's file name, or null when GPGME reported no engine
     */
    public String getFileName() {
        return fileName;
    }

    /**
     * Returns the oldest engine version that GPGME accepts.
     *
     * @return the required version, or null when GPGME reported no engine
     */
    public String getRequiredVersion() {
        return requiredVersion;
    }

    /**
     * Returns the protocol of the engine.
     *
     * @return the protocol; {@link Protocol#OPENPGP} for gpg
     */
    public Protocol getProtocol() {
        return protocol;
    }

    @Override
    Object[] content() {
        return new Object[] {version, fileName, requiredVersion, protocol};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"protocol", protocol, "fileName", fileName, "version", version,
                "requiredVersion", requiredVersion};
    }
}
