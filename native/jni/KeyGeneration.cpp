// Native methods of com.quillmar.gnupg.KeyGeneration: key generation from a parameter text
// given as a char[], so that the passphrase in it never becomes a Java String.
#include "com_quillmar_gnupg_KeyGeneration.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"
#include "engine/key_creation.h"

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyGeneration_generate(JNIEnv* env, jclass, jlong context,
                                                                     jcharArray parameters) try {
    if (throw_if_null(env, parameters, "parameters")) return;
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    OperationOutcome outcome;
    {
        UtfChars text(env, parameters);  // wiped when the scope ends
        if (text.failed()) return;
        outcome = generate_key(ctx, text.get());
    }
    raise_outcome(env, outcome);
} catch (...) {
    raise_escaped(env);
}
