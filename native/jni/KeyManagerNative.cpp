// Native methods of com.quillmar.gnupg.KeyManagerNative: GPGME's key-management operations
// (creation, user IDs, expiry, certification, passphrase change) and scripted key-edit
// dialogues for what GPGME has no operation of its own for (owner trust, revocation). Every
// operation runs on the bridge's event loop with the passphrase hook of the answering object,
// and prints nothing.
#include "com_quillmar_gnupg_KeyManagerNative.h"

#include "engine/engine_line.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "engine/key_operation.h"
#include "support/native_edge.h"
#include "engine/signers_scope.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A text argument that must be there: false with NullPointerException naming it when null, or
// with the conversion's exception pending.
bool required_text(JNIEnv* env, jstring value, const char* name, const UtfChars& text) {
    return !throw_if_null(env, value, name) && !text.failed();
}

// A key-edit dialogue answered from a script: the commands go to the main prompt in order,
// followed by "save"; every other prompt is answered from a table, where a prompt with several
// replies gets them in order and then the last again. A prompt the script does not
// know ends the dialogue, as does a main prompt that keeps coming back, so that a dialogue that
// went astray never answers questions it was not written for.
struct EditScript {
    std::vector<std::string> commands;
    std::map<std::string, std::vector<std::string>> replies;
    std::map<std::string, size_t> asked;
    size_t next = 0;
    bool saved = false;
    std::string astray;  // the prompt that ended the dialogue
};

