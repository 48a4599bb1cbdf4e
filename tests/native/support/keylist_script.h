// A stand-in for GPGME's key-listing steps in this test binary. The bridge library's calls of
// gpgme_op_keylist_start and gpgme_op_keylist_next bind to the definitions in
// keylist_script.cpp, which forward to GPGME's own; while a script is armed they count the
// listings, can fail a step, end a listing early or deliver one more key at its end, and take
// a reference of their own to every key they deliver, so that a test can see afterwards which
// references the bridge still holds. GPGME's own gpgme_get_key lists through them as well.
#ifndef GPGMEBRIDGE_KEYLIST_SCRIPT_H
#define GPGMEBRIDGE_KEYLIST_SCRIPT_H

#include <gpgme.h>

#include <vector>

struct KeylistScript {
    // Listing numbers count the listings started since arm(), from 0.
    int fail_listing = -1;
    int fail_step = -1;  // this step of fail_listing returns fail_error and no key
    gpgme_error_t fail_error = 0;
    int cut_listing = -1;
    int cut_after = -1;  // cut_listing reports its end after this many steps
    int extra_listing = -1;
    gpgme_key_t extra_key = nullptr;  // delivered, with the reference it carries, instead of the end

    // Every key delivered while armed, each with one reference taken for the test.
    std::vector<gpgme_key_t> delivered;
    int listings = 0;
};

// Arms a script for the following listings; disarm() forwards everything again and drops the
// test's references (call it after checking them).
KeylistScript& arm_keylist_script();
void disarm_keylist_script();

#endif
