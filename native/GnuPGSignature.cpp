// Native methods of com.quillmar.gnupg.GnuPGSignature.
#include "com_quillmar_gnupg_GnuPGSignature.h"

#include "gpgmeutils.h"
#include "jni_guards.h"
