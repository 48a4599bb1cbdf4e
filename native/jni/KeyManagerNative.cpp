// Native methods of com.quillmar.gnupg.KeyManagerNative: GPGME's key-management operations
// (creation, user IDs, expiry, certification, passphrase change) and scripted key-edit
// dialogues for what GPGME has no operation of its own for (owner trust, revocation). Every
// operation runs with the passphrase hook of the answering object, and prints nothing.
#include "com_quillmar_gnupg_KeyManagerNative.h"

#include "engine/edit_script.h"
#include "engine/key_call.h"
#include "engine/key_changes.h"
#include "engine/key_creation.h"
#include "engine/key_trust.h"
#include "engine/passphrase_callback.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

// The Java side passes these constants as plain ints and userIdOperation casts them straight to
// UserIdChange. If either side were renumbered, the cast would still compile but carry out a
// different change, for example a revocation in place of an addition; these checks stop the build
// instead.
static_assert(static_cast<int>(UserIdChange::add) == com_quillmar_gnupg_KeyManagerNative_ADD_USER_ID);
static_assert(static_cast<int>(UserIdChange::revoke) == com_quillmar_gnupg_KeyManagerNative_REVOKE_USER_ID);
static_assert(static_cast<int>(UserIdChange::make_primary) == com_quillmar_gnupg_KeyManagerNative_PRIMARY_USER_ID);

namespace {

// A text argument that must be there: false with NullPointerException naming it when null, or
// with the conversion's exception pending.
bool required_text(JNIEnv* env, jstring value, const char* name, const UtfChars& text) {
    // The text has been converted before this runs, so the null test comes first: a null argument
    // is then reported by its name, and failed() is asked only about a string that was really
    // there.
    return !throw_if_null(env, value, name) && !text.failed();
}

// Braces refuse narrowing conversions, so the signed Java numbers are cast explicitly. The callers
// keep the algorithm's UtfChars in a local until the creation has returned, so its characters stay
// valid throughout.
NewKey new_key(const UtfChars& algorithm, jlong expires, jint flags) {
    return {algorithm.get(), static_cast<unsigned long>(expires), static_cast<unsigned int>(flags)};
}

}  // namespace

