// Native methods of com.quillmar.gnupg.EngineConfigurationNative: the options of the engine's
// components (gpg, gpg-agent, dirmngr, ...) as gpgconf reports them for the context's home,
// copied into EngineComponent and EngineOption values, and changes to them saved through
// gpgconf and read back.
#include "com_quillmar_gnupg_EngineConfigurationNative.h"

#include "engine/gpgconf_home.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"
#include "engine/operation_loop.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Loads the configuration of every component for the context's home. Null with a
// GnuPGException pending when gpgconf fails.
ConfPtr load_configuration(JNIEnv* env, gpgme_ctx_t ctx) {
    if (UTILS_onErrorThrowException(env, aim_gpgconf_at_home(ctx))) return nullptr;
    gpgme_conf_comp_t conf = nullptr;
    const gpgme_error_t err = gpgme_op_conf_load(ctx, &conf);
    // Ownership is taken before the error is looked at, so the early return below also releases
    // whatever the load handed out.
    ConfPtr owned(conf);
    if (UTILS_onErrorThrowException(env, err)) return nullptr;
    return owned;
}

// The Java classes and constructors that the builders below need, looked up once per native call
// and passed along by reference. The Object class is a local reference, so an instance must not
// outlive the native call that loaded it.
struct ValueClasses {
    JavaConstructor component, option, number;
    jclass object = nullptr;

    // False with the lookup error pending.
    bool load(JNIEnv* env) {
        object = env->FindClass("java/lang/Object");
        return object &&
               component.find(env, "com/quillmar/gnupg/EngineComponent",
                              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                              "[Lcom/quillmar/gnupg/EngineOption;)V") &&
               option.find(env, "com/quillmar/gnupg/EngineOption",
                           "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIIILjava/lang/String;"
                           "[Ljava/lang/Object;Ljava/lang/String;[Ljava/lang/Object;Ljava/lang/String;"
                           "[Ljava/lang/Object;)V") &&
               number.find(env, "java/lang/Long", "(J)V");
    }
};

// A group entry is a heading within the option list, not an option with a value. Counting, copying
// and searching all have to leave it out.
bool is_group(const gpgme_conf_opt_t o) {
    return (o->flags & GPGME_CONF_GROUP) != 0;
}

// The arguments of a value as Strings and Longs by the option's basic type; an argument the
// option was given without is a null element. Null with an exception pending on failure.
jobjectArray arguments(JNIEnv* env, const ValueClasses& c, gpgme_conf_arg_t first, gpgme_conf_type_t type) {
    // Held by a LocalRef so that a failure inside the loop drops the half-filled array; release at
    // the end hands it to the caller.
    LocalRef<jobjectArray> array(env, env->NewObjectArray(list_length(first), c.object, nullptr));
    if (!array.get()) return nullptr;
    jsize i = 0;
    for (gpgme_conf_arg_t a = first; a; a = a->next, ++i) {
        // The new array is filled with nulls, so skipping the store is what leaves a null element.
        // The loop still advances the index, which keeps later arguments in their places.
        if (a->no_arg) continue;
        jobject value = nullptr;
        switch (type) {
            case GPGME_CONF_NONE:
                // An option without an argument type carries the number of times it was given, so
                // a flag given twice becomes the Long 2.
                value = c.number.make(env, static_cast<jlong>(a->value.count));
                break;
            case GPGME_CONF_INT32:
                value = c.number.make(env, static_cast<jlong>(a->value.int32));
                break;
            case GPGME_CONF_UINT32:
                value = c.number.make(env, static_cast<jlong>(a->value.uint32));
                break;
            default:
                value = new_string_or_null(env, a->value.string);
                break;
        }
        LocalRef<jobject> element(env, value);
        // A null value can be a legitimate null string, so only the pending exception tells a
        // failure.
        if (env->ExceptionCheck()) return nullptr;
        env->SetObjectArrayElement(array.get(), i, element.get());
    }
    return array.release();
}

