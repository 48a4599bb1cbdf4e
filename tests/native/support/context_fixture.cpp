/*
 * Prepares the home, the Java object and the bridge context that native tests inherit. make_self
 * is called in SetUp because a virtual call from the constructor would miss a derived class's
 * override. Imports come before the session, and TearDown drops the key references before the
 * session releases the context.
 */
#include "context_fixture.h"

DataPtr buffer(const std::string& bytes) {
    // GPGME makes no buffer before its version check; tests without a context come here first.
    static const bool initialised = (gpgme_check_version(nullptr), true);
    (void)initialised;
    gpgme_data_t dh = nullptr;
    const gpgme_error_t err = bytes.empty() ? gpgme_data_new(&dh)
                                            : gpgme_data_new_from_mem(&dh, bytes.data(), bytes.size(), 1);
    EXPECT_EQ(err, 0u);
    return DataPtr(dh);
}

HomeContext::HomeContext(const HomeSetup& setup)
    : home(setup.no_cache), frame(setup.local_refs), imports_(setup.imports) {}

jobject HomeContext::make_self() { return new_object("com/quillmar/gnupg/GnuPGContext"); }

void HomeContext::SetUp() {
    for (const char* file : imports_) home.import_fixture(file);
    self = make_self();
    ASSERT_NE(self, nullptr);
    session_ = std::make_unique<BridgeSession>(jni(), self, home.path());
    // Only a copy for the tests: the session owns the context and releases it.
    handle = session_->context();
    ASSERT_NE(handle, 0);
    ASSERT_FALSE(take_exception().has_value());
}

void HomeContext::TearDown() {
    keys_.clear();
    session_.reset();
}

KeyPtr HomeContext::find_key(const char* fpr, bool secret) const {
    gpgme_key_t key = nullptr;
    // A missing key is a valid answer here, so unlike key() this records no test failure.
    if (gpgme_get_key(ctx(), fpr, &key, secret ? 1 : 0) != 0) return KeyPtr();
    return KeyPtr(key);
}

gpgme_key_t HomeContext::key(const char* fpr) {
    gpgme_key_t k = nullptr;
    EXPECT_EQ(gpgme_get_key(ctx(), fpr, &k, 0), 0u) << fpr;
    keys_.emplace_back(k);
    return k;
}
