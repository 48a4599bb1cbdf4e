package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * An option of an {@link EngineComponent} with its type, flags, level, default and current
 * value, as gpgconf reported them. An immutable copy; change options with
 * {@link EngineConfiguration#set} and {@link EngineConfiguration#reset}. Two are equal when every
 * field is.
 *
 * <p>Values are lists of arguments, one for an option that is given once and any number for a
 * {@link Flag#LIST list}. An argument is a {@link String} for the string types, a {@link Long}
 * for {@link Type#INT32} and {@link Type#UINT32}, and {@link #NO_ARGUMENT} where an option with
 * an {@link Flag#OPTIONAL optional} argument is given without it. An option of
 * {@link Type#NONE} takes no argument: its value is one {@link Long}, the number of times it
 * is given (gpg's {@code verbose} given twice has the value {@code [2]}).
 *
 * <pre>{@code
 * EngineOption ttl = ctx.engineConfiguration().option("gpg-agent", "default-cache-ttl");
 * List<Object> seconds = ttl.isSet() ? ttl.getValue() : ttl.getDefaultValue();
 * }</pre>
 */
public final class EngineOption extends Value {
    /** The argument of an option given without its optional argument. */
    public static final Object NO_ARGUMENT = new Object() {
        @Override
        public String toString() {
            return "(no argument)";
        }
    };

    /** The type of an option's argument, gpgconf's numbers. */
    public enum Type {
        /** No argument: the option is a flag, given some number of times. */
        NONE(0),
        /** A text. */
        STRING(1),
        /** A signed 32-bit number. */
        INT32(2),
        /** An unsigned 32-bit number. */
        UINT32(3),
        /** A file name (a text). */
        FILENAME(32),
        /** An LDAP server description (a text). */
        LDAP_SERVER(33),
        /** A key's fingerprint (a text). */
        KEY_FPR(34),
        /** A public key (a text). */
        PUB_KEY(35),
        /** A secret key (a text). */
        SEC_KEY(36),
        /** An alias and what it stands for, as in gpg's {@code group} (a text). */
        ALIAS_LIST(37),
        /** A type this library does not know; {@link #getBasicType()} says how to read it. */
        OTHER(-1);

        private final int code;

        Type(int code) {
            this.code = code;
        }

        static Type fromCode(int code) {
            for (Type t : values()) {
                if (t.code == code) {
                    return t;
                }
            }
            return OTHER;
        }
    }

    /** For whom gpgconf offers an option. */
    public enum Level {
        /** Every user. */
        BASIC,
        /** Users who know the component well. */
        ADVANCED,
        /** Experts. */
        EXPERT,
        /** Not offered in configuration dialogues. */
        INVISIBLE,
        /** The component's own use. */
        INTERNAL;

        static Level fromCode(int code) {
            Level[] all = values();
            return code >= 0 && code < all.length ? all[code] : INTERNAL;
        }
    }

    /** gpgconf's flags of an option, in the order of their bits. */
    public enum Flag {
        /** (gpgconf's group headings are not listed as options.) */
        GROUP,
        /** The argument may be left out. */
        OPTIONAL,
        /** The option may be given several times, its value a list. */
        LIST,
        /** A change takes effect in a running component at once. */
        RUNTIME,
        /** The option has a default value. */
        DEFAULT,
        /** The option has a description of its default instead of a value. */
        DEFAULT_DESC,
        /** The option has a description of its value without argument instead of a value. */
        NO_ARG_DESC,
        /** The option cannot be changed through gpgconf. */
        NO_CHANGE;

        static Set<Flag> fromBits(int bits) {
            Set<Flag> set = EnumSet.noneOf(Flag.class);
            for (Flag f : values()) {
                if ((bits & (1 << f.ordinal())) != 0) {
                    set.add(f);
                }
            }
            return Collections.unmodifiableSet(set);
        }
    }

    private final String name;
    private final String group;
    private final String description;
    private final Set<Flag> flags;
    private final Level level;
    private final Type type;
    private final Type basicType;
    private final String argumentName;
    private final List<Object> defaultValue;
    private final String defaultDescription;
    private final List<Object> noArgumentValue;
    private final String noArgumentDescription;
    private final List<Object> value;

    EngineOption(String name, String group, String description, int flags, int level, int type, int basicType,
            String argumentName, Object[] defaultValue, String defaultDescription, Object[] noArgumentValue,
            String noArgumentDescription, Object[] value) {
        this.name = name;
        this.group = group;
        this.description = description;
        this.flags = Flag.fromBits(flags);
        this.level = Level.fromCode(level);
        this.type = Type.fromCode(type);
        this.basicType = Type.fromCode(basicType);
        this.argumentName = argumentName;
        this.defaultValue = arguments(defaultValue);
        this.defaultDescription = defaultDescription;
        this.noArgumentValue = arguments(noArgumentValue);
        this.noArgumentDescription = noArgumentDescription;
        this.value = arguments(value);
    }

    private static List<Object> arguments(Object[] args) {
        List<Object> list = new ArrayList<>(args.length);
        for (Object a : args) {
            list.add(a == null ? NO_ARGUMENT : a);
        }
        return Collections.unmodifiableList(list);
    }

    /** @return the option's name, for instance {@code "default-cache-ttl"} */
    public String getName() {
        return name;
    }

    /** @return the name of gpgconf's group heading the option stands under, or null for none */
    public String getGroup() {
        return group;
    }

    /** @return the component's description of the option (in the engine's language), or null */
    public String getDescription() {
        return description;
    }

    /** @return the option's flags */
    public Set<Flag> getFlags() {
        return flags;
    }

    /** @return for whom the option is meant */
    public Level getLevel() {
        return level;
    }

    /** @return the type of the option's argument */
    public Type getType() {
        return type;
    }

    /**
     * @return the basic type the argument is read as: {@link Type#NONE}, {@link Type#STRING},
     *     {@link Type#INT32} or {@link Type#UINT32}
     */
    public Type getBasicType() {
        return basicType;
    }

    /** @return the short name of the argument, for instance {@code "N"}, or null */
    public String getArgumentName() {
        return argumentName;
    }

    /** @return the value the component uses when the option is not set; empty when none */
    public List<Object> getDefaultValue() {
        return defaultValue;
    }

    /** @return a description of the default instead of a value, or null */
    public String getDefaultDescription() {
        return defaultDescription;
    }

    /** @return the value the option has when it is given without argument; empty when none */
    public List<Object> getNoArgumentValue() {
        return noArgumentValue;
    }

    /** @return a description of the value without argument, or null */
    public String getNoArgumentDescription() {
        return noArgumentDescription;
    }

    /** @return the option's value in the component's configuration; empty when it is not set */
    public List<Object> getValue() {
        return value;
    }

    /** @return whether the option is set in the component's configuration */
    public boolean isSet() {
        return !value.isEmpty();
    }

    @Override
    Object[] content() {
        return new Object[] {name, group, description, flags, level, type, basicType, argumentName, defaultValue,
                defaultDescription, noArgumentValue, noArgumentDescription, value};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"name", name, "type", type, "value", value};
    }
}
