package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * A component of the engine that gpgconf configures ({@code "gpg"}, {@code "gpg-agent"},
 * {@code "dirmngr"}, ...) with its options, as they stood when read. An immutable copy; equal
 * when every field is, the options included.
 *
 * <pre>{@code
 * EngineComponent agent = ctx.engineConfiguration().component("gpg-agent");
 * for (EngineOption option : agent.getOptions()) {
 *     System.out.println(option.getName() + " = " + option.getValue());
 * }
 * }</pre>
 */
public final class EngineComponent extends Value {
    private final String name;
    private final String description;
    private final String programName;
    private final List<EngineOption> options;

    EngineComponent(String name, String description, String programName, EngineOption[] options) {
        this.name = name;
        this.description = description;
        this.programName = programName;
        this.options = Collections.unmodifiableList(Arrays.asList(options));
    }

    /** @return the component's name, for instance {@code "gpg-agent"} */
    public String getName() {
        return name;
    }

    /** @return what the component is, for instance {@code "Private Keys"} */
    public String getDescription() {
        return description;
    }

    /** @return the absolute file name of the component's program */
    public String getProgramName() {
        return programName;
    }

    /** @return the options in gpgconf's order (its group headings are the options' groups) */
    public List<EngineOption> getOptions() {
        return options;
    }

    /**
     * Looks up an option by name.
     *
     * @param optionName the option's name, for instance {@code "default-cache-ttl"}
     * @return the option
     * @throws IllegalArgumentException if the component has no such option
     */
    public EngineOption getOption(String optionName) {
        for (EngineOption o : options) {
            if (o.getName().equals(optionName)) {
                return o;
            }
        }
        throw new IllegalArgumentException("the component " + name + " has no option " + optionName);
    }

    @Override
    Object[] content() {
        return new Object[] {name, description, programName, options};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"name", name, "description", description, "programName", programName};
    }
}
