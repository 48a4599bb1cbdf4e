package com.quillmar.gnupg;

/**
 * Raised when an import failed after the engine had already dealt with some of the keys, for
 * instance when the keyring's disk filled up part way: the keys named in {@link #getResult()} are
 * in the keyring as it says, the rest of the input was not imported. The code, message and
 * {@link #getEngineReason()} are those of the failure ({@link ErrorCode#UNFINISHED} when gpg gave
 * up on the input, with its reason, e.g. "No space left on device").
 *
 * <pre>{@code
 * try {
 *     ctx.importKeys(Path.of("team.asc"));
 * } catch (ImportFailedException e) {
 *     System.out.println(e.getMessage() + "; imported before that: " + e.getResult().getImported());
 * }
 * }</pre>
 */
public class ImportFailedException extends GnuPGException {
    private static final long serialVersionUID = 1L;

    /** What the engine did before it failed. */
    private final transient ImportResult result;

    ImportFailedException(GnuPGException failure, ImportResult result) {
        super(failure);
        this.result = result;
    }

    /**
     * What the import did before it failed: the counts and a status for each key the engine
     * reached.
     *
     * @return the result so far
     */
    public ImportResult getResult() {
        return result;
    }
}
