// Keys handed to one native call as a NULL-terminated GPGME key list.
#ifndef GPGMEBRIDGE_KEY_HANDLES_H
#define GPGMEBRIDGE_KEY_HANDLES_H

#include "support/gpgmeutils.h"

#include <vector>

// The key handles of a Java long[] as GPGME's NULL-terminated list. A null array gives an empty
// list; ok() is false when the virtual machine failed (its exception pending).
class KeyHandles {
public:
    KeyHandles(JNIEnv* env, jlongArray handles) {
        const jsize len = handles ? env->GetArrayLength(handles) : 0;
        keys_.assign(static_cast<size_t>(len) + 1, nullptr);
        ok_ = len == 0 || UTILS_copyRecipientsFromJvm(env, handles, keys_.data()) == len;
    }
    bool ok() const { return ok_; }
    bool empty() const { return keys_.size() == 1; }
    gpgme_key_t* list() { return keys_.data(); }
    const std::vector<gpgme_key_t>& keys() const { return keys_; }  // ends with a null entry
    // True for a null key among them, with a NullPointerException naming `what` raised.
    bool refuse_null(JNIEnv* env, const char* what) const {
        for (size_t i = 0; i + 1 < keys_.size(); ++i)
            if (throw_if_null(env, keys_[i], what)) return true;
        return false;
    }

private:
    std::vector<gpgme_key_t> keys_;
    bool ok_ = false;
};

#endif
