// Native method of com.quillmar.gnupg.CertificationNative: one certification of a key's user
// IDs by several signer keys at once, as gpg makes it with one --local-user per signer.
#include "com_quillmar_gnupg_CertificationNative.h"

#include "engine/key_trust.h"
#include "engine/passphrase_callback.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

// Arguments are checked before the passphrase hook exists, so a refused call returns with the
// context's passphrase handling untouched and no certification begun.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_CertificationNative_certify(JNIEnv* env, jclass, jobject answers,
                                                                          jlong context, jlong key,
                                                                          jlongArray signers, jstring userIds,
                                                                          jlong expires, jint flags) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null(env, {{ctx, "context"}, {signers, "signers"}}) || throw_if_null_key(env, k))
        return;
    KeyHandles handles(env, signers);
    if (!handles.ok()) return;
    // A null array was refused above, so this catches one of length zero: with signers = [] the
    // call ends in IllegalArgumentException and certify_key never runs.
    if (handles.empty()) {
        throw_java(env, "java/lang/IllegalArgumentException", "a certification needs at least one signer");
        return;
    }
    // A null userIds is no failure: get() then yields a null pointer, which goes on to certify_key
    // as it is.
    UtfChars uids(env, userIds);
    if (uids.failed()) return;
    // Must stay in scope until certify_key returns, since passphrases may be asked for while it
    // runs.
    PassphraseHook hook(ctx, answers);
    raise_outcome(env, certify_key(ctx, k, handles, uids.get(), static_cast<unsigned long>(expires),
                                   static_cast<unsigned int>(flags)));
} catch (...) {
    // The locals above are already destroyed when this handler runs, but env, a parameter, is
    // still usable; no C++ exception may cross into the virtual machine.
    raise_escaped(env);
}
