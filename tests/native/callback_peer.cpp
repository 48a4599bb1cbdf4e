/*
 * Sets up Java peers with the answers or exceptions a test wants, then reads back their call count
 * and the texts and flags they hold by index. Methods are found by name and signature, and
 * check_call follows each call to turn a Java exception into a test failure. RecordPair stands
 * apart: it owns a socket pair and collects what arrives at its second end.
 */
#include "callback_peer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// The method ID outlives the deleted class reference, because the peer itself keeps its class
// loaded.
jmethodID peer_method(jobject peer, const char* name, const char* sig) {
    JNIEnv* env = jni();
    jclass cls = env->GetObjectClass(peer);
    jmethodID id = env->GetMethodID(cls, name, sig);
    env->DeleteLocalRef(cls);
    return id;
}

// Every call into the peer is followed by the exception check that the JNI requires.
void check_call(const char* what) {
    // ExceptionDescribe also clears the pending exception, so the JNI calls that follow are
    // allowed again.
    if (jni()->ExceptionCheck()) {
        jni()->ExceptionDescribe();
        ADD_FAILURE() << what << " threw";
    }
}

// A Java null comes back as nullopt, which keeps it distinct from an empty string.
std::optional<std::string> peer_text(jobject peer, const char* name, int i) {
    JNIEnv* env = jni();
    auto s = static_cast<jstring>(
        env->CallObjectMethod(peer, peer_method(peer, name, "(I)Ljava/lang/String;"), jint{i}));
    check_call(name);
    if (s == nullptr) return std::nullopt;
    std::string out = utf8_of(s);
    env->DeleteLocalRef(s);
    return out;
}
}  // namespace

jobject scripted_context(jstring answer) {
    jobject peer = new_object("com/quillmar/gnupg/ScriptedContext");
    jni()->CallVoidMethod(peer, peer_method(peer, "answer", "(Ljava/lang/String;)V"), answer);
    check_call("answer");
    return peer;
}

jobject scripted_context(const char* answer) {
    jstring s = answer ? jni()->NewStringUTF(answer) : nullptr;
    jobject peer = scripted_context(s);
    if (s) jni()->DeleteLocalRef(s);
    return peer;
}

jobject scripted_context(const std::vector<std::optional<std::string>>& answers) {
    JNIEnv* env = jni();
    jclass string_class = env->FindClass("java/lang/String");
    jobjectArray steps = env->NewObjectArray(static_cast<jsize>(answers.size()), string_class, nullptr);
    for (size_t i = 0; i < answers.size(); ++i) {
        // The array starts out filled with nulls, so skipping leaves one in place: {"a", nullopt}
        // becomes ["a", null].
        if (!answers[i]) continue;
        jstring s = env->NewStringUTF(answers[i]->c_str());
        env->SetObjectArrayElement(steps, static_cast<jsize>(i), s);
        // Freed on each pass, so a long script does not pile up local references.
        env->DeleteLocalRef(s);
    }
    jobject peer = new_object("com/quillmar/gnupg/ScriptedContext");
    env->CallVoidMethod(peer, peer_method(peer, "script", "([Ljava/lang/Object;)V"), steps);
    check_call("script");
    env->DeleteLocalRef(steps);
    env->DeleteLocalRef(string_class);
    return peer;
}

void script_throwing(jobject peer, const char* message) {
    jstring s = jni()->NewStringUTF(message);
    jni()->CallVoidMethod(peer, peer_method(peer, "throwing", "(Ljava/lang/String;)V"), s);
    check_call("throwing");
    jni()->DeleteLocalRef(s);
}

int peer_calls(jobject peer) {
    const jint calls = jni()->CallIntMethod(peer, peer_method(peer, "calls", "()I"));
    check_call("calls");
    return calls;
}

std::optional<std::string> peer_hint(jobject peer, int i) { return peer_text(peer, "hint", i); }
std::optional<std::string> peer_info(jobject peer, int i) { return peer_text(peer, "info", i); }

int peer_flag(jobject peer, int i) {
    const jint flag = jni()->CallIntMethod(peer, peer_method(peer, "flag", "(I)I"), jint{i});
    check_call("flag");
    return flag;
}

RecordPair::RecordPair() {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0) ADD_FAILURE() << "socketpair failed";
}

RecordPair::~RecordPair() {
    for (int fd : fds_)
        if (fd >= 0) close(fd);
}

// SOCK_SEQPACKET keeps message boundaries, so two sends give two strings. MSG_DONTWAIT makes recv
// return -1 once the queue is empty, which ends the loop instead of blocking.
std::vector<std::string> RecordPair::records() {
    std::vector<std::string> out;
    char buf[65536];
    ssize_t n;
    while ((n = recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT)) >= 0) out.emplace_back(buf, static_cast<size_t>(n));
    return out;
}