// Null with an exception pending when the virtual machine fails.
jobject option_value(JNIEnv* env, const ValueClasses& c, gpgme_conf_opt_t o, const char* group) {
    // Room for six strings, three arrays and the finished option, ten references, plus the passing
    // ones that arguments makes. Any early return drops them all with the frame.
    JniLocalFrame frame(env, 16);
    if (!frame.ok()) return nullptr;
    jstring name = new_string_or_null(env, o->name);
    jstring group_name = new_string_or_null(env, group);
    jstring description = new_string_or_null(env, o->description);
    jstring argname = new_string_or_null(env, o->argname);
    // The three argument lists are read by the basic type, because that decides which member of
    // the value union is filled.
    jobjectArray defaults = arguments(env, c, o->default_value, o->alt_type);
    jstring default_description = new_string_or_null(env, o->default_description);
    jobjectArray no_arg = arguments(env, c, o->no_arg_value, o->alt_type);
    jstring no_arg_description = new_string_or_null(env, o->no_arg_description);
    jobjectArray value = arguments(env, c, o->value, o->alt_type);
    if (env->ExceptionCheck()) return nullptr;
    jobject made = c.option.make(env, name, group_name, description, static_cast<jint>(o->flags),
                                 static_cast<jint>(o->level), static_cast<jint>(o->type),
                                 static_cast<jint>(o->alt_type), argname, defaults, default_description, no_arg,
                                 no_arg_description, value);
    // Popping the frame frees the parts and carries only the finished option over into the
    // caller's frame.
    return made ? frame.pop(made) : nullptr;
}

// The component with its options, the group headings folded into the options' group names.
jobject component_value(JNIEnv* env, const ValueClasses& c, gpgme_conf_comp_t comp) {
    JniLocalFrame frame(env, 8);
    if (!frame.ok()) return nullptr;
    jsize count = 0;
    // A Java array cannot grow, so a first pass finds its size. A heading, two options, another
    // heading and one option give 3.
    for (gpgme_conf_opt_t o = comp->options; o; o = o->next) count += is_group(o) ? 0 : 1;
    jobjectArray options = env->NewObjectArray(count, c.option.cls, nullptr);
    if (!options) return nullptr;
    // The latest heading seen applies to the options after it until the next one; options ahead of
    // the first heading get a null group name. The pointer borrows from the component list, which
    // the caller keeps alive.
    const char* group = nullptr;
    jsize i = 0;
    for (gpgme_conf_opt_t o = comp->options; o; o = o->next) {
        if (is_group(o)) {
            group = o->name;
            continue;
        }
        // Each option's reference is dropped at the end of its turn, so the small frame is enough
        // however many options the component has.
        LocalRef<jobject> option(env, option_value(env, c, o, group));
        if (!option.get()) return nullptr;
        env->SetObjectArrayElement(options, i++, option.get());
    }
    jstring name = new_string_or_null(env, comp->name);
    jstring description = new_string_or_null(env, comp->description);
    jstring program = new_string_or_null(env, comp->program_name);
    if (env->ExceptionCheck()) return nullptr;
    jobject made = c.component.make(env, name, description, program, options);
    return made ? frame.pop(made) : nullptr;
}

