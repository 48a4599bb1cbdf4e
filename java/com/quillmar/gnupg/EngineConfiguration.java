package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;

/**
 * The configuration of the engine's components — gpg, gpg-agent, dirmngr and the others gpgconf
 * knows — for the home of a {@link GnuPGContext}: read their options as typed values, set or
 * reset them. Obtained with {@link GnuPGContext#engineConfiguration()}; its operations run on
 * the context like the context's own, print nothing, and raise {@link GnuPGException} for what
 * gpgconf refuses.
 *
 * <pre>{@code
 * EngineConfiguration config = ctx.engineConfiguration();
 * EngineOption ttl = config.option("gpg-agent", "default-cache-ttl");
 * System.out.println(ttl.getValue().isEmpty() ? ttl.getDefaultValue() : ttl.getValue());
 * config.set("gpg-agent", "default-cache-ttl", 300);
 * config.set("dirmngr", "keyserver", "hkp://keys.example.org");
 * config.reset("gpg", "default-key");
 * }</pre>
 *
 * <p>A change is written to the component's configuration file in the context's home (its
 * {@code gpg.conf}, {@code gpg-agent.conf}, {@code dirmngr.conf}) and reaches running components
 * of that home as gpgconf makes it reach them; the next gpg run sees it. The change is read back
 * afterwards: a value gpgconf did not take raises {@link GnuPGException}.
 */
public final class EngineConfiguration {
    private final GnuPGContext context;

    EngineConfiguration(GnuPGContext context) {
        this.context = context;
    }

    /**
     * Reads every component's options.
     *
     * @return the components in gpgconf's order
     * @throws GnuPGException if gpgconf cannot be run or fails
     */
    public List<EngineComponent> components() {
        return Collections.unmodifiableList(Arrays.asList(context.callOperation(EngineConfigurationNative::load)));
    }

    /**
     * Reads one component's options.
     *
     * @param name the component's name, for instance {@code "gpg-agent"}
     * @return the component
     * @throws IllegalArgumentException if gpgconf knows no such component
     */
    public EngineComponent component(String name) {
        Objects.requireNonNull(name, "name");
        for (EngineComponent c : components()) {
            if (c.getName().equals(name)) {
                return c;
            }
        }
        throw new IllegalArgumentException("the engine has no component " + name);
    }

    /**
     * Reads one option.
     *
     * @param component the component's name
     * @param option the option's name
     * @return the option
     * @throws IllegalArgumentException if there is no such component or option
     */
    public EngineOption option(String component, String option) {
        return component(component).getOption(Objects.requireNonNull(option, "option"));
    }

    /**
     * Sets an option and saves the component's configuration.
     *
     * @param component the component's name, for instance {@code "gpg-agent"}
     * @param option the option's name, for instance {@code "default-cache-ttl"}
     * @param values the arguments as {@link EngineOption} describes them (a {@link String} or a
     *     {@link Number}, or {@link EngineOption#NO_ARGUMENT}); several only for a list option;
     *     none for an option of {@link EngineOption.Type#NONE}, which is then given once
     * @return the option as it stands afterwards
     * @throws IllegalArgumentException if there is no such component or option, the option
     *     cannot be changed, or a value does not fit the option's type (the message says which)
     * @throws GnuPGException if gpgconf refuses the change, for instance because the component
     *     rejects the value
     */
    public EngineOption set(String component, String option, Object... values) {
        String[] texts = new String[values.length];
        for (int i = 0; i < values.length; i++) {
            texts[i] = text(Objects.requireNonNull(values[i], "value"));
        }
        return change(component, option, texts);
    }

    /**
     * Removes an option from the component's configuration, so that its default applies.
     *
     * @param component the component's name
     * @param option the option's name
     * @return the option as it stands afterwards
     * @throws IllegalArgumentException if there is no such component or option, or it cannot be
     *     changed
     * @throws GnuPGException if gpgconf refuses the change
     */
    public EngineOption reset(String component, String option) {
        return change(component, option, null);
    }

    private EngineOption change(String component, String option, String[] texts) {
        Objects.requireNonNull(component, "component");
        Objects.requireNonNull(option, "option");
        EngineComponent changed = context.callOperation(
                ctx -> EngineConfigurationNative.change(ctx, component, new String[] {option}, new String[][] {texts}));
        return changed.getOption(option);
    }

    /** A value's text for gpgconf; null for an argument left out. */
    private static String text(Object value) {
        if (value == EngineOption.NO_ARGUMENT) {
            return null;
        }
        if (value instanceof String) {
            String s = (String) value;
            if (s.indexOf('\n') >= 0 || s.indexOf('\r') >= 0) {
                throw new IllegalArgumentException("an option's value must not contain line breaks");
            }
            return s;
        }
        if (value instanceof Long || value instanceof Integer || value instanceof Short || value instanceof Byte) {
            return value.toString();
        }
        throw new IllegalArgumentException("an option's value is a String or an integer, not "
                + value.getClass().getName());
    }
}
