/*
 * Runs the native tests inside one Java virtual machine and gives them helpers for Java strings,
 * fields and exceptions, captured descriptors and throwaway GnuPG homes. main registers
 * JvmEnvironment, whose SetUp creates the machine and stores its JNIEnv; the helpers built on
 * jni() therefore work only after that, and only on the thread that ran SetUp. Text crosses
 * between the languages as UTF-8 bytes through java_string and string_of_utf8. CapturedFd and
 * TempHome tie their cleanup to scope: one puts the descriptor back, the other stops the home's
 * daemons and deletes the directory.
 */
#include "test_support.h"

#include "contents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {
JavaVM* g_vm = nullptr;
JNIEnv* g_env = nullptr;

}  // namespace

std::string utf8_of(jstring s) { return java_string(jni(), s); }

// Through Java's own UTF-8 coder, independent of the library's.
std::string java_string(JNIEnv* env, jstring s) {
    // A null string comes back as empty text; java_text and get_string_field test for null first
    // because their callers must tell the two apart.
    if (s == nullptr) return {};
    jclass cls = env->FindClass("java/lang/String");
    jstring charset = env->NewStringUTF("UTF-8");
    // getBytes gives standard UTF-8, whereas GetStringUTFChars would give JNI's modified form:
    // there U+0000 is the two bytes C0 80 and U+1F600 takes six bytes instead of four.
    auto bytes = static_cast<jbyteArray>(
        env->CallObjectMethod(s, env->GetMethodID(cls, "getBytes", "(Ljava/lang/String;)[B"), charset));
    if (env->ExceptionCheck() || bytes == nullptr) std::abort();  // UTF-8 is always supported
    std::string out(static_cast<size_t>(env->GetArrayLength(bytes)), '\0');
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
    env->DeleteLocalRef(bytes);
    env->DeleteLocalRef(charset);
    env->DeleteLocalRef(cls);
    return out;
}

// Builds the string from a byte array because NewStringUTF expects modified UTF-8 and stops at the
// first zero byte; here the length comes from text.size(), so embedded zeros survive. The result
// is a local reference that belongs to the caller.
jstring string_of_utf8(const std::string& text) {
    JNIEnv* env = jni();
    jclass cls = env->FindClass("java/lang/String");
    jstring charset = env->NewStringUTF("UTF-8");
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(text.size()));
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()), reinterpret_cast<const jbyte*>(text.data()));
    auto out = static_cast<jstring>(
        env->NewObject(cls, env->GetMethodID(cls, "<init>", "([BLjava/lang/String;)V"), bytes, charset));
    if (env->ExceptionCheck() || out == nullptr) std::abort();
    env->DeleteLocalRef(bytes);
    env->DeleteLocalRef(charset);
    env->DeleteLocalRef(cls);
    return out;
}

namespace {
// Makes s a single word for the shell. Nothing is special inside single quotes except the quote
// itself, so each one closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Creates the one JVM of this process before any test runs and never destroys it (HotSpot
// cannot be created twice in one process).
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string classpath = std::string("-Djava.class.path=") + TEST_CLASSPATH;
        std::string library = std::string("-Dgpgmebridge.library=") + TEST_LIBRARY;
        std::string fixtures = std::string("-Dgpgmebridge.fixtures=") + FIXTURES_DIR;
        // The options hold bare pointers into the strings above, which must therefore live until
        // JNI_CreateJavaVM has returned. The JNI checks switched on here print the warnings that
        // CapturedFd::finish looks for.
        std::vector<JavaVMOption> options = {
            {const_cast<char*>(classpath.c_str()), nullptr},
            {const_cast<char*>(library.c_str()), nullptr},
            {const_cast<char*>(fixtures.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xss4m"), nullptr},
        };
        // Further options for single tests, separated by blanks (e.g. a fixed, pre-touched heap
        // for the soak test's resident-memory figures).
        std::istringstream extra(
            std::getenv("GPGMEBRIDGE_TEST_JVM_OPTIONS") ? std::getenv("GPGMEBRIDGE_TEST_JVM_OPTIONS") : "");
        // All options are collected before any pointer is taken. Growing the vector moves its
        // strings, and a short string keeps its characters inside the object, so pointers taken
        // during this loop could dangle.
        for (std::string o; extra >> o;) extra_options_.push_back(o);
        for (std::string& o : extra_options_) options.push_back({o.data(), nullptr});
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = static_cast<jint>(options.size());
        args.options = options.data();
        // An option the machine doesn't know makes its creation fail, so a misspelt one in the
        // environment variable shows up at once instead of being ignored.
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        ASSERT_EQ(JNI_CreateJavaVM(&g_vm, &env, &args), JNI_OK);
        g_env = static_cast<JNIEnv*>(env);
    }

private:
    std::vector<std::string> extra_options_;
};
}  // namespace

JNIEnv* jni() { return g_env; }

std::optional<std::string> java_text(jstring s) {
    if (s == nullptr) return std::nullopt;
    return java_string(jni(), s);
}

