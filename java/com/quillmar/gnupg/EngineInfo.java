package com.quillmar.gnupg;

/**
 * A report of an engine: GPGME's default engine (the first of its list, the OpenPGP engine gpg),
 * or a context's own as {@link GnuPGContext#getEngineInfo()} gives it. Two are equal when every
 * field is.
 *
 * <pre>{@code
 * EngineInfo engine = ctx.getEngineInfo();
 * System.out.println(engine.getFileName() + " " + engine.getVersion() + ", GPGME " + EngineInfo.libraryVersion());
 * }</pre>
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
     * The version of gpgmebridge, for example {@code 1.0.0}: of these classes and of the native
     * library they loaded, which are refused at loading when the two differ.
     *
     * @return the version this library was built as
     */
    public static String libraryVersion() {
        NativeLibrary.load();
        return NativeVersion.libraryVersion();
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
