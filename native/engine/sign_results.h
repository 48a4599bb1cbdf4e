// Copies of GPGME's signing result, taken right after the operation, and their conversion into
// the Java values Signing and CreatedSignature.
#ifndef GPGMEBRIDGE_SIGN_RESULTS_H
#define GPGMEBRIDGE_SIGN_RESULTS_H

#include <gpgme.h>
#include <jni.h>

#include <string>
#include <vector>

struct CreatedSignatureCopy {
    std::string fpr;
    std::string pubkey_algo;
    std::string hash_algo;
    unsigned sig_class = 0;
    jlong created = 0;
    int mode = 0;
};

std::vector<CreatedSignatureCopy> copy_created_signatures(gpgme_ctx_t ctx);

// A Signing; null with an exception pending when the virtual machine fails.
jobject new_signing(JNIEnv* env, const std::vector<CreatedSignatureCopy>& signatures);

#endif