// There is no key yet to build a KeyCall from, so this method converts the context and sets the
// passphrase hook itself.
JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_KeyManagerNative_createKey(JNIEnv* env, jclass, jobject answers,
                                                                           jlong context, jstring userId,
                                                                           jstring algorithm, jlong expires,
                                                                           jint flags) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    UtfChars uid(env, userId);
    if (!required_text(env, userId, "userId", uid)) return nullptr;
    UtfChars algo(env, algorithm);
    // Only a failed conversion ends the call here: unlike userId, the algorithm does not pass
    // through required_text, so a null is not turned away by name.
    if (algo.failed()) return nullptr;
    // Set after the arguments have been converted, so a bad argument never touches the context. It
    // has to be a named local to stay in place while create_key may ask for a passphrase.
    PassphraseHook hook(ctx, answers);
    return created_fingerprint(env, create_key(ctx, uid.get(), new_key(algo, expires, flags)));
} catch (...) {
    // When this handler runs, the locals of the body, the hook among them, have already been
    // destroyed; the parameters, such as env, can still be used.
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_KeyManagerNative_createSubkey(JNIEnv* env, jclass,
                                                                              jobject answers, jlong context,
                                                                              jlong key, jstring algorithm,
                                                                              jlong expires, jint flags) try {
    // The KeyCall is built before the text is converted and stays alive to the end of the body, so
    // it covers the whole operation. When ok() is false the method leaves without making any
    // further JNI call.
    KeyCall call(env, answers, context, key);
    if (!call.ok()) return nullptr;
    UtfChars algo(env, algorithm);
    if (algo.failed()) return nullptr;
    return created_fingerprint(env,
                               create_subkey_protected_like_key(call.ctx(), call.key(), new_key(algo, expires, flags)));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_userIdOperation(JNIEnv* env, jclass,
                                                                              jobject answers, jlong context,
                                                                              jlong key, jint operation,
                                                                              jstring userId) try {
    KeyCall call(env, answers, context, key);
    if (!call.ok()) return;
    UtfChars uid(env, userId);
    if (!required_text(env, userId, "userId", uid)) return;
    // The operation must be one of the three constants checked at the top of the file, because the
    // cast itself does not look at the value.
    raise_outcome(env, change_user_id(call.ctx(), call.key(), static_cast<UserIdChange>(operation), uid.get()));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_setExpiry(JNIEnv* env, jclass, jobject answers,
                                                                        jlong context, jlong key, jlong expires,
                                                                        jstring subkeys) try {
    KeyCall call(env, answers, context, key);
    if (!call.ok()) return;
    // The subkeys text is optional: only a failed conversion stops the call, and set_expiry
    // decides what the given value covers.
    UtfChars subs(env, subkeys);
    if (subs.failed()) return;
    raise_outcome(env, set_expiry(call.ctx(), call.key(), static_cast<unsigned long>(expires), subs.get()));
} catch (...) {
    raise_escaped(env);
}

// A signer of 0 certifies with the context's signers.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_certify(JNIEnv* env, jclass, jobject answers,
                                                                      jlong context, jlong key, jlong signer,
                                                                      jstring userIds, jlong expires, jint flags) try {
    KeyCall call(env, answers, context, key);
    if (!call.ok()) return;
    UtfChars uids(env, userIds);
    if (uids.failed()) return;
    // The KeyHandles temporary lives until the end of the whole statement, so the signer is held
    // for as long as the certification runs.
    raise_outcome(env, certify_key(call.ctx(), call.key(), KeyHandles(handle_to<gpgme_key_t>(signer)), uids.get(),
                                   static_cast<unsigned long>(expires), static_cast<unsigned int>(flags)));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_revokeCertification(JNIEnv* env, jclass,
                                                                                  jobject answers, jlong context,
                                                                                  jlong key, jlong signer,
                                                                                  jstring userIds) try {
    KeyCall call(env, answers, context, key);
    gpgme_key_t s = handle_to<gpgme_key_t>(signer);
    // A signer is required here, whereas certify accepts 0. The order matters: the signer is
    // looked at only when the KeyCall is good, so a second exception is never raised over a
    // pending one.
    if (!call.ok() || throw_if_null_key(env, s)) return;
    UtfChars uids(env, userIds);
    if (uids.failed()) return;
    raise_outcome(env, revoke_certification(call.ctx(), call.key(), s, uids.get()));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_changePassphrase(JNIEnv* env, jclass,
                                                                               jobject answers, jlong context,
                                                                               jlong key) try {
    KeyCall call(env, answers, context, key);
    if (!call.ok()) return;
    // No passphrase is passed in: the old and the new one are asked for through the hook during
    // the operation.
    raise_outcome(env, change_passphrase(call.ctx(), call.key()));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_edit(JNIEnv* env, jclass, jobject answers,
                                                                   jlong context, jlong key, jobjectArray commands,
                                                                   jobjectArray prompts, jobjectArray replies) try {
    KeyCall call(env, answers, context, key);
    if (!call.ok()) return;
    // Each array is checked before the next is converted, because a failed conversion leaves an
    // exception pending and further JNI calls would then not be allowed.
    UtfCharsArray lines(env, commands);
    if (!lines.ok()) return;
    UtfCharsArray asked(env, prompts);
    if (!asked.ok()) return;
    UtfCharsArray told(env, replies);
    if (!told.ok()) return;
    // Prompts and replies belong together by position, so two prompts with one reply are refused
    // before the dialogue starts. The number of commands is independent of both and is not
    // compared.
    if (asked.texts().size() != told.texts().size()) {
        throw_java(env, "java/lang/IllegalArgumentException", "every prompt needs one reply");
        return;
    }
    // Built only once the counts agree, from texts whose arrays remain in scope until the dialogue
    // has ended.
    EditScript script(lines.texts(), asked.texts(), told.texts());
    raise_outcome(env, run_edit_script(call.ctx(), call.key(), script));
} catch (...) {
    raise_escaped(env);
}
