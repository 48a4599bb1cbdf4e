// Native methods of com.quillmar.gnupg.OperationControl: ending a running operation from another
// thread, and the per-context time limit. Neither needs the context's Java lock.
#include "com_quillmar_gnupg_OperationControl.h"

#include "support/gpgmeutils.h"
#include "engine/operation_loop.h"
#include "support/native_edge.h"

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_OperationControl_cancel(JNIEnv* env, jclass, jlong context) try {
    return cancel_operation(handle_to<gpgme_ctx_t>(context)) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
    raise_escaped(env);
    return JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_OperationControl_setTimeLimit(JNIEnv* env, jclass, jlong context,
                                                                             jlong millis) try {
    set_time_limit(handle_to<gpgme_ctx_t>(context), static_cast<long long>(millis));
} catch (...) {
    raise_escaped(env);
}
