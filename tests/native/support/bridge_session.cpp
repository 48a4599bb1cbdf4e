/*
 * Calls the bridge's JNI functions from C++ with Java arguments built on the spot, and measures
 * the process through /proc and malloc. A session makes its context in the constructor and
 * releases it in the destructor. Buffers and keys travel as jlong handles, which the caller gives
 * back with release and unref before the session ends. The operations return no status, so a Java
 * exception raised by a native stays pending until take_exception fetches it.
 */
#include "bridge_session.h"

#include "com_quillmar_gnupg_GnuPGContext.h"
#include "com_quillmar_gnupg_GnuPGData.h"
#include "com_quillmar_gnupg_GnuPGKey.h"
#include "support/gpgmeutils.h"
#include "test_support.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

BridgeSession::BridgeSession(JNIEnv* env, jobject self, const std::string& home) : env_(env), self_(self) {
    ctx_ = Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(env_, self_);
    jstring dir = env_->NewStringUTF(home.c_str());
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(env_, self_, ctx_, GPGME_PROTOCOL_OpenPGP, nullptr,
                                                              dir);
    // On a natively attached thread no Java frame returns to free local references, so undeleted
    // ones would pile up until the thread detaches.
    env_->DeleteLocalRef(dir);
}

BridgeSession::~BridgeSession() {
    if (ctx_) Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(env_, self_, ctx_);
}

std::string BridgeSession::take_exception() {
    jthrowable t = env_->ExceptionOccurred();
    if (t == nullptr) return {};
    // JNI forbids lookups and method calls while an exception is pending, so it is cleared before
    // toString is called on it; t keeps the object alive.
    env_->ExceptionClear();
    jclass throwable = env_->FindClass("java/lang/Throwable");
    jmethodID to_string = env_->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(env_->CallObjectMethod(t, to_string));
    // toString can throw as well; that second exception is dropped, and the fallback text below
    // still tells the caller that something was pending.
    if (env_->ExceptionCheck()) env_->ExceptionClear();
    std::string out = java_string(env_, text);
    env_->DeleteLocalRef(text);
    env_->DeleteLocalRef(throwable);
    env_->DeleteLocalRef(t);
    return out.empty() ? "(exception)" : out;
}

jlong BridgeSession::data(const std::string& bytes) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    const jlong h = Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNewFromMem(env_, nullptr, array);
    env_->DeleteLocalRef(array);
    return h;
}

jlong BridgeSession::data() { return Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNew(env_, nullptr); }

void BridgeSession::release(jlong data) { Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(env_, nullptr, data); }

std::string BridgeSession::contents(jlong data) {
    jclass cls = env_->FindClass("java/io/ByteArrayOutputStream");
    jobject out = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(env_, nullptr, data, out);
    std::string result;
    // If the native threw, the exception is left pending for take_exception and the result stays
    // empty.
    if (!env_->ExceptionCheck()) {
        auto bytes =
            static_cast<jbyteArray>(env_->CallObjectMethod(out, env_->GetMethodID(cls, "toByteArray", "()[B")));
        if (env_->ExceptionCheck() || bytes == nullptr) return "(toByteArray failed)";
        const jsize n = env_->GetArrayLength(bytes);
        result.resize(static_cast<size_t>(n));
        env_->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(result.data()));
        env_->DeleteLocalRef(bytes);
    }
    env_->DeleteLocalRef(out);
    env_->DeleteLocalRef(cls);
    return result;
}

void BridgeSession::fill(jlong data, const std::string& bytes) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    jclass cls = env_->FindClass("java/io/ByteArrayInputStream");
    jobject in = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "([B)V"), array);
    Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(env_, nullptr, data, in);
    env_->DeleteLocalRef(in);
    env_->DeleteLocalRef(cls);
    env_->DeleteLocalRef(array);
}

jlong BridgeSession::key(const char* fingerprint) {
    jstring fpr = env_->NewStringUTF(fingerprint);
    const jlong k = Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(env_, nullptr, ctx_, fpr);
    env_->DeleteLocalRef(fpr);
    return k;
}

