/*
 * Gives each test a GnuPG home with demo keys and a bridge context on it, and turns strings into
 * GPGME buffers and back. SetUp imports the keys before the context exists, then points the
 * context at that home. TearDown drops the key references first and releases the context last.
 */
#include "op_fixture.h"

#include "com_quillmar_gnupg_GnuPGContext.h"

#include <fstream>
#include <sstream>

DataPtr buffer(const std::string& text) {
    // GPGME makes no buffer before its version check; tests without a context come here first.
    static const bool initialised = (gpgme_check_version(nullptr), true);
    (void)initialised;
    gpgme_data_t dh = nullptr;
    const gpgme_error_t err = text.empty() ? gpgme_data_new(&dh)
                                           : gpgme_data_new_from_mem(&dh, text.data(), text.size(), 1);
    EXPECT_EQ(err, 0u);
    return DataPtr(dh);
}

std::string contents(gpgme_data_t dh) {
    std::string out;
    // An operation that wrote to the buffer leaves its position at the end, where a read would
    // give nothing.
    gpgme_data_seek(dh, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = gpgme_data_read(dh, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

std::string fixture_text(const std::string& relative) {
    std::ifstream in(fixture_path(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void DemoKeyringContext::SetUp() {
    home.import_fixture("gpgme/pubdemo.asc");
    home.import_fixture("gpgme/secdemo.asc");
    self = scripted_context("abc");
    handle = Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(jni(), self);
    ASSERT_NE(handle, 0);
    jstring dir = jni()->NewStringUTF(home.path().c_str());
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(jni(), self, handle, GPGME_PROTOCOL_OpenPGP,
                                                              nullptr, dir);
    ASSERT_FALSE(take_exception().has_value());
}

void DemoKeyringContext::TearDown() {
    keys_.clear();
    // TearDown runs even when SetUp stopped early, so there may be no handle yet.
    if (handle) Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(jni(), self, handle);
}

gpgme_key_t DemoKeyringContext::key(const char* fpr) {
    gpgme_key_t k = nullptr;
    EXPECT_EQ(gpgme_get_key(ctx(), fpr, &k, 0), 0u) << fpr;
    // keys_ owns the reference: callers must not unref the pointer or use it after TearDown.
    keys_.emplace_back(k);
    return k;
}
