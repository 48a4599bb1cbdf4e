// What the native tests share: the process's JVM, pending-exception checks, output capture at
// the descriptor level and a throwaway GnuPG home.
#ifndef GPGMEBRIDGE_TEST_SUPPORT_H
#define GPGMEBRIDGE_TEST_SUPPORT_H

#include <jni.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// The JNIEnv of the main thread, attached to the one JVM of this test process.
JNIEnv* jni();

// A local frame around a test's JNI work, as a native method call would have.
class LocalFrame {
public:
    explicit LocalFrame(jint capacity = 64) { jni()->PushLocalFrame(capacity); }
    ~LocalFrame() { jni()->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
};

// A pending Java exception, taken and cleared.
struct JavaException {
    std::string class_name;  // binary name, e.g. "com.quillmar.gnupg.GnuPGException"
    std::string message;     // as raised (Throwable's own getMessage); empty when there is none
};
std::optional<JavaException> take_exception();

// Makes an object of a class without running a constructor.
jobject new_object(const char* class_name);

// The text of a Java string as real UTF-8, through Java's own coder (independent of the
// library's), on any attached thread's env: empty for null.
std::string java_string(JNIEnv* env, jstring s);
// The same on the main thread: nullopt for null.
std::optional<std::string> java_text(jstring s);
// The same on the main thread, for a string that is not null.
std::string utf8_of(jstring s);
// A Java string of UTF-8 text, through Java's own coder.
jstring string_of_utf8(const std::string& text);
// A Java String[] of the texts (modified UTF-8, so ASCII only).
jobjectArray java_strings(std::initializer_list<const char*> texts);

// Members of an object's class by name and signature.
jfieldID field_of(jobject obj, const char* name, const char* sig);
jmethodID method_of(jobject obj, const char* name, const char* sig);

// Reads and writes fields of a Java object by name.
std::optional<std::string> get_string_field(jobject obj, const char* name);
jint get_int_field(jobject obj, const char* name);
jboolean get_boolean_field(jobject obj, const char* name);
void set_string_field(jobject obj, const char* name, const char* value);
void set_int_field(jobject obj, const char* name, jint value);

// Everything written to a descriptor (1 or 2) between construction and finish(); C stdio is
// flushed on both ends. A JNI warning among the captured text fails the current test, since the
// test's own output check would otherwise hide it from ctest.
class CapturedFd {
public:
    explicit CapturedFd(int fd);
    ~CapturedFd();
    std::string finish();
    CapturedFd(const CapturedFd&) = delete;
    CapturedFd& operator=(const CapturedFd&) = delete;

private:
    int fd_;
    int saved_ = -1;
    int file_ = -1;
};

// A short temporary GNUPGHOME with its own agent, stopped and removed on destruction.
class TempHome {
public:
    // How the agent protects the keys it stores: a small S2K count, or the count it calibrates
    // on this machine (for the test that covers a real passphrase's cost).
    enum class S2k { fast, calibrated };
    // no_cache: the agent caches no passphrase, for tests that count passphrase requests.
    explicit TempHome(bool no_cache = false, S2k s2k = S2k::fast);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    // Imports a file of tests/fixtures (e.g. "gpgme/pubdemo.asc") with the gpg command line.
    void import_fixture(const std::string& relative) const;
    // Runs a gpg command line in this home; returns its exit status.
    int gpg(const std::string& arguments) const;
    // Unlocks each key once (passphrase "abc") with the gpg command line: a signature for the
    // primary key and a decryption for the encryption subkey. The agent keeps an imported secret
    // key in its OpenPGP form until it first unlocks it, and then rewrites the key file in place
    // (write, then truncate) in its own protection, on every unlock that began from the imported
    // form. gpg-agent 2.2 does that while its other connections read the same file: those
    // unlocks fail with "Invalid value" (a parse error in the key file), "Unmatched parentheses
    // in S-expression" or "Bad passphrase", and the file can even be left so that the right
    // passphrase no longer opens it. Tests that unlock keys from many contexts at once call this
    // first.
    void unlock_once(std::initializer_list<const char*> fingerprints) const;
    // Names of the key files of this home still in the OpenPGP form of an import.
    std::vector<std::string> keys_as_imported() const;

private:
    std::string path_;
};

// Path of a file below tests/fixtures, and its bytes.
std::string fixture_path(const std::string& relative);
std::string fixture_text(const std::string& relative);

#endif
