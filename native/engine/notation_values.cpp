/*
 * Carries signature notations from GPGME's linked list to a Java array by way of a vector that
 * owns its bytes, so the list may be freed between the two steps. Names become Java strings, while
 * values stay byte arrays throughout because they need not be text.
 */
#include "engine/notation_values.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"

namespace {

// GPGME gives a length with each text, since a binary value may hold NUL bytes.
std::string counted(const char* text, int length) {
    if (!text) return "";
    // The three bytes 'a', NUL, 'b' with length 3 are copied whole. A length of 0 or less falls
    // back to reading up to the first NUL.
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text);
}

// An empty value gives an array of length zero; null means that the allocation failed.
jbyteArray new_bytes(JNIEnv* env, const std::string& bytes) {
    jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
    if (array && !bytes.empty())
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                                reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
}

}  // namespace

std::vector<NotationCopy> copy_notations(gpgme_sig_notation_t first) {
    std::vector<NotationCopy> copies;
    for (gpgme_sig_notation_t n = first; n; n = n->next) {
        NotationCopy copy;
        // Read from the pointer, since the copied name is empty for null and for an empty name
        // alike.
        copy.policy_url = n->name == nullptr;
        copy.name = counted(n->name, n->name_len);
        copy.value = counted(n->value, n->value_len);
        copy.human_readable = n->human_readable;
        copy.critical = n->critical;
        copies.push_back(std::move(copy));
    }
    return copies;
}

jobjectArray new_notations(JNIEnv* env, const std::vector<NotationCopy>& notations) {
    JavaConstructor notation;
    if (!notation.find(env, "com/quillmar/gnupg/Notation", "(Ljava/lang/String;[BZZ)V")) return nullptr;
    LocalRef<jobjectArray> array(env, env->NewObjectArray(static_cast<jsize>(notations.size()), notation.cls, nullptr));
    if (!array.get()) return nullptr;
    jsize i = 0;
    for (const NotationCopy& n : notations) {
        JniLocalFrame frame(env, 4);
        if (!frame.ok()) return nullptr;
        jstring name = n.policy_url ? nullptr : java_string_from_utf8(env, n.name.data(), n.name.size());
        jbyteArray value = new_bytes(env, n.value);
        if (env->ExceptionCheck()) return nullptr;
        jobject made = notation.make(env, name, value, static_cast<jboolean>(n.human_readable),
                                     static_cast<jboolean>(n.critical));
        if (!made) return nullptr;
        env->SetObjectArrayElement(array.get(), i++, made);
    }
    // Gives the reference to the caller; on the early returns above, LocalRef drops it instead.
    return array.release();
}