std::optional<JavaException> take_exception() {
    JNIEnv* env = jni();
    jthrowable t = env->ExceptionOccurred();
    if (t == nullptr) return std::nullopt;
    // Cleared before anything else, since JNI forbids calls such as FindClass and GetMethodID
    // while an exception is pending; t keeps the object reachable.
    env->ExceptionClear();
    JavaException out;
    jclass cls = env->GetObjectClass(t);
    jclass class_class = env->FindClass("java/lang/Class");
    jmethodID get_name = env->GetMethodID(class_class, "getName", "()Ljava/lang/String;");
    // The receiver is the class object itself, so the method ID has to come from java.lang.Class.
    // The name has dots, as in java.lang.OutOfMemoryError.
    jstring name = static_cast<jstring>(env->CallObjectMethod(cls, get_name));
    if (env->ExceptionCheck()) env->ExceptionClear();
    out.class_name = java_string(env, name);
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID get_message = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    // Throwable's own getMessage: the text the native raised, which GnuPGException's override
    // would give reworded.
    jstring message = static_cast<jstring>(env->CallNonvirtualObjectMethod(t, throwable, get_message));
    if (env->ExceptionCheck()) env->ExceptionClear();
    // An exception without a message gives empty text here, the same as one whose message is
    // empty.
    out.message = java_string(env, message);
    env->DeleteLocalRef(message);
    env->DeleteLocalRef(throwable);
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(class_class);
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(t);
    return out;
}

jobject new_object(const char* class_name) {
    JNIEnv* env = jni();
    jclass cls = env->FindClass(class_name);
    if (cls == nullptr) return nullptr;
    // AllocObject runs neither a constructor nor field initialisers, so every instance field
    // starts as zero, false or null, whatever the Java source assigns to it.
    jobject obj = env->AllocObject(cls);
    env->DeleteLocalRef(cls);
    return obj;
}

namespace {
// What lookup(env, cls) finds in the class of obj.
template <typename Lookup>
auto member_of(jobject obj, Lookup lookup) {
    JNIEnv* env = jni();
    jclass cls = env->GetObjectClass(obj);
    const auto id = lookup(env, cls);
    // Field and method IDs aren't references: they stay valid while the class is loaded, and obj
    // keeps it loaded.
    env->DeleteLocalRef(cls);
    return id;
}
}  // namespace

jfieldID field_of(jobject obj, const char* name, const char* sig) {
    return member_of(obj, [&](JNIEnv* env, jclass cls) { return env->GetFieldID(cls, name, sig); });
}

jmethodID method_of(jobject obj, const char* name, const char* sig) {
    return member_of(obj, [&](JNIEnv* env, jclass cls) { return env->GetMethodID(cls, name, sig); });
}

std::optional<std::string> get_string_field(jobject obj, const char* name) {
    JNIEnv* env = jni();
    jstring s = static_cast<jstring>(env->GetObjectField(obj, field_of(obj, name, "Ljava/lang/String;")));
    if (s == nullptr) return std::nullopt;
    std::string out = java_string(env, s);
    env->DeleteLocalRef(s);
    return out;
}

jint get_int_field(jobject obj, const char* name) { return jni()->GetIntField(obj, field_of(obj, name, "I")); }

jboolean get_boolean_field(jobject obj, const char* name) {
    return jni()->GetBooleanField(obj, field_of(obj, name, "Z"));
}

void set_string_field(jobject obj, const char* name, const char* value) {
    JNIEnv* env = jni();
    // A null value stores a Java null, which get_string_field reads back as nullopt; "" stores an
    // empty string.
    jstring s = value ? env->NewStringUTF(value) : nullptr;
    env->SetObjectField(obj, field_of(obj, name, "Ljava/lang/String;"), s);
    if (s) env->DeleteLocalRef(s);
}

void set_int_field(jobject obj, const char* name, jint value) {
    jni()->SetIntField(obj, field_of(obj, name, "I"), value);
}

CapturedFd::CapturedFd(int fd) : fd_(fd) {
    // Text already buffered belongs to the old target; unflushed, it would end up in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/gbcap.XXXXXX";
    file_ = mkstemp(name);
    // With its name gone, the file lives only as long as its descriptors, so nothing is left in
    // /tmp even if the test crashes.
    unlink(name);
    // The duplicate must come first, because dup2 closes what fd_ referred to and finish could no
    // longer restore it.
    saved_ = dup(fd_);
    dup2(file_, fd_);
}

std::string CapturedFd::finish() {
    // A negative saved_ marks a capture already finished, so the destructor's call after an
    // explicit finish does nothing. Without an explicit finish, the destructor still restores the
    // descriptor and reports JNI warnings.
    if (saved_ < 0) return {};
    // Flushed while fd_ still points at the file, so that the last buffered output is captured
    // too.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    const std::string out = descriptor_contents(file_);
    close(file_);
    file_ = -1;
    if (out.find("WARNING in native method") != std::string::npos ||
        out.find("FATAL ERROR in native method") != std::string::npos) {
        ADD_FAILURE() << "JNI check warning in captured output:\n" << out;
    }
    return out;
}

