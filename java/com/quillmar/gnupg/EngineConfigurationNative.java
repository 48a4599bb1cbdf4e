package com.quillmar.gnupg;

/** The natives that read and change the options of the engine's components through gpgconf. */
final class EngineConfigurationNative {
    static {
        NativeLibrary.load();
    }

    private EngineConfigurationNative() {
    }

    /** Every component with its options, for the home of the context's OpenPGP engine. */
    static native EngineComponent[] load(long context);

    /**
     * Changes options of one component and saves them; a null row resets its option, a null
     * element is an argument left out. Returns the component as it stands afterwards.
     */
    static native EngineComponent change(long context, String component, String[] options, String[][] values);
}
