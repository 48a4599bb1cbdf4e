// Native methods of com.quillmar.gnupg.GnuPGKey.
#include "com_quillmar_gnupg_GnuPGKey.h"

#include "gpgmeutils.h"
#include "jni_guards.h"
