// Native methods of com.quillmar.gnupg.GnuPGGenkeyResult.
#include "com_quillmar_gnupg_GnuPGGenkeyResult.h"

#include "gpgmeutils.h"
#include "jni_guards.h"