// The match is exact, and null means no such component. The result points into the given list and
// is valid only as long as the ConfPtr that owns it.
gpgme_conf_comp_t find_component(gpgme_conf_comp_t first, const char* name) {
    for (gpgme_conf_comp_t c = first; c; c = c->next)
        if (c->name && std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

// Headings are passed over, so asking for a heading's name gives null and change reports it as an
// option that does not exist.
gpgme_conf_opt_t find_option(gpgme_conf_comp_t comp, const char* name) {
    for (gpgme_conf_opt_t o = comp->options; o; o = o->next)
        if (!is_group(o) && o->name && std::strcmp(o->name, name) == 0) return o;
    return nullptr;
}

// Carries the type because the release function needs it to know whether the values are strings to
// be freed. Releasing the first argument frees the whole chain linked behind it.
struct ArgReleaser {
    gpgme_conf_type_t type;
    void operator()(gpgme_conf_arg_t arg) const { gpgme_conf_arg_release(arg, type); }
};
using ArgPtr = std::unique_ptr<gpgme_conf_arg, ArgReleaser>;

// A number in the given range, or nothing for a text that is not one.
std::optional<long long> parse_number(const std::string& text, long long min, long long max) {
    // For an empty text strtoll returns 0 with the end pointer on the terminator, so without this
    // check it would pass as the number 0.
    if (text.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // Each test catches a different case: errno a number beyond long long, the end pointer
    // trailing text as in "12x", and the range a value such as 5000000000 that fits long long but
    // not an unsigned int.
    if (errno != 0 || *end != '\0' || n < min || n > max) return std::nullopt;
    return n;
}

// What the caller asked of one option: nothing for a reset, else the arguments' texts, where
// nothing stands for an argument left out.
using Arguments = std::optional<std::vector<std::optional<std::string>>>;

// The option's new arguments made from their texts, by its basic type. Null and `why` set when
// a text does not fit the option.
gpgme_error_t make_arguments(gpgme_conf_opt_t o, const std::vector<std::optional<std::string>>& texts,
                             ArgPtr& out, std::string& why) {
    const gpgme_conf_type_t type = o->alt_type;
    if (texts.size() > 1 && !(o->flags & GPGME_CONF_LIST)) {
        why = "takes one value, not a list";
        return GPG_ERR_INV_VALUE;
    }
    // A flag without a count is given once.
    std::vector<std::optional<std::string>> values = texts;
    // An empty row for a flag becomes the single text "1", so it is switched on with a count of 1.
    // value_is applies the same rule when it checks the result.
    if (values.empty() && type == GPGME_CONF_NONE) values.emplace_back("1");
    if (values.empty()) {
        why = "needs a value";
        return GPG_ERR_INV_VALUE;
    }
    // Owns the first argument and, through its links, those appended later, so each return from
    // within the loop frees what was built so far.
    ArgPtr chain(nullptr, ArgReleaser{type});
    gpgme_conf_arg_t last = nullptr;
    for (const std::optional<std::string>& text : values) {
        gpgme_conf_arg_t arg = nullptr;
        gpgme_error_t err = 0;
        if (!text) {
            if (!(o->flags & GPGME_CONF_OPTIONAL)) {
                why = "needs its argument";
                return GPG_ERR_INV_VALUE;
            }
            // A null value makes an argument that is marked as left out, which only options with
            // an optional argument may have.
            err = gpgme_conf_arg_new(&arg, type, nullptr);
        } else if (type == GPGME_CONF_NONE || type == GPGME_CONF_UINT32) {
            // The lower bound depends on the type: "0" is a valid unsigned number, but a flag
            // given zero times is refused. The upper bound, 4294967295, fits the long long that
            // parse_number works in.
            const auto n = parse_number(*text, type == GPGME_CONF_NONE ? 1 : 0, UINT_MAX);
            if (!n) {
                why = type == GPGME_CONF_NONE ? "takes a count of 1 or more, not \"" + *text + "\""
                                              : "takes a number from 0 to 4294967295, not \"" + *text + "\"";
                return GPG_ERR_INV_VALUE;
            }
            // The constructor reads the value through an untyped pointer, so the variable must
            // have exactly the C type that the option type stands for.
            const unsigned int u = static_cast<unsigned int>(*n);
            err = gpgme_conf_arg_new(&arg, type, &u);
        } else if (type == GPGME_CONF_INT32) {
            const auto n = parse_number(*text, INT_MIN, INT_MAX);
            if (!n) {
                why = "takes a number from -2147483648 to 2147483647, not \"" + *text + "\"";
                return GPG_ERR_INV_VALUE;
            }
            const int i = static_cast<int>(*n);
            err = gpgme_conf_arg_new(&arg, type, &i);
        } else {
            err = gpgme_conf_arg_new(&arg, type, text->c_str());
        }
        if (err) return err;
        // Appending at the tail keeps the arguments in the order of the texts, which value_is
        // later relies on when it compares them one by one.
        if (last) {
            last->next = arg;
        } else {
            chain.reset(arg);
        }
        last = arg;
    }
    // The caller's pointer is set only once all texts have been converted, so after a failure it
    // is still empty.
    out = std::move(chain);
    return 0;
}

// Whether the option's value is now the one asked for (none after a reset).
bool value_is(gpgme_conf_opt_t o, const Arguments& asked) {
    // After a reset the option has no value of its own; its default is kept in a separate field
    // and does not count here.
    if (!asked) return o->value == nullptr;
    std::vector<std::optional<std::string>> values = *asked;
    // Has to mirror make_arguments: without it, a flag asked for with an empty row and stored with
    // count 1 would be taken for a refused change.
    if (values.empty() && o->alt_type == GPGME_CONF_NONE) values.emplace_back("1");
    size_t i = 0;
    for (gpgme_conf_arg_t a = o->value; a; a = a->next, ++i) {
        // The engine holds more arguments than were asked for.
        if (i >= values.size()) return false;
        const std::optional<std::string>& want = values[i];
        if (a->no_arg || !want) {
            // An argument left out matches only one that was asked to be left out. If the engine
            // has none where "5" was asked, or the reverse, the values differ.
            if (a->no_arg != !want) return false;
            continue;
        }
        switch (o->alt_type) {
            case GPGME_CONF_NONE:
                if (std::to_string(a->value.count) != *want) return false;
                break;
            case GPGME_CONF_INT32:
                if (std::to_string(a->value.int32) != *want) return false;
                break;
            case GPGME_CONF_UINT32:
                if (std::to_string(a->value.uint32) != *want) return false;
                break;
            default:
                if (!a->value.string || *want != a->value.string) return false;
        }
    }
    // Catches the opposite shortage: with two arguments asked for and one stored, the loop ends
    // with i at 1 and the answer is false.
    return i == values.size();
}

// The requested arguments of each option from the Java String[][]: a null row is a reset, a
// null element an argument left out. False with an exception pending.
bool read_requests(JNIEnv* env, jobjectArray rows, jsize count, std::vector<Arguments>& out) {
    for (jsize i = 0; i < count; ++i) {
        LocalRef<jobjectArray> row(env, static_cast<jobjectArray>(env->GetObjectArrayElement(rows, i)));
        // A null row is valid input, so the exception check must come first to tell a reset from a
        // failed read.
        if (env->ExceptionCheck()) return false;
        if (!row.get()) {
            // A reset still takes an entry, so that position i in the result keeps belonging to
            // option i.
            out.emplace_back(std::nullopt);
            continue;
        }
        // Stays empty for a row of length 0, which is not a reset: a flag is then switched on, and
        // an option of another type is refused for want of a value.
        std::vector<std::optional<std::string>> texts;
        const jsize n = env->GetArrayLength(row.get());
        for (jsize j = 0; j < n; ++j) {
            LocalRef<jstring> element(env, static_cast<jstring>(env->GetObjectArrayElement(row.get(), j)));
            if (env->ExceptionCheck()) return false;
            if (!element.get()) {
                texts.emplace_back(std::nullopt);
                continue;
            }
            UtfChars text(env, element.get());
            if (text.failed()) return false;
            // The text is copied into a std::string, since the UtfChars it comes from ends with
            // this turn of the loop.
            texts.emplace_back(text.get());
        }
        out.emplace_back(std::move(texts));
    }
    return true;
}

}  // namespace

// Copies the loaded list into Java objects component by component, in the list's order. The native
// list is freed on return, so the result holds no pointer into it.
JNIEXPORT jobjectArray JNICALL Java_com_quillmar_gnupg_EngineConfigurationNative_load(JNIEnv* env, jclass,
                                                                                      jlong context) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return nullptr;
    ValueClasses classes;
    if (!classes.load(env)) return nullptr;
    ConfPtr conf = load_configuration(env, ctx);
    if (!conf) return nullptr;
    LocalRef<jobjectArray> result(env, env->NewObjectArray(list_length(conf.get()), classes.component.cls, nullptr));
    if (!result.get()) return nullptr;
    jsize i = 0;
    for (gpgme_conf_comp_t comp = conf.get(); comp; comp = comp->next, ++i) {
        LocalRef<jobject> value(env, component_value(env, classes, comp));
        // A null component comes with its exception already pending, so returning is enough.
        if (!value.get()) return nullptr;
        env->SetObjectArrayElement(result.get(), i, value.get());
    }
    return result.release();
} catch (...) {
    // A C++ exception must not leave a native method and run into the virtual machine's frames.
    raise_escaped(env);
    return nullptr;
}

// Reads all Java input, loads the configuration, records each change in that list, saves the
// component once, then loads again and compares. The result is built from the second load, so it
// shows what the engine holds and not what was asked.
JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_EngineConfigurationNative_change(JNIEnv* env, jclass,
                                                                                  jlong context,
                                                                                  jstring component,
                                                                                  jobjectArray options,
                                                                                  jobjectArray values) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, component, "component") ||
        throw_if_null(env, options, "options") || throw_if_null(env, values, "values"))
        return nullptr;
    UtfChars component_name(env, component);
    if (component_name.failed()) return nullptr;
    UtfCharsArray names(env, options);
    if (!names.ok()) return nullptr;
    const jsize count = static_cast<jsize>(names.texts().size());
    // The two arrays run in parallel, row i belonging to option i, and the loops below index both
    // with the same counter.
    if (env->GetArrayLength(values) != count) {
        throw_java(env, "java/lang/IllegalArgumentException", "every option needs one value row");
        return nullptr;
    }
    std::vector<Arguments> asked;
    if (!read_requests(env, values, count, asked)) return nullptr;
    // Looked up before anything is saved, so a missing class cannot make the call fail after the
    // options have changed.
    ValueClasses classes;
    if (!classes.load(env)) return nullptr;

    ConfPtr conf = load_configuration(env, ctx);
    if (!conf) return nullptr;
    // Points into conf, which therefore has to stay alive until the save is done.
    gpgme_conf_comp_t comp = find_component(conf.get(), component_name.get());
    const std::string about = std::string("component ") + component_name.get();
    if (!comp) {
        throw_java(env, "java/lang/IllegalArgumentException", ("the engine has no " + about).c_str());
        return nullptr;
    }
    // Changes are only recorded in memory here. If the third of three options is refused, the
    // method returns before the save and the first two are not written either.
    for (jsize i = 0; i < count; ++i) {
        const std::string& name = names.texts()[static_cast<size_t>(i)];
        gpgme_conf_opt_t o = find_option(comp, name.c_str());
        std::string why;
        if (!o) why = "does not exist";
        else if (o->flags & GPGME_CONF_NO_CHANGE) why = "cannot be changed";
        // The type for an unknown option is a mere placeholder: the pointer stays null, so the
        // releaser is not called, and the method throws a few steps on.
        ArgPtr arg(nullptr, ArgReleaser{o ? o->alt_type : GPGME_CONF_NONE});
        // An empty reason proves that the option was found, so it may be dereferenced. For a reset
        // nothing is made and the argument stays null.
        gpgme_error_t err = why.empty() && asked[i] ? make_arguments(o, *asked[i], arg, why) : 0;
        // Tested before the error code, because make_arguments returns both for a text that does
        // not fit, and the reason can name the option and what it takes.
        if (!why.empty()) {
            throw_java(env, "java/lang/IllegalArgumentException",
                       ("the option " + name + " of " + about + " " + why).c_str());
            return nullptr;
        }
        if (UTILS_onErrorThrowException(env, err)) return nullptr;
        // With 0 as the second argument the change is recorded; a null argument then asks for the
        // option's default.
        err = gpgme_conf_opt_change(o, 0, arg.get());
        if (UTILS_onErrorThrowException(env, err)) return nullptr;
        // Given up only after the change succeeded. Before that, a failure must still free the
        // arguments; after it, keeping them would free them twice, here and with the list.
        arg.release();  // the option owns it now
    }
    if (raise_outcome(env, OperationOutcome(gpgme_op_conf_save(ctx, comp), "saving the options of " + about, "")))
        return nullptr;

    // gpgconf can refuse a change (the component's own check of its new file fails) while the
    // save reports success: the options as they now stand tell.
    ConfPtr now = load_configuration(env, ctx);
    if (!now) return nullptr;
    // Searched anew, because the earlier component pointer belongs to the list loaded before the
    // save.
    gpgme_conf_comp_t saved = find_component(now.get(), component_name.get());
    for (jsize i = 0; saved && i < count; ++i) {
        gpgme_conf_opt_t o = find_option(saved, names.texts()[static_cast<size_t>(i)].c_str());
        // An option that has vanished from the new list counts as a change not taken. The first
        // mismatch ends the call, although the save has already happened.
        if (!o || !value_is(o, asked[i])) {
            raise_outcome(env, OperationOutcome(GPG_ERR_CONFIGURATION,
                                                "gpgconf did not take the new value of the option " +
                                                    names.texts()[static_cast<size_t>(i)] + " of " + about,
                                                ""));
            return nullptr;
        }
    }
    // The loop above does not run without a component, so its absence is reported here, even when
    // no options were asked for.
    if (!saved) {
        raise_outcome(env, OperationOutcome(GPG_ERR_CONFIGURATION, "the " + about + " is gone after saving", ""));
        return nullptr;
    }
    return component_value(env, classes, saved);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
