// The one key list of the engine: the keys handed to one call (recipients, signers), as GPGME's
// NULL-terminated list.
#ifndef GPGMEBRIDGE_KEY_HANDLES_H
#define GPGMEBRIDGE_KEY_HANDLES_H

#include "support/gpgmeutils.h"

#include <vector>

// The keys of one call. From a Java long[]: a null array gives an empty list, and ok() is false
// when the virtual machine failed (its exception pending). A 0 handle in the array ends the list
// there, as GPGME reads it.
class KeyHandles {
public:
    KeyHandles() = default;
    // One key, or none for a null key.
    explicit KeyHandles(gpgme_key_t key) {
        if (key) keys_.insert(keys_.begin(), key);
    }
    KeyHandles(JNIEnv* env, jlongArray handles) {
        const jsize len = handles ? env->GetArrayLength(handles) : 0;
        keys_.assign(static_cast<size_t>(len) + 1, nullptr);
        ok_ = len == 0 || UTILS_copyRecipientsFromJvm(env, handles, keys_.data()) == len;
    }
    bool ok() const { return ok_; }
    bool empty() const { return keys_.size() == 1; }
    // GPGME's list; null for an empty one, which GPGME reads as no keys (symmetric encryption).
    // GPGME takes the list as mutable and only reads it.
    gpgme_key_t* list() const { return empty() ? nullptr : const_cast<gpgme_key_t*>(keys_.data()); }
    const std::vector<gpgme_key_t>& keys() const { return keys_; }  // ends with a null entry
    // True for a null key among them, with a NullPointerException naming `what` raised.
    bool refuse_null(JNIEnv* env, const char* what) const {
        for (size_t i = 0; i + 1 < keys_.size(); ++i)
            if (throw_if_null(env, keys_[i], what)) return true;
        return false;
    }

private:
    std::vector<gpgme_key_t> keys_{nullptr};
    bool ok_ = true;
};

#endif
