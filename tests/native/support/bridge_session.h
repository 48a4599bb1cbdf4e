// The natives driven the way the Java classes drive them, on any attached thread's JNIEnv: a
// context bound to a Java peer object and a GnuPG home, buffers, keys and the operations; plus
// probes of the process (descriptors, resident memory, heap, leftover processes) for the soak
// and thread tests.
#ifndef GPGMEBRIDGE_BRIDGE_SESSION_H
#define GPGMEBRIDGE_BRIDGE_SESSION_H

#include <jni.h>

#include <cstddef>
#include <string>
#include <vector>

class BridgeSession {
public:
    // A context (gpgmeNew) on the given home whose Java object is `self`.
    BridgeSession(JNIEnv* env, jobject self, const std::string& home);
    ~BridgeSession();
    BridgeSession(const BridgeSession&) = delete;
    BridgeSession& operator=(const BridgeSession&) = delete;

    JNIEnv* env() const { return env_; }
    jlong context() const { return ctx_; }

    // "Class: message" of the pending exception, cleared; empty when none is pending.
    std::string take_exception();

    jlong data(const std::string& bytes);  // gpgmeDataNewFromMem
    jlong data();                          // gpgmeDataNew
    void release(jlong data);              // gpgmeDataRelease
    std::string contents(jlong data);      // gpgmeDataWrite into a ByteArrayOutputStream
    void fill(jlong data, const std::string& bytes);  // gpgmeDataRead from a ByteArrayInputStream

    jlong key(const char* fingerprint);  // gpgmeGetKey (0 on failure)
    void unref(jlong key);               // gpgmeKeyUnref
    // gpgmeKeylist: the fingerprints of the listed keys; the keys are unreferenced again.
    std::vector<std::string> list(const char* pattern);

    void add_signer(jlong key);
    void encrypt(const std::vector<jlong>& recipients, jlong plain, jlong cipher);
    void decrypt(jlong cipher, jlong plain);
    void sign(jlong plain, jlong signature);
    void verify(jlong signature, jlong plain);  // a clear-text signature

private:
    JNIEnv* env_;
    jobject self_;
    jlong ctx_ = 0;
};

// Process probes.
size_t open_descriptors();
size_t resident_kib();
size_t heap_in_use();  // bytes handed out by malloc and not freed
// Processes (other than this one) whose command line mentions text, e.g. a GnuPG home.
std::vector<int> processes_mentioning(const std::string& text);
// Waits up to `seconds` for no process to mention text; returns those still there.
std::vector<int> wait_until_none_mention(const std::string& text, int seconds);

#endif
