// Copies of the notations and policy URLs that GPGME lists for a signature (a data signature
// or a key signature), and their conversion into Java Notation values.
#ifndef GPGMEBRIDGE_NOTATION_VALUES_H
#define GPGMEBRIDGE_NOTATION_VALUES_H

#include <gpgme.h>
#include <jni.h>

#include <string>
#include <vector>

struct NotationCopy {
    bool policy_url = false;  // GPGME's null name
    std::string name;
    std::string value;  // the bytes as GPGME holds them: a binary notation is not text
    bool human_readable = false;
    bool critical = false;
};

std::vector<NotationCopy> copy_notations(gpgme_sig_notation_t first);

// A Notation[]; null with an exception pending when the virtual machine fails.
jobjectArray new_notations(JNIEnv* env, const std::vector<NotationCopy>& notations);

#endif
