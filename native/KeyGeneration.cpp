// Native methods of com.quillmar.gnupg.KeyGeneration: key generation from a parameter text
// given as a char[], so that the passphrase in it never becomes a Java String.
#include "com_quillmar_gnupg_KeyGeneration.h"

#include "gpgmeutils.h"
#include "jni_guards.h"
#include "native_edge.h"

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyGeneration_generate(JNIEnv* env, jclass, jlong context,
                                                                     jcharArray parameters) try {
    if (throw_if_null(env, parameters, "parameters")) return;
    gpgme_error_t err;
    {
        UtfChars text(env, parameters);  // wiped when the scope ends
        if (text.failed()) return;
        err = gpgme_op_genkey(handle_to<gpgme_ctx_t>(context), text.get(), nullptr, nullptr);
    }
    UTILS_onErrorThrowException(env, err);
} catch (...) {
    raise_escaped(env);
}
