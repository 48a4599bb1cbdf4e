// Native methods of com.quillmar.gnupg.GnuPGData.
#include "com_quillmar_gnupg_GnuPGData.h"

#include "gpgmeutils.h"
#include "jni_guards.h"