CapturedFd::~CapturedFd() { finish(); }

std::string fixture_path(const std::string& relative) { return std::string(FIXTURES_DIR) + "/" + relative; }

std::string fixture_text(const std::string& relative) {
    std::ifstream in(fixture_path(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TempHome::TempHome(bool no_cache, S2k s2k) {
    char name[] = "/tmp/gbh.XXXXXX";
    // mkdtemp creates the directory with access for its owner only, which GnuPG expects of a home.
    // If it fails, path_ stays empty and the destructor runs no commands.
    const char* made = mkdtemp(name);
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    path_ = made;
    // Written before any gpg command can start an agent for this home, because the agent reads the
    // file at startup. gpg() depends on the loopback line to pass its passphrase.
    std::ofstream conf(path_ + "/gpg-agent.conf");
    conf << "allow-loopback-pinentry\n";
    if (no_cache) conf << "default-cache-ttl 0\nmax-cache-ttl 0\n";
    // The calibrated count makes every unlock cost a noticeable fraction of a second.
    if (s2k == S2k::fast) conf << "s2k-count 65536\n";
    std::ofstream gpgconf(path_ + "/gpg.conf");
    gpgconf << "no-auto-key-locate\n";
}

TempHome::~TempHome() {
    if (path_.empty()) return;
    // The daemons go first: a running agent keeps its sockets and key files in the home that is
    // about to be deleted.
    std::string kill = "gpgconf --homedir " + shell_quote(path_) + " --kill all >/dev/null 2>&1";
    if (std::system(kill.c_str()) != 0) {
        // The agent may never have started; removal below is what matters.
    }
    std::string remove = "rm -rf " + shell_quote(path_);
    if (std::system(remove.c_str()) != 0) ADD_FAILURE() << "could not remove " << path_;
}

int TempHome::gpg(const std::string& arguments) const {
    // The arguments go to the shell as they are, so callers must quote paths and names themselves.
    // The result is the wait status from system, not the exit code: 0 is success, but on Linux an
    // exit code of 2 arrives as 512.
    std::string cmd = "gpg --homedir " + shell_quote(path_) +
                      " --batch --no-tty --pinentry-mode loopback --passphrase abc " + arguments +
                      " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

void TempHome::unlock_once(std::initializer_list<const char*> fingerprints) const {
    // gpg deletes its output file when it fails, so every output goes to a file of the home's:
    // never to /dev/null, which a failing gpg run as root would delete.
    const std::string sealed = shell_quote(path_ + "/unlock.gpg");
    const std::string scratch = shell_quote(path_ + "/unlock.out");
    // Signing uses the key's signing part and decrypting its encryption part, so both secret parts
    // get unlocked; an empty message is enough. --yes lets each later key overwrite the same two
    // files, and --trust-model always allows encryption to imported keys that have no trust
    // assigned.
    for (const char* fpr : fingerprints) {
        const std::string key = shell_quote(fpr);
        EXPECT_EQ(gpg("--yes -u " + key + " -o " + scratch + " --clearsign /dev/null"), 0) << "signature by " << fpr;
        EXPECT_EQ(gpg("--yes --trust-model always -r " + key + " -o " + sealed + " -e /dev/null"), 0)
            << "encryption to " << fpr;
        EXPECT_EQ(gpg("--yes -o " + scratch + " -d " + sealed), 0) << "decryption for " << fpr;
    }
    std::remove((path_ + "/unlock.gpg").c_str());
    std::remove((path_ + "/unlock.out").c_str());
}

std::vector<std::string> TempHome::keys_as_imported() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a home that has no private key directory yields an empty list instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(path_ + "/private-keys-v1.d", ec)) {
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        // The agent stores an imported secret key under this marker until its first use with the
        // passphrase, so the names returned are those of keys not yet unlocked, as unlock_once
        // does.
        if (text.str().find("openpgp-native") != std::string::npos) names.push_back(entry.path().filename());
    }
    return names;
}

void TempHome::import_fixture(const std::string& relative) const {
    // A fatal failure leaves only this function; the calling test carries on unless it checks for
    // one.
    ASSERT_EQ(gpg("--import " + shell_quote(fixture_path(relative))), 0) << "import of " << relative;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "gtest_list_tests")) listing = true;
    // GoogleTest takes ownership of the environment and deletes it.
    if (!listing) ::testing::AddGlobalTestEnvironment(new JvmEnvironment);
    return RUN_ALL_TESTS();
}

// The array, the class and each element stay as local references in the caller's frame: three
// texts leave five.
jobjectArray java_strings(std::initializer_list<const char*> texts) {
    jobjectArray array =
        jni()->NewObjectArray(static_cast<jsize>(texts.size()), jni()->FindClass("java/lang/String"), nullptr);
    jsize i = 0;
    for (const char* t : texts) jni()->SetObjectArrayElement(array, i++, jni()->NewStringUTF(t));
    return array;
}
