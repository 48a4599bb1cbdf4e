// The version this library was built as, which the Java classes compare with their own right
// after loading it, so that classes and natives of different builds never run together.
#include "com_quillmar_gnupg_NativeVersion.h"

#ifndef GPGMEBRIDGE_VERSION
#error "GPGMEBRIDGE_VERSION must name the version of this build"
#endif

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_NativeVersion_libraryVersion(JNIEnv* env, jclass) {
    return env->NewStringUTF(GPGMEBRIDGE_VERSION);
}