gpgme_error_t scripted_edit(void* opaque, const char* keyword, const char* args, int fd) {
    EditScript& script = *static_cast<EditScript*>(opaque);
    if (keyword == nullptr || fd < 0) return 0;  // a status line, not a question
    if (std::strcmp(keyword, "GET_LINE") != 0 && std::strcmp(keyword, "GET_BOOL") != 0 &&
        std::strcmp(keyword, "GET_HIDDEN") != 0)
        return 0;
    const std::string prompt = args ? args : "";
    std::string answer;
    if (prompt == "keyedit.prompt") {
        if (script.next < script.commands.size()) {
            answer = script.commands[script.next++];
        } else if (!script.saved) {
            answer = "save";
            script.saved = true;
        } else {
            script.astray = prompt;
            return GPG_ERR_GENERAL;
        }
    } else {
        auto it = script.replies.find(prompt);
        if (it == script.replies.end()) {
            script.astray = prompt;
            return GPG_ERR_GENERAL;
        }
        size_t& times = script.asked[prompt];
        answer = it->second[times < it->second.size() ? times : it->second.size() - 1];
        ++times;
    }
    answer += '\n';
    return write_fully(fd, answer.data(), answer.size()) ? 0 : gpg_error_from_syserror();
}

}  // namespace

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_KeyManagerNative_createKey(JNIEnv* env, jclass, jobject answers,
                                                                           jlong context, jstring userId,
                                                                           jstring algorithm, jlong expires,
                                                                           jint flags) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    UtfChars uid(env, userId);
    if (!required_text(env, userId, "userId", uid)) return nullptr;
    UtfChars algo(env, algorithm);
    if (algo.failed()) return nullptr;
    const std::string about = std::string("creating a key with algorithm \"") +
                              (algo.get() ? algo.get() : "default") + "\"";
    if (!run_key_operation(env, answers, ctx, completion::genkey, about, [&] {
            return gpgme_op_createkey_start(ctx, uid.get(), algo.get(), 0, static_cast<unsigned long>(expires),
                                            nullptr, static_cast<unsigned int>(flags));
        }))
        return nullptr;
    return created_fingerprint(env, ctx);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_KeyManagerNative_createSubkey(JNIEnv* env, jclass,
                                                                              jobject answers, jlong context,
                                                                              jlong key, jstring algorithm,
                                                                              jlong expires, jint flags) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return nullptr;
    UtfChars algo(env, algorithm);
    if (algo.failed()) return nullptr;
    const std::string about = subkey_about(algo.get());
    // The subkey takes the key's protection. Without a passphrase the engine would ask for a new
    // one when the key has none; with the flag it refuses a key that has one (General error), and
    // then the second attempt asks for the key's passphrase and protects the subkey with it.
    auto attempt = [&](unsigned int extra) {
        return run_operation(ctx, completion::genkey, [&] {
            return gpgme_op_createsubkey_start(ctx, k, algo.get(), 0, static_cast<unsigned long>(expires),
                                               static_cast<unsigned int>(flags) | extra);
        });
    };
    PassphraseHook hook(ctx, answers);
    OperationOutcome outcome = attempt(GPGME_CREATE_NOPASSWD);
    if (gpg_err_code(outcome.err) == GPG_ERR_GENERAL) outcome = attempt(0);
    if (raise_about(env, outcome, about)) return nullptr;
    return created_fingerprint(env, ctx);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_userIdOperation(JNIEnv* env, jclass,
                                                                              jobject answers, jlong context,
                                                                              jlong key, jint operation,
                                                                              jstring userId) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return;
    UtfChars uid(env, userId);
    if (!required_text(env, userId, "userId", uid)) return;
    const std::string about = std::string("user ID \"") + uid.get() + "\"";
    run_key_operation(env, answers, ctx, completion::none, about, [&]() -> gpgme_error_t {
        switch (operation) {
            case com_quillmar_gnupg_KeyManagerNative_ADD_USER_ID:
                return gpgme_op_adduid_start(ctx, k, uid.get(), 0);
            case com_quillmar_gnupg_KeyManagerNative_REVOKE_USER_ID:
                return gpgme_op_revuid_start(ctx, k, uid.get(), 0);
            case com_quillmar_gnupg_KeyManagerNative_PRIMARY_USER_ID:
                return gpgme_op_set_uid_flag_start(ctx, k, uid.get(), "primary", nullptr);
            default:
                return GPG_ERR_INV_VALUE;
        }
    });
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_setExpiry(JNIEnv* env, jclass, jobject answers,
                                                                        jlong context, jlong key, jlong expires,
                                                                        jstring subkeys) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return;
    UtfChars subs(env, subkeys);
    if (subs.failed()) return;
    run_key_operation(env, answers, ctx, completion::none, subs.get() ? "expiry of subkeys" : "expiry of the key",
                      [&] {
                          return gpgme_op_setexpire_start(ctx, k, static_cast<unsigned long>(expires), subs.get(), 0);
                      });
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_certify(JNIEnv* env, jclass, jobject answers,
                                                                      jlong context, jlong key, jlong signer,
                                                                      jstring userIds, jlong expires, jint flags) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return;
    UtfChars uids(env, userIds);
    if (uids.failed()) return;
    gpgme_key_t s = handle_to<gpgme_key_t>(signer);
    SignersScope signers(ctx, KeyHandles(s));
    if (UTILS_onErrorThrowException(env, signers.error())) return;
    run_key_operation(env, answers, ctx, completion::none, "certification", [&] {
        return gpgme_op_keysign_start(ctx, k, uids.get(), static_cast<unsigned long>(expires),
                                      static_cast<unsigned int>(flags));
    });
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_revokeCertification(JNIEnv* env, jclass,
                                                                                  jobject answers, jlong context,
                                                                                  jlong key, jlong signer,
                                                                                  jstring userIds) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    gpgme_key_t s = handle_to<gpgme_key_t>(signer);
    if (throw_if_null_key(env, k) || throw_if_null_key(env, s)) return;
    UtfChars uids(env, userIds);
    if (uids.failed()) return;
    run_key_operation(env, answers, ctx, completion::none, "revocation of a certification", [&] {
        return gpgme_op_revsig_start(ctx, k, s, uids.get(), GPGME_REVSIG_LFSEP);
    });
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_changePassphrase(JNIEnv* env, jclass,
                                                                               jobject answers, jlong context,
                                                                               jlong key) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return;
    run_key_operation(env, answers, ctx, completion::none, "", [&] { return gpgme_op_passwd_start(ctx, k, 0); });
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyManagerNative_edit(JNIEnv* env, jclass, jobject answers,
                                                                   jlong context, jlong key, jobjectArray commands,
                                                                   jobjectArray prompts, jobjectArray replies) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return;
    UtfCharsArray lines(env, commands);
    if (!lines.ok()) return;
    UtfCharsArray asked(env, prompts);
    if (!asked.ok()) return;
    UtfCharsArray told(env, replies);
    if (!told.ok()) return;
    if (asked.texts().size() != told.texts().size()) {
        throw_java(env, "java/lang/IllegalArgumentException", "every prompt needs one reply");
        return;
    }
    EditScript script;
    script.commands = lines.texts();
    for (size_t i = 0; i < asked.texts().size(); ++i) script.replies[asked.texts()[i]].push_back(told.texts()[i]);

    gpgme_data_t made = nullptr;
    if (UTILS_onErrorThrowException(env, gpgme_data_new(&made))) return;
    DataPtr transcript(made);  // the dialogue's screen output, which nobody reads
    PassphraseHook hook(ctx, answers);
    OperationOutcome outcome = run_operation(ctx, completion::none, [&] {
        return gpgme_op_interact_start(ctx, k, 0, gpgme_edge<scripted_edit>, &script, transcript.get());
    });
    if (script.astray.empty()) {
        raise_outcome(env, outcome);
        return;
    }
    if (outcome.err == 0) outcome.err = GPG_ERR_GENERAL;
    raise_about(env, outcome,
                "the key-edit dialogue asked \"" + script.astray + "\", which the script does not answer");
} catch (...) {
    raise_escaped(env);
}