void BridgeSession::unref(jlong key) { Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(env_, nullptr, key); }

std::vector<std::string> BridgeSession::list(const char* pattern) {
    std::vector<std::string> out;
    jstring query = env_->NewStringUTF(pattern);
    jobjectArray keys = Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(env_, self_, ctx_, query);
    env_->DeleteLocalRef(query);
    // The caller sees the same empty vector as for a listing without keys; only a pending
    // exception can tell the two apart.
    if (keys == nullptr) return out;
    jclass key_class = env_->FindClass("com/quillmar/gnupg/GnuPGKey");
    jfieldID handle = env_->GetFieldID(key_class, "handle", "J");
    for (jsize i = 0; i < env_->GetArrayLength(keys); ++i) {
        jobject k = env_->GetObjectArrayElement(keys, i);
        if (k == nullptr) continue;
        const jlong h = env_->GetLongField(k, handle);
        jstring fpr = Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetFingerprint(env_, k, h);
        out.push_back(java_string(env_, fpr));
        env_->DeleteLocalRef(fpr);
        // Each listed key carries its own reference, dropped only after the fingerprint has been
        // read through the handle.
        unref(h);
        // Every key costs two local references, so a listing of the 26 demo keys would otherwise
        // leave 52 behind.
        env_->DeleteLocalRef(k);
    }
    env_->DeleteLocalRef(key_class);
    env_->DeleteLocalRef(keys);
    return out;
}

void BridgeSession::add_signer(jlong key) {
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(env_, self_, ctx_, key);
}

void BridgeSession::encrypt(const std::vector<jlong>& recipients, jlong plain, jlong cipher) {
    jlongArray array = env_->NewLongArray(static_cast<jsize>(recipients.size()));
    env_->SetLongArrayRegion(array, 0, static_cast<jsize>(recipients.size()), recipients.data());
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(env_, self_, ctx_, array, plain, cipher);
    env_->DeleteLocalRef(array);
}

void BridgeSession::decrypt(jlong cipher, jlong plain) {
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(env_, self_, ctx_, cipher, plain);
}

void BridgeSession::sign(jlong plain, jlong signature) {
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpSign(env_, self_, ctx_, plain, signature);
}

void BridgeSession::verify(jlong signature, jlong plain) {
    // A clear-text signature contains its text, so the signed-text argument is just an empty
    // buffer that lives for this call.
    const jlong signedtxt = data();
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpVerify(env_, self_, ctx_, signature, signedtxt, plain);
    release(signedtxt);
}

// With descriptors 0, 1 and 2 open, opendir adds a fourth, the loop counts 4 and the result is 3.
// If the directory cannot be opened, the result is 0.
size_t open_descriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
        --n;  // the directory stream itself
    }
    return n;
}

size_t resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number starts after the 6 characters of the label; strtoul skips the blanks and stops at
    // the unit, so "VmRSS:  5120 kB" gives 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
    return 0;
}

size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps separately are missing from uordblks and counted in hblkhd, so
    // a leak of either kind shows only in the sum.
    return info.uordblks + info.hblkhd;
}

std::vector<int> processes_mentioning(const std::string& text) {
    std::vector<int> pids;
    const int self = getpid();
    DIR* d = opendir("/proc");
    if (d == nullptr) return pids;
    while (dirent* e = readdir(d)) {
        // Names that are not numbers, such as "meminfo", become 0 and are skipped below.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == self) continue;
        // The arguments are separated by NUL bytes, so text that spans two of them with a space
        // does not match. A process that has ended meanwhile reads as empty.
        std::ifstream cmdline(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::stringstream ss;
        ss << cmdline.rdbuf();
        if (ss.str().find(text) != std::string::npos) pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

std::vector<int> wait_until_none_mention(const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The first scan comes before the deadline check, so even 0 seconds gives a real answer. After
    // that it rescans every 50 ms or slower, at most 20 times for 1 second, and the last scan
    // decides the result.
    std::vector<int> left = processes_mentioning(text);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = processes_mentioning(text);
    }
    return left;
}
